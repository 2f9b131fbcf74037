#pragma once

// How the core speaks to the user: modal message boxes, Yes/No questions and
// a progress window. The UI implements this with Qt dialogs; tests with a
// recorder that answers from a script and keeps every box shown, so a core
// procedure that warns, asks or reports is tested without a window.
//
// Texts are UTF-8; a line break in a text starts a new line in the box.

#include <memory>
#include <string_view>

namespace kb::frame {

// The titles of the system's message boxes.
inline constexpr std::string_view TitleAttention = "ВНИМАНИЕ!";      // the usual one
inline constexpr std::string_view TitleStrong = "ВНИМАНИЕ!!!";
inline constexpr std::string_view TitleError = "ГРЕШКА!";
inline constexpr std::string_view TitleFailedAttempt = "НЕУСПЕШЕН ОПИТ!"; // creating a file failed
inline constexpr std::string_view TitleTransferEnd = "КРАЙ НА ПРЕДАВАНЕТО"; // end of a bank file
inline constexpr std::string_view TitleArchiveDone = "УСПЕШЕН АРХИВ";
inline constexpr std::string_view TitleEnd = "КРАЙ!";

enum class Icon {
    None,
    Stop,        // refusals and errors
    Exclamation, // warnings
    Information, // completion
    Question,    // Yes/No questions
};

enum class Answer { Yes, No };

// The progress window of a long run: a caption and a bar from 0 to 100. It is
// shown when made and closed when destroyed; the user cannot close it.
class Progress {
public:
    virtual ~Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void setCaption(std::string_view text) { showCaption(text); }
    // Clamped to 0..100 and rounded to whole percent (a caller often adds
    // 100 / count per step); a NaN counts as 0.
    void setValue(double percent);

protected:
    Progress() = default;
    virtual void showCaption(std::string_view text) = 0;
    virtual void showValue(int percent) = 0;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // A box with one button, shown until the user closes it.
    void message(std::string_view text, Icon icon, std::string_view title = TitleAttention)
    {
        showMessage(text, title, icon);
    }

    // Yes/No. The caller names the default answer, the one Enter gives; before
    // deleting or overwriting it is Answer::No. Escape answers No.
    Answer ask(std::string_view text, Answer defaultAnswer, Icon icon = Icon::Question,
               std::string_view title = TitleAttention)
    {
        return askYesNo(text, title, icon, defaultAnswer);
    }

    // Yes/No that closes by itself after `seconds` (the answer is then No);
    // No is the default.
    Answer askTimed(std::string_view text, int seconds, Icon icon = Icon::Question,
                    std::string_view title = TitleAttention)
    {
        return askYesNoTimed(text, title, icon, seconds);
    }

    // A box that closes by itself after `seconds`.
    void messageTimed(std::string_view text, int seconds, Icon icon, std::string_view title = TitleAttention)
    {
        showMessageTimed(text, title, icon, seconds);
    }

    // A progress window with its caption and the bar at 0; closed when the
    // handle goes.
    std::unique_ptr<Progress> progress(std::string_view caption) { return openProgress(caption); }

protected:
    virtual void showMessage(std::string_view text, std::string_view title, Icon icon) = 0;
    virtual Answer askYesNo(std::string_view text, std::string_view title, Icon icon, Answer defaultAnswer) = 0;
    virtual std::unique_ptr<Progress> openProgress(std::string_view caption) = 0;
    // Without a clock of its own an implementation waits for the user.
    virtual Answer askYesNoTimed(std::string_view text, std::string_view title, Icon icon, int seconds)
    {
        return askYesNo(text, title, icon, Answer::No);
    }
    virtual void showMessageTimed(std::string_view text, std::string_view title, Icon icon, int seconds)
    {
        showMessage(text, title, icon);
    }
};

} // namespace kb::frame

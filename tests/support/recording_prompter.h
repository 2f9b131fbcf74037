#pragma once

// A Prompter for tests: questions are answered from a script, and every box is
// kept so a test can assert its exact title, text and icon.
//
// A question with no scripted answer left fails the running test (a non-fatal
// GoogleTest failure naming the text) and gets its default answer, so the code
// under test goes on as a user pressing Enter would. Answers still unused when
// the recorder is destroyed fail the test too: a question the test expected
// was never asked.

#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "frame/prompter.h"

namespace kb::test {

struct Shown {
    enum class Kind { Message, Question };
    Kind kind = Kind::Message;
    std::string title;
    std::string text;
    frame::Icon icon = frame::Icon::None;
    std::optional<frame::Answer> defaultAnswer; // questions only
    std::optional<frame::Answer> answer;        // questions only: what was answered
    std::optional<int> closesAfter;             // a box that closes by itself after these seconds
    bool timedOut = false;                      // a timed question left to close by itself

    friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& s, std::ostream* os);

// One progress window: its captions in order, every value it was set to
// (after clamping), and whether it was closed.
struct ProgressLog {
    std::vector<std::string> captions;
    std::vector<int> values;
    bool closed = false;
};

class RecordingPrompter final : public frame::Prompter {
public:
    RecordingPrompter() = default;
    ~RecordingPrompter() override;

    // Appends answers for the next questions, in the order they are asked.
    void script(std::initializer_list<frame::Answer> answers);
    // The next question is left unanswered: a timed one closes by itself
    // (No); an untimed one fails the test.
    void scriptTimeout();

    const std::vector<Shown>& shown() const { return m_shown; }
    // The last box; fails the test when none was shown.
    const Shown& last() const;
    std::vector<ProgressLog> progresses() const;
    void clear();

protected:
    void showMessage(std::string_view text, std::string_view title, frame::Icon icon) override;
    frame::Answer askYesNo(std::string_view text, std::string_view title, frame::Icon icon,
                           frame::Answer defaultAnswer) override;
    std::unique_ptr<frame::Progress> openProgress(std::string_view caption) override;
    frame::Answer askYesNoTimed(std::string_view text, std::string_view title, frame::Icon icon,
                                int seconds) override;
    void showMessageTimed(std::string_view text, std::string_view title, frame::Icon icon, int seconds) override;

private:
    std::vector<Shown> m_shown;
    std::deque<std::optional<frame::Answer>> m_answers; // nothing: left to time out
    std::vector<std::shared_ptr<ProgressLog>> m_progresses; // shared with the open windows
};

} // namespace kb::test

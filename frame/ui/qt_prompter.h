#pragma once

// The Prompter of the desktop program: QMessageBox for messages and questions,
// a small window with a bar for progress.

#include <QPointer>
#include <QWidget>

#include "frame/prompter.h"

namespace kb::frame {

class QtPrompter final : public Prompter {
public:
    // Boxes are centred on `parent` (not owned; may be null or go away first).
    explicit QtPrompter(QWidget* parent = nullptr);

    // The button captions of questions.
    static constexpr const char* YesCaption = "Да";
    static constexpr const char* NoCaption = "Не";

protected:
    void showMessage(std::string_view text, std::string_view title, Icon icon) override;
    Answer askYesNo(std::string_view text, std::string_view title, Icon icon, Answer defaultAnswer) override;
    std::unique_ptr<Progress> openProgress(std::string_view caption) override;
    // A timer closes the box after `seconds`, which answers No.
    Answer askYesNoTimed(std::string_view text, std::string_view title, Icon icon, int seconds) override;
    void showMessageTimed(std::string_view text, std::string_view title, Icon icon, int seconds) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace kb::frame

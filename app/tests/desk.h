#pragma once

// The harness of the main window's tests: an installation, the recording
// Prompter and Shell, and a script of actions for the modal dialogs that
// the code under test opens (each action runs when a dialog is waiting).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "ui_fixture.h"

namespace kb::test {

// Runs the next action whenever a modal dialog waits. An action left over
// when the harness ends fails the test: a dialog it expected never came.
class ModalScript {
public:
    using Action = std::function<void(QWidget& dialog)>;
    ModalScript();
    ~ModalScript();
    void then(Action action) { m_actions.push_back(std::move(action)); }
    std::size_t left() const { return m_actions.size(); }
    int dialogsSeen() const { return m_seen; }

private:
    void poll();
    QTimer m_timer;
    std::deque<Action> m_actions;
    QPointer<QWidget> m_last; // the dialog whose action runs
    int m_seen = 0;
};

// The login dialog's actions.
ModalScript::Action loginAs(std::string user, std::string password);
ModalScript::Action wrongPasswords(std::string user, int times);
ModalScript::Action cancelDialog();

// Hands every box to the recorder, first telling the test (which may look at
// the window as it stands when the box comes up).
class HookPrompter final : public frame::Prompter {
public:
    explicit HookPrompter(RecordingPrompter& inner) : m_inner(inner) {}
    std::function<void(std::string_view text)> onMessage;

protected:
    void showMessage(std::string_view text, std::string_view title, frame::Icon icon) override;
    frame::Answer askYesNo(std::string_view text, std::string_view title, frame::Icon icon,
                           frame::Answer defaultAnswer) override;
    std::unique_ptr<frame::Progress> openProgress(std::string_view caption) override;

private:
    RecordingPrompter& m_inner;
};

class Desk : public ::testing::Test {
protected:
    Desk();
    ~Desk() override;

    // Starts the program on the installation's root with the argument.
    bool start(std::optional<std::string> argument = std::nullopt);
    // Adds the demo firm as Firma1, the only firm of the list, and starts the
    // program logged in as its accountant; `firm` gets the firm's folder.
    void startOnDemoFirm(std::filesystem::path& firm);
    app::MainWindow& window() { return *m_window; }
    frame::ZFormc& z() { return m_window->zformc(); }
    // The texts of the messages and questions shown so far, but for the
    // structure upgrade's report of what it left for the next start (the
    // template firm may lack a table it copies).
    std::vector<std::string> texts() const;

    Installation inst;
    RecordingPrompter prompter;
    HookPrompter hook{prompter};
    RecordingShell shell;
    ModalScript modal;
    std::unique_ptr<app::MainWindow> m_window;
};

} // namespace kb::test

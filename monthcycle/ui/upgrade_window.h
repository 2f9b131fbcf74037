#pragma once

// The updater's progress window "Обработка на фирмите": a top-level window
// that the user cannot close, with the bar of the data upgrade. Its first
// activation while lFirst holds runs the upgrade over every firm; the window
// grows to hold the 2009 activity-code dialog and shrinks back after it.

#include <QWidget>

#include <functional>

#include "monthcycle/akt_pera.h"

class QProgressBar;

namespace kb::monthcycle {

class FrmNkid;

class UpgradeWindow final : public QWidget, public UpgradeProgress {
public:
    // `args` gives the installation folder and the prompter; the bar and the
    // dialog are the window's.
    explicit UpgradeWindow(AktPeraArgs args, QWidget* parent = nullptr);

    // What the activation runs: the upgrade on the first, nothing after.
    void activated();
    bool done() const { return m_done; }
    bool result() const { return m_result; }
    int runs() const { return m_runs; }
    QProgressBar* bar() const { return m_bar; }

    // Shows the dialog modally; tests replace it with their own steps.
    std::function<void(FrmNkid&)> showNkid;
    // Called when the upgrade has returned.
    std::function<void()> finished;

    void setMax(int max) override;
    void setValue(int value) override;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void nkid(const std::filesystem::path& firm);

    AktPeraArgs m_args;
    QProgressBar* m_bar = nullptr;
    bool m_done = false;
    bool m_result = false;
    int m_runs = 0;
};

} // namespace kb::monthcycle

#pragma once

// The proportional resizer of windows whose controls stand at fixed
// positions (no layout): on the first adjustment it records every control's
// top, left, height and width as fractions of the window's initial size, and
// each adjustment then places the controls at those fractions of the
// current size. Text boxes and spinners keep their height; a grid's columns
// keep their share of the width.

#include <QPointer>
#include <QSize>
#include <vector>

class QWidget;

namespace kb::frame::ui {

class MyResizable {
public:
    // Records the window's present size as the initial size; not owned.
    explicit MyResizable(QWidget& window);

    // Call from the window's resize event.
    void AdjustControls();
    // Forgets the recorded proportions; the next adjustment records again.
    void Reset();

private:
    struct Ratios {
        QPointer<QWidget> control;
        double top = 0, left = 0, height = 0, width = 0;
        std::vector<double> columns; // grids only
    };

    void visit(QWidget& parent, std::vector<QWidget*>& out) const;
    void record(const std::vector<QWidget*>& controls);

    QWidget* m_window; // not owned
    QSize m_initial;
    bool m_recorded = false;
    std::vector<Ratios> m_rows; // by position number - 1
};

} // namespace kb::frame::ui

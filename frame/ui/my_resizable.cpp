/*
 * Scales a window's fixed-position controls with the window. The first AdjustControls() walks the
 * widget tree with visit(), and record() stores each control's geometry as fractions of the size
 * the window had at construction. That call and the later ones then compute the geometry from
 * these fractions and the current size. Since the fractions are not updated from the scaled
 * result, rounding errors do not build up over many resizes.
 */
#include "frame/ui/my_resizable.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QWidget>
#include <cmath>

namespace kb::frame::ui {

namespace {

// Containers whose own children are controls: plain widgets, frames and
// group boxes (the container, command group and option group).
bool isContainer(const QWidget& w)
{
    if (qobject_cast<const QGroupBox*>(&w))
        return true;
    // The class names are compared exactly because labels, item views and text boxes also derive
    // from QFrame, and a cast would open up their inner parts. A subclass with its own Q_OBJECT is
    // therefore no container, unless it is a group box.
    const char* cls = w.metaObject()->className();
    return qstrcmp(cls, "QWidget") == 0 || qstrcmp(cls, "QFrame") == 0;
}

// The kinds of control the resizer sizes. Anything else (and the inner
// parts of composite widgets, which are never visited) is left alone.
bool isControl(const QWidget& w)
{
    return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QComboBox*>(&w) ||
           qobject_cast<const QAbstractItemView*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
           qobject_cast<const QLabel*>(&w) || qobject_cast<const QPlainTextEdit*>(&w) ||
           qobject_cast<const QTextEdit*>(&w) || qobject_cast<const QTabWidget*>(&w) ||
           qobject_cast<const QAbstractSpinBox*>(&w) || isContainer(w) ||
           qobject_cast<const QFrame*>(&w); // shapes, lines, images
}

bool keepsHeight(const QWidget& w)
{
    return qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w);
}

int scaled(int size, double ratio)
{
    return static_cast<int>(std::lround(size * ratio));
}

} // namespace

MyResizable::MyResizable(QWidget& window)
    : m_window(&window)
    , m_initial(window.size())
{
}

void MyResizable::visit(QWidget& parent, std::vector<QWidget*>& out) const
{
    for (QObject* child : parent.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // A child dialog or other top-level window has a geometry of its own and is skipped
        // together with its contents.
        if (!w || w->isWindow() || !isControl(*w))
            continue;
        out.push_back(w);
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            // The tab widget lays out its pages itself, so only the controls on them are listed,
            // not the pages.
            for (int i = 0; i < tabs->count(); ++i)
                if (QWidget* page = tabs->widget(i))
                    visit(*page, out);
        } else if (isContainer(*w)) {
            visit(*w, out);
        }
    }
}

void MyResizable::record(const std::vector<QWidget*>& controls)
{
    m_rows.clear();
    // The lower bound of 1 prevents a division by zero for a window that had no size yet.
    const double h = std::max(1, m_initial.height());
    const double wd = std::max(1, m_initial.width());
    for (QWidget* c : controls) {
        Ratios r;
        r.control = c;
        // Positions are relative to the control's own parent but divided by the window's size.
        // This works for nested controls because parent and child scale by the same factor: x =
        // 100 in a window 800 wide is stored as 0.125 and becomes 150 at a width of 1200.
        r.top = c->y() / h;
        r.left = c->x() / wd;
        r.height = c->height() / h;
        r.width = c->width() / wd;
        if (auto* grid = qobject_cast<QTableView*>(c)) {
            const QHeaderView* header = grid->horizontalHeader();
            for (int i = 0; i < header->count(); ++i)
                r.columns.push_back(header->sectionSize(i) / wd);
        }
        m_rows.push_back(std::move(r));
    }
    m_recorded = true;
}

void MyResizable::AdjustControls()
{
    if (!m_recorded) {
        std::vector<QWidget*> controls;
        visit(*m_window, controls);
        record(controls);
    }
    const int h = m_window->height();
    const int w = m_window->width();
    // Painting is held back until all controls are placed, so the window does not repaint after
    // each move.
    m_window->setUpdatesEnabled(false);
    for (const Ratios& r : m_rows) {
        // Null when the control was deleted after the recording; its row stays in the list and is
        // passed over.
        QWidget* c = r.control;
        if (!c)
            continue;
        const int height = keepsHeight(*c) ? c->height() : scaled(h, r.height);
        c->setGeometry(scaled(w, r.left), scaled(h, r.top), scaled(w, r.width), height);
        if (auto* grid = qobject_cast<QTableView*>(c)) {
            QHeaderView* header = grid->horizontalHeader();
            // The grid may have gained or lost columns since the recording. Only those present
            // both then and now are resized.
            for (int i = 0; i < header->count() && i < static_cast<int>(r.columns.size()); ++i)
                header->resizeSection(i, scaled(w, r.columns[static_cast<std::size_t>(i)]));
        }
    }
    m_window->setUpdatesEnabled(true);
}

void MyResizable::Reset()
{
    m_rows.clear();
    m_recorded = false;
}

} // namespace kb::frame::ui

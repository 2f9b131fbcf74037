/*
 * Checks proportional resizing of a window's controls, the placing of a dialog, and a progress
 * window that stays open. Controls get fixed geometries by hand, so each expected rectangle is
 * plain arithmetic. The resizing test is one sequence on one window: every step starts from the
 * state the step before left.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include "frame/ui/emp_gvrs.h"
#include "frame/ui/my_resizable.h"

namespace kb::frame::ui {
namespace {

TEST(MyResizable, ControlsKeepTheirShareOfTheWindow)
{
    QWidget window;
    window.resize(400, 300);
    auto* grid = new QTableWidget(3, 5, &window);
    grid->setGeometry(10, 20, 300, 150);
    for (int c = 0; c < 5; ++c)
        grid->horizontalHeader()->resizeSection(c, 40 + c * 4);
    auto* box = new QLineEdit(&window);
    box->setGeometry(20, 200, 100, 24);
    auto* spin = new QSpinBox(&window);
    spin->setGeometry(200, 200, 60, 22);
    auto* button = new QPushButton("Запис", &window);
    button->setGeometry(300, 250, 80, 30);
    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(0, 0, 200, 100);
    auto* page = new QWidget;
    tabs->addTab(page, "1");
    auto* onPage = new QLabel("Име ", page);
    onPage->setGeometry(10, 10, 50, 20);

    // Built while the window is still 400x300, which becomes the initial size; the window then
    // doubles both ways, so the factor is 2 on each axis.
    MyResizable resizer(window);
    window.resize(800, 600);
    resizer.AdjustControls();

    EXPECT_EQ(grid->geometry(), QRect(20, 40, 600, 300));
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid->horizontalHeader()->sectionSize(c), 2 * (40 + c * 4)) << "column " << c;
    EXPECT_EQ(box->geometry(), QRect(40, 400, 200, 24)); // the text box keeps its height
    EXPECT_EQ(spin->geometry(), QRect(400, 400, 120, 22));
    EXPECT_EQ(button->geometry(), QRect(600, 500, 160, 60));
    EXPECT_EQ(onPage->geometry(), QRect(20, 20, 100, 40)); // controls of a page are visited too

    // Later adjustments size from the first record, not from the last sizes.
    window.resize(400, 300);
    // Back at the initial size the factor is 1. Applied to the current sizes it would leave the
    // button at (600, 500, 160, 60).
    resizer.AdjustControls();
    EXPECT_EQ(button->geometry(), QRect(300, 250, 80, 30));

    // After Reset the next adjustment records the controls as they stand,
    // against the initial size.
    button->setGeometry(0, 0, 40, 30);
    resizer.Reset();
    window.resize(800, 600);
    // The 40x30 button doubles because the initial size is still 400x300; measured against the
    // window's present 800x600 it would stay 40x30.
    resizer.AdjustControls();
    EXPECT_EQ(button->geometry(), QRect(0, 0, 80, 60));
}

TEST(DialogPlacement, BottomRightAboveTheToolbar)
{
    // 762 - 300 - 10 = 452 across and 460 - 200 - 40 = 220 down. The next case shows that a
    // negative x is not clamped.
    EXPECT_EQ(dialogPosition(QSize(762, 460), QSize(300, 200), 40), QPoint(452, 220));
    EXPECT_EQ(dialogPosition(QSize(800, 600), QSize(800, 600), 0), QPoint(-10, 0));
}

TEST(EmpGvrs, ShowsAtOnceAndCannotBeClosedByTheUser)
{
    EmpGvrs window(QString::fromUtf8("Архивиране"));
    EXPECT_TRUE(window.isVisible());
    window.setValue(150);
    EXPECT_EQ(window.value(), 100);
    window.setValue(40);
    EXPECT_EQ(window.value(), 40);
    window.close();
    window.reject();
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace kb::frame::ui

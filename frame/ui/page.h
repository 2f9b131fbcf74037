#pragma once

// A page of the main window's page frame as the shell meets it. Each
// subsystem's page implements this; the shell shows the pages in the order
// they are added, numbers them from 1 (the toolbar's help number is the page
// number times 10000), and runs the page-switch guard the same way over all
// of them: every page that holds unsaved changes shows its message (stop
// icon, "ВНИМАНИЕ!") and the last such page is the one shown.

#include <QString>
#include <string>

class QWidget;

namespace kb::frame::ui {

// What the structure tree has selected.
struct PageSelection {
    enum class Kind { Nothing, Unit, Person };
    Kind kind = Kind::Nothing;
    QString personText;      // a person: the node's text (personal number and names)
    bool newAllowed = false; // a unit without sub-units: a person may be added to it
};

class Page {
public:
    virtual ~Page() = default;

    // The page's widget; the page frame takes it into a tab.
    virtual QWidget* widget() = 0;
    virtual QString caption() const = 0;

    // The guard's message (two lines) while the page holds changes that a
    // page switch or the closing would lose; empty when it holds none.
    virtual std::string unsavedMessage() const = 0;

    // The user chose this page; the guard decides next which page is shown.
    virtual void chosen() {}
    // The guard made this page the one shown / another page replaced it.
    virtual void shown() {}
    virtual void hidden() {}
    // Before a firm switch closes the firm's tables.
    virtual void firmSwitched() {}
    // The tree's selection changed (after wzPerson is on the person).
    virtual void selectionChanged(const PageSelection& selection) {}
};

} // namespace kb::frame::ui

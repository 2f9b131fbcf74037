/*
 * Turns a widget or a number into a request for a help page: helpNumberOf climbs the parent chain,
 * and the installed links open the page through the installed shell. Both pointers live in one
 * static record that setOnlineHelp replaces as a whole, so it holds either both or neither. The F1
 * filter and the dialogs' help action both end in Help_Run, which gives no result while nothing is
 * installed.
 */
#include "monthcycle/ui/help_run.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "monthcycle/help.h"

namespace kb::monthcycle::ui {

namespace {

struct Installed {
    HelpLinks* links = nullptr;
    frame::Shell* shell = nullptr;
};
Installed& installed()
{
    static Installed s;
    return s;
}

// F1 on the application: the key goes to the widget with the focus, or the
// active window when none has it.
class F1Filter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        // A key press can reach the QWindow first, which is no widget and carries no help number;
        // then the focus widget stands in for it.
        const QObject* target = watched && watched->isWidgetType() ? watched : nullptr;
        if (!target)
            target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        if (target)
            Help_Run(target);
        // The key is consumed even when no page opens, so the widget never handles F1 itself.
        return true;
    }
};

QPointer<F1Filter>& filter()
{
    static QPointer<F1Filter> f;
    return f;
}

} // namespace

int helpNumberOf(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        const int n = o->property(HelpProperty).toInt();
        if (n != 0)
            return n;
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow())
            break;
    }
    return 0;
}

void setOnlineHelp(HelpLinks* links, frame::Shell* shell)
{
    installed() = (links && shell) ? Installed{links, shell} : Installed{};
    if (onlineHelp())
        frame::ui::setHelpAction([](const QObject* o) { Help_Run(o); });
    else
        frame::ui::setHelpAction({});
}

bool onlineHelp()
{
    return installed().links != nullptr;
}

std::optional<shell::Result> Help_Run(int number)
{
    const Installed& s = installed();
    if (!s.links)
        return std::nullopt;
    return s.links->Help_Run(number, *s.shell);
}

std::optional<shell::Result> Help_Run(const QObject* object)
{
    return Help_Run(helpNumberOf(object));
}

bool ON_KEY_LABEL_F1(bool gUrl)
{
    if (!gUrl) {
        // Destroying a QObject also takes it off the application's filter list, and the QPointer
        // turns null, so a later call can bind again. Deleting null does nothing.
        delete filter().data();
        return true;
    }
    if (!filter() && qApp) {
        filter() = new F1Filter(qApp);
        qApp->installEventFilter(filter());
    }
    return true;
}

} // namespace kb::monthcycle::ui

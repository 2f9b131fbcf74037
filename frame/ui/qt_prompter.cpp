/*
 * Shows the core's messages, questions and progress as Qt windows. Each box lives on the stack,
 * and exec() holds the caller in a nested event loop until a button, or the timer of a timed box,
 * ends it. Progress works differently: the caller receives an object and the window lives as long
 * as that object does.
 */
#include "frame/ui/qt_prompter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "frame/ui/emp_gvrs.h"

namespace kb::frame {

namespace {

QString qs(std::string_view s)
{
    // A string_view need not end in a zero byte, so its size goes along with the pointer.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Stop: return QMessageBox::Critical;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    }
    // Reached by a value that no case names. Without a default label the compiler can warn when an
    // enumerator has no case.
    return QMessageBox::NoIcon;
}

class QtProgress final : public Progress {
public:
    explicit QtProgress(const QString& caption)
        : m_window(new ui::EmpGvrs(caption, Qt::ApplicationModal))
    {
    }
    // The QPointer turns null if Qt has destroyed the window already, and deleting null does
    // nothing, so the window is not deleted twice.
    ~QtProgress() override { delete m_window.data(); }

protected:
    void showCaption(std::string_view text) override
    {
        if (m_window)
            m_window->setCaption(qs(text));
    }
    void showValue(int percent) override
    {
        if (m_window)
            m_window->setValue(percent);
    }

private:
    QPointer<ui::EmpGvrs> m_window; // owned
};

} // namespace

QtPrompter::QtPrompter(QWidget* parent)
    : m_parent(parent)
{
}

void QtPrompter::showMessage(std::string_view text, std::string_view title, Icon icon)
{
    QMessageBox box(boxIcon(icon), qs(title), qs(text), QMessageBox::Ok, m_parent.data());
    box.setTextFormat(Qt::PlainText); // a firm name with '<' is text, not markup
    box.exec();
}

Answer QtPrompter::askYesNo(std::string_view text, std::string_view title, Icon icon, Answer defaultAnswer)
{
    QMessageBox box(boxIcon(icon), qs(title), qs(text), QMessageBox::Yes | QMessageBox::No, m_parent.data());
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8(YesCaption));
    box.button(QMessageBox::No)->setText(QString::fromUtf8(NoCaption));
    box.setDefaultButton(defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Esc and the box's close button answer No, even when Enter would answer Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Answer QtPrompter::askYesNoTimed(std::string_view text, std::string_view title, Icon icon, int seconds)
{
    QMessageBox box(boxIcon(icon), qs(title), qs(text), QMessageBox::Yes | QMessageBox::No, m_parent.data());
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8(YesCaption));
    box.button(QMessageBox::No)->setText(QString::fromUtf8(NoCaption));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // The box is also the timer's context object: when the user answers first, destroying the box
    // drops the pending call, so the lambda does not reach a dead reference. The timer counts
    // milliseconds, so 5 seconds become 5000.
    QTimer::singleShot(seconds * 1000, &box, [&box] { box.done(QMessageBox::No); });
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void QtPrompter::showMessageTimed(std::string_view text, std::string_view title, Icon icon, int seconds)
{
    QMessageBox box(boxIcon(icon), qs(title), qs(text), QMessageBox::Ok, m_parent.data());
    box.setTextFormat(Qt::PlainText);
    QTimer::singleShot(seconds * 1000, &box, [&box] { box.done(QMessageBox::Ok); });
    box.exec();
}

std::unique_ptr<Progress> QtPrompter::openProgress(std::string_view caption)
{
    return std::make_unique<QtProgress>(qs(caption));
}

} // namespace kb::frame

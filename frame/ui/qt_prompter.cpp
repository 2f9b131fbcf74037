#include "frame/ui/qt_prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kb::frame {

namespace {

QString qs(std::string_view s)
{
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
    return QMessageBox::NoIcon;
}

// The progress window: centred on the screen, no close button, and neither
// Escape nor the window manager closes it; only its handle does.
class ProgressWindow final : public QDialog {
public:
    explicit ProgressWindow(const QString& caption)
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
        , m_label(new QLabel(caption, this))
        , m_bar(new QProgressBar(this))
    {
        setWindowTitle(caption);
        setWindowModality(Qt::ApplicationModal);
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        setMinimumWidth(360);
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
        refresh();
    }

    void setCaption(const QString& caption)
    {
        setWindowTitle(caption);
        m_label->setText(caption);
        refresh();
    }

    void setValue(int percent)
    {
        m_bar->setValue(percent);
        refresh();
    }

    void closeNow()
    {
        m_closing = true;
        close();
    }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_closing)
            event->accept();
        else
            event->ignore();
    }

private:
    // The core runs its long loops on the UI thread; let the window paint.
    static void refresh() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

    QLabel* m_label;     // owned by the window
    QProgressBar* m_bar; // owned by the window
    bool m_closing = false;
};

class QtProgress final : public Progress {
public:
    explicit QtProgress(const QString& caption)
        : m_window(new ProgressWindow(caption))
    {
    }
    ~QtProgress() override
    {
        if (m_window) {
            m_window->closeNow();
            delete m_window.data();
        }
    }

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
    QPointer<ProgressWindow> m_window; // owned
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
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::unique_ptr<Progress> QtPrompter::openProgress(std::string_view caption)
{
    return std::make_unique<QtProgress>(qs(caption));
}

} // namespace kb::frame

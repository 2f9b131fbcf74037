/*
 * Asks for the kind of sender and the territorial office and returns both as one NoiCfgChoice.
 * ask() builds the dialog from the request, shows it modally and reads choice() from the widgets
 * afterwards. The header makes reject() do nothing, so the button's accept() ends the dialog and
 * there is no cancelled result to handle.
 */
#include "benefits/ui/noi_xml_cfg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kb::benefits::ui {

namespace {

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Word wrap lets the long texts fold into the fixed dialog width instead of stretching it.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

// CustomizeWindowHint with the title hint alone gives a title bar without a close button.
NoiXmlCfg::NoiXmlCfg(const NoiCfgRequest& request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("NoiXmlCfg");
    setWindowTitle(Caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note("Изберете вида на предаващия данните за НОИ спрямо направената регистрация за подаване на "
                           "данните с КЕП за конкретната фирма. Изберете и ТП на НОИ по регистрация на осигурителя.",
                           this));
    auto* who = new QGroupBox("Идентификация на потребител:", this);
    auto* whoLayout = new QVBoxLayout(who);
    Option1 = new QRadioButton("Осигурител/Самоосигуряващ се", who);
    Option2 = new QRadioButton("Упълномощено лице", who);
    Option1->setChecked(true);
    whoLayout->addWidget(Option1);
    whoLayout->addWidget(Option2);
    layout->addWidget(who);
    layout->addWidget(new QLabel("ТП на НОИ:", this));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    for (const std::string& office : request.offices)
        Combo1->addItem(qs(office).trimmed());
    // Offices are numbered from 1 in the request and from 0 in the list: office 3 selects row 2. A
    // number of 0 or beyond the list leaves the box blank.
    Combo1->setCurrentIndex(request.office > 0 && request.office <= Combo1->count() ? request.office - 1 : -1);
    layout->addWidget(Combo1);
    layout->addWidget(note("Ще бъде създадена папка " + qs(request.folder) +
                               " в която ще се съраняване данните на фирмата." +
                               " Вече може да използвате програмата на НОИ за предаване на приложения 9, 10 и 11.",
                           this));
    layout->addWidget(note(QString(" Стартирането на програмата може да се прави от Общи данни - бутон НОИ") +
                               " и автоматично от Месечни изменеия - бутон Обезщетения за НОИ след запис на "
                               "обезщетението.",
                           this));
    Command1 = new QPushButton("Край", this);
    Command1->setObjectName("Command1");
    layout->addWidget(Command1, 0, Qt::AlignHCenter);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, sizeHint().height());
}

// Turns the row back into an office number. With nothing selected, -1 + 1 gives 0, the same "no
// office" value that the constructor accepts.
NoiCfgChoice NoiXmlCfg::choice() const
{
    return {Option2->isChecked(), Combo1->currentIndex() + 1};
}

NoiCfgChoice NoiXmlCfg::ask(const NoiCfgRequest& request, QWidget* parent)
{
    NoiXmlCfg dialog(request, parent);
    // The result of exec() is not needed, since the choice is read from the widgets, which outlive
    // the modal loop.
    dialog.exec();
    return dialog.choice();
}

} // namespace kb::benefits::ui

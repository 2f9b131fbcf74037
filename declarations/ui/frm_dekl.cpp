/*
 * Collects the typed data for two documents, each in its own modal dialog, and builds the text of
 * a legal basis. The first dialog is filled by its caller through fill() and leaves the answers in
 * its public boxes. The second fills itself from a settings file in the firm's folder, can take a
 * person's details from wzPerson, and writes the boxes back to that file on finishing. Both check
 * all their dates before they set lRet, and lRet is what tells a finished dialog from a cancelled
 * one.
 */
#include "declarations/ui/frm_dekl.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/ui/qt_prompter.h"
#include "frame/ui/typed_fields.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::declarations::ui {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string s(const QLineEdit* e) { return e->text().toStdString(); }

// The label goes into col and the edit box into col + 1, so a second pair on the same row must
// start at column 2. The Qt parent owns both widgets.
QLineEdit* box(QGridLayout* grid, QWidget* parent, const char* label, int row, int col = 0)
{
    grid->addWidget(new QLabel(q(label), parent), row, col);
    auto* e = new QLineEdit(parent);
    grid->addWidget(e, row, col + 1);
    return e;
}

// Always two decimals, so 8 becomes "8.00", which fits the "9.99" mask of the hours boxes; that
// mask has room for one digit before the point.
std::string hours(double h)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", h);
    return buf;
}

void templateChoice(QComboBox* list, QLabel* label, const std::vector<std::string>& names)
{
    list->clear();
    for (const std::string& n : names)
        list->addItem(q(n));
    // With one name there is nothing to choose, so the list stays hidden, but the name is still in
    // it as the current item. With no names it is empty and hidden.
    const bool shown = names.size() > 1;
    list->setVisible(shown);
    label->setVisible(shown);
}

constexpr const char* GvrsFile = "GVRS_DEC.MEM";

} // namespace

// Blank parts are left out together with their label: "328", "1", "2" gives "чл. 328 ал. 1 т. 2",
// and with a blank paragraph "чл. 328 т. 2". The article is not tested, so a blank one leaves just
// its label.
std::string declarationBasis(std::string_view article, std::string_view paragraph, std::string_view point)
{
    std::string out = "чл. " + std::string(text::trim(article));
    if (!text::trim(paragraph).empty())
        out += " ал. " + std::string(text::trim(paragraph));
    if (!text::trim(point).empty())
        out += " т. " + std::string(text::trim(point));
    return out;
}

DeklDefaults deklDefaults(const frame::ZFormc& z)
{
    DeklDefaults d;
    // The firm's town and phone are offered only from 2007 on; before that, or without oOb, the
    // fields keep the initial values of DeklDefaults.
    if (z.oOb && z.oOb->CurGod >= 2007) {
        d.town = z.oOb->FirmGr;
        d.phone = z.oOb->Telefon;
    }
    return d;
}

FrmDekl::FrmDekl(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(q("Въвеждане на данни за справка-декларация"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    outgoing = box(grid, this, "Изходящ номер:", 0);
    docDate = box(grid, this, "/", 0, 2);
    town = box(grid, this, "Град:", 1);
    position = box(grid, this, "Длъжност:", 2);
    nkid = box(grid, this, "НКИД:", 3);
    nkp = box(grid, this, "НКП:", 3, 2);
    nkp->setMaxLength(8);
    leaving = box(grid, this, "Напускане:", 4);
    article = box(grid, this, "Основание: чл.", 5);
    paragraph = box(grid, this, "ал.", 5, 2);
    point = box(grid, this, "т.", 6);
    code = box(grid, this, "от", 6, 2);
    benefitFrom = box(grid, this, "Период обезщет.: от", 7);
    benefitTo = box(grid, this, "до", 7, 2);
    preparer = box(grid, this, "Изготвил документа:", 8);
    workHours = box(grid, this, "Работно време:", 9);
    statutory = box(grid, this, "Законоустановено:", 9, 2);
    phone = box(grid, this, "Телефон", 10);
    // The mask makes an untouched date box hold separators rather than an empty text, so the dates
    // are read through readDate() and not by testing the text.
    for (QLineEdit* d : {docDate, leaving, benefitFrom, benefitTo}) {
        d->setInputMask(QStringLiteral("99.99.9999;_"));
        frame::ui::keepShownText(*d);
    }
    docDate->setProperty("caption", q("Изходящ номер: дата"));
    benefitTo->setProperty("caption", q("Период обезщет.: до"));
    workHours->setInputMask(QStringLiteral("9.99"));
    statutory->setInputMask(QStringLiteral("9.99"));
    m_templatesLabel = new QLabel(q("Вид декларация:"), this);
    m_templates = new QComboBox(this);
    grid->addWidget(m_templatesLabel, 11, 0);
    grid->addWidget(m_templates, 11, 1, 1, 3);
    m_templatesLabel->hide();
    m_templates->hide();
    auto* ok = new QPushButton(q("Край"), this);
    auto* cancel = new QPushButton(q("Отказ"), this);
    grid->addWidget(ok, 12, 2);
    grid->addWidget(cancel, 12, 3);
    connect(ok, &QPushButton::clicked, this, [this] { finish(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        lRet = false;
        reject();
    });
    docDate->setText(q(Date::today().toText()));
}

// Overwrites whatever was typed in these boxes, so it belongs before the dialog is shown. Dates,
// position and the two classification codes are not touched.
void FrmDekl::fill(const DeklDefaults& d)
{
    town->setText(q(d.town));
    phone->setText(q(d.phone));
    preparer->setText(q(d.preparer));
    statutory->setText(q(hours(d.statutoryHours)));
    article->setText(q(d.article));
    paragraph->setText(q(d.paragraph));
    point->setText(q(d.point));
    code->setText(q(d.code));
}

void FrmDekl::setTemplates(const std::vector<std::string>& names)
{
    templateChoice(m_templates, m_templatesLabel, names);
    // The list may just have appeared or gone, which changes the height the dialog needs.
    adjustSize();
}

void FrmDekl::finish()
{
    frame::QtPrompter boxes(this);
    // A prompter set from outside takes precedence; otherwise messages come up in boxes over this
    // dialog. boxes lives until the end of the function, so the reference stays valid.
    frame::Prompter& prompter = m_prompter ? *m_prompter : boxes;
    // The first date that cannot be read stops here with the dialog still open and lRet unchanged.
    for (QLineEdit* d : {docDate, leaving, benefitFrom, benefitTo})
        if (!frame::ui::readDate(*d, prompter))
            return;
    lRet = true;
    accept();
}

FrmGvrs::FrmGvrs(frame::ZFormc& z, QWidget* parent) : QDialog(parent), m_z(z)
{
    setWindowTitle(q("Данни  за декларацията по чл. 7 от закона за ГВРС"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    date = box(grid, this, "Дата:", 0);
    firmPhone = box(grid, this, "Телефон фирмата:", 1);
    grid->addWidget(new QLabel(q("Данни за упълномощеното лице"), this), 2, 0, 1, 2);
    grid->addWidget(new QLabel(q("Упълномощен:"), this), 3, 0);
    name = new QComboBox(this);
    name->setEditable(true);
    grid->addWidget(name, 3, 1);
    egn = box(grid, this, "ЕГН:", 4);
    egn->setMaxLength(10);
    cardNo = box(grid, this, "Лична карта:", 5);
    cardNo->setMaxLength(9);
    issuer = box(grid, this, "Издадена от:", 6);
    issued = box(grid, this, "Дата издаване:", 7);
    address = box(grid, this, "Адрес:", 8);
    capacity = box(grid, this, "Качества по чл.7 т.:", 9);
    since = box(grid, this, "Считано от:", 10);
    for (QLineEdit* d : {date, issued, since}) {
        d->setInputMask(QStringLiteral("99.99.9999;_"));
        frame::ui::keepShownText(*d);
    }
    m_templatesLabel = new QLabel(q("Вид документ:"), this);
    m_templates = new QComboBox(this);
    grid->addWidget(m_templatesLabel, 11, 0);
    grid->addWidget(m_templates, 11, 1);
    m_templatesLabel->hide();
    m_templates->hide();
    auto* ok = new QPushButton(q("Край"), this);
    auto* cancelButton = new QPushButton(q("Отказ"), this);
    grid->addWidget(ok, 12, 0);
    grid->addWidget(cancelButton, 12, 1);
    connect(ok, &QPushButton::clicked, this, [this] { finish(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });

    // The month's persons: first and father's name, two blanks, family name;
    // the personal number beside.
    if (z.wzPerson)
        for (const data::Record& r : *z.wzPerson)
            name->addItem(q(frame::trimmedOf(r, "zkName") + " " + frame::trimmedOf(r, "zkTate") + "  " +
                            frame::trimmedOf(r, "zkFamil")),
                          q(frame::trimmedOf(r, "zpEgn")));
    // Adding items to an empty combo box selects the first one; this undoes it, so that no person
    // appears chosen by default.
    name->setCurrentIndex(-1);
    // The personal number travels as item data because two persons can have the same name.
    // activated fires only on a user's choice, so setting the stored name below does not replace
    // the stored details.
    connect(name, &QComboBox::activated, this,
            [this](int i) { choosePerson(this->name->itemData(i).toString().toStdString()); });

    date->setText(q(Date::today().toText()));
    // A settings file that cannot be read is no error: mem stays empty and the boxes get what it
    // returns for absent keys.
    SettingsFile mem;
    try {
        mem = SettingsFile::read(z.firmFolder / GvrsFile);
    } catch (const std::exception&) {
    }
    firmPhone->setText(q(mem.text("GvrsTel")));
    name->setEditText(q(mem.text("GvrsIme")));
    egn->setText(q(mem.text("GvrsEgn")));
    cardNo->setText(q(mem.text("GvrsLkN")));
    issued->setText(q(mem.date("GvrsLkD").toText()));
    issuer->setText(q(mem.text("GvrsLkO")));
    address->setText(q(mem.text("GvrsAdr")));
    capacity->setText(q(mem.text("GvrsKac")));
    since->setText(q(mem.date("GvrsSch").toText()));
}

// Replaces the details of the authorised person with those of the first row that has this number.
// Phone, capacity and the starting date do not come from the person and stay as typed. If no row
// matches, nothing changes.
void FrmGvrs::choosePerson(const std::string& personalNumber)
{
    if (!m_z.wzPerson)
        return;
    for (const data::Record& r : *m_z.wzPerson) {
        if (frame::trimmedOf(r, "zpEgn") != text::trim(personalNumber))
            continue;
        address->setText(q(frame::trimmedOf(r, "zkNasM") + ", " + frame::trimmedOf(r, "zkAdres")));
        egn->setText(q(frame::trimmedOf(r, "zpEgn")));
        cardNo->setText(q(frame::trimmedOf(r, "zkLKart")));
        issuer->setText(q(frame::trimmedOf(r, "zkLKRpu")));
        // The field may hold something other than a date, so its type is tested before asDate();
        // the box is then emptied, which also removes the previous person's date.
        const data::Value& d = r["zkLKData"];
        issued->setText(q(d.isDate() ? d.asDate().toText() : std::string()));
        // The list shows two blanks before the family name; the edit text, which finish() stores,
        // gets one.
        name->setEditText(q(frame::trimmedOf(r, "zkName") + " " + frame::trimmedOf(r, "zkTate") + " " +
                            frame::trimmedOf(r, "zkFamil")));
        return;
    }
}

void FrmGvrs::setTemplates(const std::vector<std::string>& names)
{
    templateChoice(m_templates, m_templatesLabel, names);
    adjustSize();
}

void FrmGvrs::finish()
{
    std::optional<Date> dated, cardIssued, from;
    // All three dates are read before anything is written, and || stops at the first bad one, so a
    // failed check leaves the stored file as it was.
    if (!(dated = frame::ui::readDate(*date, m_z.prompter())) ||
        !(cardIssued = frame::ui::readDate(*issued, m_z.prompter())) ||
        !(from = frame::ui::readDate(*since, m_z.prompter())))
        return;
    // mem starts empty instead of from the file read in the constructor, so it carries just the
    // nine keys set here. The names must match those the constructor reads. The document date is
    // not among them, as it starts from today each time.
    SettingsFile mem;
    mem.set("GvrsTel", Scalar(s(firmPhone)));
    mem.set("GvrsIme", Scalar(name->currentText().toStdString()));
    mem.set("GvrsEgn", Scalar(s(egn)));
    mem.set("GvrsLkN", Scalar(s(cardNo)));
    mem.set("GvrsLkD", Scalar(*cardIssued));
    mem.set("GvrsLkO", Scalar(s(issuer)));
    mem.set("GvrsAdr", Scalar(s(address)));
    mem.set("GvrsKac", Scalar(s(capacity)));
    mem.set("GvrsSch", Scalar(*from));
    mem.write(m_z.firmFolder / GvrsFile);
    lRet = true;
    // hide() ends a running exec() without an accepted result, so the caller must look at lRet and
    // not at the dialog's result code.
    hide();
}

void FrmGvrs::cancel()
{
    // Nothing is written, so the next opening shows the values stored before.
    lRet = false;
    hide();
}

} // namespace kb::declarations::ui

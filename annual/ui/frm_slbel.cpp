/*
 * Shows two modal dialogs for the certificate and registers the callbacks that open them. The
 * first collects the kind of certificate and can open the child relief declaration on top of
 * itself. The second edits the inputs held by a SlBel07 core: fill() copies the core to the boxes,
 * collect() copies the boxes back, and the end button stores the core and leaves the answer in
 * result. Any step that makes the core change other values has to run collect() before and fill()
 * after, or typed text is lost.
 */
#include "annual/ui/frm_slbel.h"

#include <cmath>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "annual/child_relief.h"
#include "annual/child_relief_document.h"
#include "annual/ui/frm_deca.h"
#include "data/record.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/ui/typed_fields.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/settings_file.h"

namespace kb::annual::ui {

namespace {

// A relief amount: whole amounts without decimals, euro amounts with cents.
QString reliefText(double v)
{
    // A whole value loses its decimals, so 200.0 shows as "200", while 102.26 keeps both and shows
    // as "102.26".
    return v == std::trunc(v) ? QString::number(static_cast<long long>(v)) : QString::number(v, 'f', 2);
}

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

constexpr Qt::WindowFlags NoCloseBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

QString amountText(double v)
{
    return QString::number(v, 'f', 2);
}

void limitTo(QLineEdit* box, const QString& pattern)
{
    // The box is the validator's parent, so the two are destroyed together. The pattern has to
    // match the whole text, not just a part of it.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), box));
}

// Seven digits and two decimals, as an accountant types them: "9 999 999,99".
// The text is read by the typed-amount rule when the dialog acts.
constexpr int AmountLength = 12;

} // namespace

// --- FrmSlBelVid ---------------------------------------------------------------

FrmSlBelVid::FrmSlBelVid(frame::Prompter& prompter, int taxYear, QWidget* parent)
    : QDialog(parent, NoCloseBox), m_prompter(&prompter)
{
    setWindowTitle(qs(Caption));
    setModal(true);
    auto* v = new QVBoxLayout(this);
    Check1 = new QCheckBox(qs("за окончателно годишно преизчисляване на ДОД"), this);
    Check2 = new QCheckBox(qs("разпечатване на брутно възнаграждение и класове"), this);
    auto* group = new QGroupBox(this);
    auto* gv = new QVBoxLayout(group);
    const char* options[4] = {"нормална бележка без изброените по-долу случаи",
                              "при прекратяване на трудовото правоотношение",
                              "за доход от правоотношение по § 1, т. 26, буква \"и\" от ДР на ЗДДФЛ",
                              "не съм работодател по основно трудово правоотношение на лицето"};
    for (int i = 0; i < 4; ++i) {
        Option[i] = new QRadioButton(qs(options[i]), group);
        gv->addWidget(Option[i]);
        // toggled fires for the button being switched off as well as for the one switched on; only
        // the latter sets the variant, numbered from 1. The connection has to exist before
        // Option[0] is checked below, because that signal is what sets variant 1 here.
        connect(Option[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                m_core.variant = i + 1;
        });
    }
    Option[0]->setChecked(true);
    Command1 = new QPushButton(qs("Край"), this);
    Command2 = new QPushButton(qs("Данъчно облекчение за деца"), this);
    v->addWidget(Check1);
    v->addWidget(Check2);
    v->addWidget(group);
    auto* row = new QHBoxLayout;
    row->addWidget(Command2);
    row->addStretch();
    row->addWidget(Command1);
    v->addLayout(row);
    Check2->setVisible(SlBelVid::grossShown(taxYear));
    Command2->setVisible(SlBelVid::childReliefShown(taxYear));
    // finalRecalc is set before optionsEnabled() is asked, so the answer is taken from the new
    // state of the tick.
    connect(Check1, &QCheckBox::toggled, this, [this, group](bool on) {
        m_core.finalRecalc = on;
        group->setEnabled(m_core.optionsEnabled());
        for (QRadioButton* o : Option)
            o->setEnabled(m_core.optionsEnabled());
    });
    connect(Check2, &QCheckBox::toggled, this, [this](bool on) { m_core.gross = on; });
    // Hiding a dialog ends its exec(). No result code is needed, because the caller reads the
    // choices through kind() whichever way the dialog was closed.
    connect(Command1, &QPushButton::clicked, this, [this] { hide(); });
    connect(Command2, &QPushButton::clicked, this, [this] {
        if (childRelief) {
            childRelief();
            return;
        }
        m_prompter->message("Декларации за данъчно облекчение за деца: операцията още не е включена в тази версия на "
                            "програмата. Нищо не е променено.",
                            frame::Icon::Information);
    });
}

// --- frmSlBel07 ------------------------------------------------------------------

FrmSlBel07::FrmSlBel07(SlBel07& core, frame::Prompter& prompter, QWidget* parent)
    : QDialog(parent, NoCloseBox), m_core(&core), m_prompter(&prompter)
{
    setWindowTitle(qs(Caption));
    setModal(true);
    // Index 0 stays unused so that an index equals the number in the object name. All the boxes
    // are made first, with the dialog as parent; adding one to the layout of a group moves it into
    // that group, so it is hidden and shown with it.
    for (int i = 1; i <= 16; ++i) {
        Text[i] = new QLineEdit(this);
        Text[i]->setObjectName(QStringLiteral("Text%1").arg(i));
    }
    auto* v = new QVBoxLayout(this);

    employers = new QGroupBox(qs(" Доходи от други работодатели"), this);
    auto* eg = new QGridLayout(employers);
    eg->addWidget(new QLabel(qs("ЕИК по БУЛСТАТ и наименовани на работодателя"), employers), 0, 0);
    eg->addWidget(new QLabel(qs("Сума"), employers), 0, 1);
    // Odd boxes hold the employer and even ones the sum: r = 0 gives Text1 and Text2, r = 2 gives
    // Text5 and Text6. fill() and collect() rely on the same numbering.
    for (int r = 0; r < 3; ++r) {
        Text[1 + 2 * r]->setMaxLength(100);
        Text[1 + 2 * r]->setMinimumWidth(360);
        eg->addWidget(Text[1 + 2 * r], r + 1, 0);
        eg->addWidget(Text[2 + 2 * r], r + 1, 1);
        Text[2 + 2 * r]->setMaxLength(AmountLength);
    }
    auto* line = new QFrame(employers);
    line->setFrameShape(QFrame::HLine);
    eg->addWidget(line, 4, 0, 1, 2);
    v->addWidget(employers);

    auto* g = new QGridLayout;
    int row = 0;
    auto add = [&](QLabel* label, QWidget* box) {
        g->addWidget(label, row, 0);
        g->addWidget(box, row, 1);
        ++row;
    };
    add(new QLabel(qs("Лични вноски за доб. осиг. за безраб. и/или проф.квалиф.:"), this), Text[7]);
    add(new QLabel(qs("Лични вноски за доброволно здравно осигуряване:"), this), Text[8]);
    add(new QLabel(qs("Лични вноски при пенсиониране по чл.20 от ЗДДФЛ:"), this), Text[9]);
    Label10 = new QLabel(qs(core.text10Caption()), this);
    add(Label10, Text[10]);
    add(new QLabel(qs("Дан.облек. за дарения - до 15% чл.22,ал.1,т.2 от ЗДДФЛ:"), this), Text[11]);
    Check1 = new QCheckBox(qs("Лице с намалена работоспособност"), this);
    auto* telkRow = new QHBoxLayout;
    telkRow->addWidget(new QLabel(qs("необлаг. сума:"), this));
    Text[12]->setMinimumWidth(110);
    telkRow->addWidget(Text[12]);
    g->addWidget(Check1, row, 0);
    g->addLayout(telkRow, row, 1);
    ++row;
    for (int i : {7, 8, 9, 11, 12})
        Text[i]->setMaxLength(AmountLength);
    // Text10 is either an amount or a whole number of at most two digits, as the core decides.
    // fill() and collect() ask the same question, so the three places have to change together.
    if (core.text10IsAmount())
        Text[10]->setMaxLength(AmountLength);
    else
        limitTo(Text[10], QStringLiteral("\\d{0,2}"));
    v->addLayout(g);

    reliefs = new QWidget(this);
    auto* rg = new QGridLayout(reliefs);
    rg->setContentsMargins(0, 0, 0, 0);
    rg->addWidget(new QLabel(qs("Данъчно облекчение за деца по чл. 22в от ЗДДФЛ:"), reliefs), 0, 0);
    rg->addWidget(Text[15], 0, 1);
    rg->addWidget(new QLabel(qs("Дан. облек. за деца с увреждания по чл. 22г от ЗДДФЛ:"), reliefs), 1, 0);
    rg->addWidget(Text[16], 1, 1);
    limitTo(Text[15], QStringLiteral("\\d{0,3}"));
    limitTo(Text[16], QStringLiteral("\\d{0,4}"));
    v->addWidget(reliefs);

    auto* dates = new QGridLayout;
    Label13 = new QLabel(qs(core.text13Caption()), this);
    dates->addWidget(Label13, 0, 0);
    dates->addWidget(Text[13], 0, 1);
    dates->addWidget(new QLabel(qs("Дата на получаване:"), this), 1, 0);
    dates->addWidget(Text[14], 1, 1);
    for (int i : {13, 14}) {
        Text[i]->setInputMask(QStringLiteral("99.99.9999"));
        Text[i]->setMaximumWidth(110);
    }
    v->addLayout(dates);
    for (int r = 0; r < 3; ++r)
        Text[2 + 2 * r]->setProperty("caption", qs("Сума от друг работодател " + std::to_string(r + 1)));
    Text[12]->setProperty("caption", qs("необлаг. сума"));
    // Picks 2, 4, 6 and 7 to 16, which leaves out the employer boxes 1, 3 and 5, as they hold free
    // text.
    for (int i = 1; i <= 16; ++i)
        if (i > 6 || i % 2 == 0)
            frame::ui::keepShownText(*Text[i]);

    btnEnd = new QPushButton(qs("Край"), this);
    btnClear = new QPushButton(qs("Изчисти"), this);
    btnCancel = new QPushButton(qs("Отказ"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnEnd);
    buttons->addWidget(btnClear);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);

    fill();

    // clicked comes only from the user, so the setChecked() calls here and in fill() do not start
    // this handler again. If a box cannot be read, the tick goes back to its former state and the
    // core stays unchanged.
    connect(Check1, &QCheckBox::clicked, this, [this](bool on) {
        if (!collect()) {
            Check1->setChecked(!on);
            return;
        }
        m_core->setTelk(on);
        fill();
    });
    connect(Text[13], &QLineEdit::editingFinished, this, [this] { leaveText13(); });
    connect(Text[15], &QLineEdit::editingFinished, this, [this] { leaveText15(); });
    connect(Text[16], &QLineEdit::editingFinished, this, [this] { leaveText16(); });
    // Typed values reach the core before clear() runs, so whatever clear() leaves alone comes back
    // from fill() as typed. A box that cannot be read stops the clearing.
    connect(btnClear, &QPushButton::clicked, this, [this] {
        if (!collect())
            return;
        m_core->clear();
        fill();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        lRet = false;
        hide();
    });
    // The limits on Text15 and Text16 are checked again because collect() only reads them, and a
    // refusal on leaving a box does not stop the user from pressing this button. The first failure
    // ends the chain, so later boxes are not asked about.
    connect(btnEnd, &QPushButton::clicked, this, [this] {
        if (!leaveText15() || !leaveText16() || !collect())
            return;
        // lRet turns true only after store() has succeeded. A SettingsError is shown and the
        // dialog stays open with the typed values still in place.
        try {
            result = m_core->store();
        } catch (const SettingsError& e) {
            m_prompter->message(e.what(), frame::Icon::Stop);
            return;
        }
        lRet = true;
        hide();
    });
}

// Overwrites every box from the core, including text not yet collected. Text12 can be edited only
// while telk is set, and the layout is redone at the end because the date in the core may have
// changed.
void FrmSlBel07::fill()
{
    const report::CertificateInputs& b = m_core->boxes;
    for (int r = 0; r < 3; ++r) {
        Text[1 + 2 * r]->setText(qs(b.employer[r]));
        Text[2 + 2 * r]->setText(amountText(b.income[r]));
    }
    Text[7]->setText(amountText(b.pkb));
    Text[8]->setText(amountText(b.zzo));
    Text[9]->setText(amountText(b.cl20));
    // As a number, 2.0 shows as "2"; as an amount it shows as "2.00".
    Text[10]->setText(m_core->text10IsAmount() ? amountText(b.deca) : QString::number(static_cast<int>(b.deca)));
    Text[11]->setText(amountText(b.dar50));
    Check1->setChecked(m_core->telk);
    Text[12]->setText(amountText(b.neobG));
    Text[12]->setEnabled(m_core->telk);
    Text[13]->setText(b.data.isEmpty() ? QString() : qs(b.data.toText()));
    Text[14]->setText(b.dataP.isEmpty() ? QString() : qs(b.dataP.toText()));
    Text[15]->setText(reliefText(b.cl22v));
    Text[16]->setText(reliefText(b.cl22g));
    layoutByDate();
}

// Takes over all the boxes or none: the first one that cannot be read returns false before the
// core is touched. Boxes in a hidden group are read too, so their values are kept while the other
// group is on screen.
bool FrmSlBel07::collect()
{
    // Into a copy: a refused box leaves the stored inputs as they were.
    report::CertificateInputs b = m_core->boxes;
    const auto amount = [this](int box, std::optional<double>& out) {
        const int decimals = box == 10 && !m_core->text10IsAmount() ? 0 : 2;
        return (out = frame::ui::readAmount(*Text[box], decimals, *m_prompter)).has_value();
    };
    std::optional<double> income[3], pkb, zzo, cl20, deca, dar50, neobG, cl22v, cl22g;
    std::optional<Date> data, dataP;
    for (int r = 0; r < 3; ++r)
        if (!amount(2 + 2 * r, income[r]))
            return false;
    if (!amount(7, pkb) || !amount(8, zzo) || !amount(9, cl20) || !amount(10, deca) || !amount(11, dar50) ||
        !amount(12, neobG) || !(data = frame::ui::readDate(*Text[13], *m_prompter)) ||
        !(dataP = frame::ui::readDate(*Text[14], *m_prompter)) || !amount(15, cl22v) || !amount(16, cl22g))
        return false;
    // Each optional holds a value from here on, since a missing one has already returned.
    for (int r = 0; r < 3; ++r) {
        b.employer[r] = Text[1 + 2 * r]->text().trimmed().toStdString();
        b.income[r] = *income[r];
    }
    b.pkb = *pkb;
    b.zzo = *zzo;
    b.cl20 = *cl20;
    b.deca = *deca;
    b.dar50 = *dar50;
    b.neobG = *neobG;
    b.data = *data;
    b.dataP = *dataP;
    b.cl22v = *cl22v;
    b.cl22g = *cl22g;
    m_core->boxes = b;
    m_core->telk = Check1->isChecked();
    return true;
}

// The employers group and the relief group exclude each other, and the core decides which is
// shown. The dialog is then resized to fit the one left visible.
void FrmSlBel07::layoutByDate()
{
    const bool after2014 = m_core->reliefsShown();
    employers->setVisible(!after2014);
    reliefs->setVisible(after2014);
    adjustSize();
}

// Always returns false, so a caller can return the refusal directly. Focus is set from a zero
// timer because the box is often still losing it when this runs; an immediate setFocus() could be
// undone by the move in progress. The timer is tied to the box and does not fire once that is
// gone.
bool FrmSlBel07::refuse(QLineEdit* box, std::string_view text)
{
    m_prompter->message(text, frame::Icon::Stop, TitleCl22);
    QTimer::singleShot(0, box, [box] { box->setFocus(); });
    return false;
}

// Writes the date straight to the core without collect(), since the choice of group has to follow
// it at once. The other boxes wait for collect(), and an unreadable date leaves core and layout as
// they were.
bool FrmSlBel07::leaveText13()
{
    const std::optional<Date> d = frame::ui::readDate(*Text[13], *m_prompter);
    if (!d)
        return false;
    m_core->boxes.data = *d;
    layoutByDate();
    return true;
}

// Checks without storing: the value reaches the core through collect(). checkCl22v() gives a text
// only when it refuses the amount for the tax year.
bool FrmSlBel07::leaveText15()
{
    const std::optional<double> v = frame::ui::readAmount(*Text[15], 2, *m_prompter);
    if (!v)
        return false;
    if (const auto e = checkCl22v(*v, m_core->taxYear()))
        return refuse(Text[15], *e);
    return true;
}

bool FrmSlBel07::leaveText16()
{
    const std::optional<double> v = frame::ui::readAmount(*Text[16], 2, *m_prompter);
    if (!v)
        return false;
    if (const auto e = checkCl22g(*v, m_core->taxYear()))
        return refuse(Text[16], *e);
    return true;
}

// --- Registration ---------------------------------------------------------------

void registerCertificateInputs(QWidget* parent, std::function<int()> toolbarHeight)
{
    // The registry outlives any one window: once the window that registered is gone, the dialogs open unowned
    // and its toolbar is not asked for.
    const QPointer<QWidget> owner(parent);
    report::registerCertificateDialogs(
        [owner, toolbarHeight](frame::ZFormc& z, int year, const data::Cursor& wzFish) {
            FrmSlBelVid d(z.prompter(), year, owner);
            // The references captured here stay valid because the function is kept in d and runs
            // only inside d.exec() below, while this call is still active. The core is built anew
            // at each press and declared before deca, which keeps a pointer to it.
            d.childRelief = [&z, year, &wzFish, &d, owner, toolbarHeight] {
                const CertificatePerson person = certificatePerson(wzFish);
                ChildRelief core(z.firmFolder, person, year);
                FrmDeca deca(core, year, frame::templateFolderOf(z), z.prompter(), &d);
                deca.makeDocument = [&z, &wzFish, person](const DeclarationForm& form,
                                                          const std::vector<ListedChild>& children) {
                    DeclarationFirm firm;
                    // Without the program's settings object the firm's fields stay at their
                    // defaults and the document is still made.
                    if (const frame::ZPbl* o = z.oOb.get())
                        firm = {o->FirmNm, o->Bulstat, o->Schety, o->VidCh};
                    makeDeclarationDocument(z.firmFolder, frame::templateFolderOf(z), z.prompter(), z.shell(),
                                            Date::today(), firm, certificateDeclarant(z.firmFolder, wzFish, person),
                                            form, children);
                };
                // The toolbar height is asked for only while the owner exists and a function was
                // given; otherwise placeOn() gets 0.
                deca.placeOn(owner ? owner->window() : nullptr, owner && toolbarHeight ? toolbarHeight() : 0);
                deca.exec();
            };
            d.exec();
            return d.kind();
        },
        [owner](frame::ZFormc& z, int year, const data::Cursor& wzFish) -> std::optional<report::CertificateInputs> {
            const frame::ZPbl* o = z.oOb.get();
            const double telk = o ? o->Telk : 0;
            const double band = o && !o->DodG.empty() ? o->DodG.front().upper : 0;
            SlBel07 core(z.firmFolder, year, certificatePerson(wzFish), telk, band, Date::today());
            // If open() throws, the message is shown and no dialog appears. The caller gets
            // nullopt, the same answer as when the user cancels.
            try {
                core.open();
            } catch (const std::exception& e) {
                z.prompter().message(e.what(), frame::Icon::Stop);
                return std::nullopt;
            }
            FrmSlBel07 d(core, z.prompter(), owner);
            d.exec();
            if (!d.lRet)
                return std::nullopt;
            return d.result;
        });
}

} // namespace kb::annual::ui

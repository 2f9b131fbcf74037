/*
 * Edits one person's notice, prints it, and writes the collected notices to files together with
 * the data of the person who delivers them. build() makes the widgets and load() fills them from
 * m_u; user changes then pass through edited(), which allows saving and blocks printing until the
 * notice is stored. save(), remove() and writeFiles() hand the data to m_u and reset the buttons
 * afterwards. Dates live in m_srok, m_dpsp and m_bearerDate, and the boxes only show them, so the
 * typed text must be taken over before a notice or bearer is built. Most button actions go through
 * run().
 */
#include "personnel/ui/frm_u62.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "frame/prompter.h"
#include "frame/ui/help_button.h"
#include "frame/ui/ui_action.h"
#include "frame/ui/typed_box.h"
#include "frame/ui/typed_fields.h"
#include "platform/typed_input.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "personnel/ui/command_row.h"
#include "platform/text.h"

namespace kb::personnel::ui {

namespace {

// Passes the length explicitly, so the view need not end in a null character.
QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Shows the text and keeps the code as item data, which load() searches with findData() and
// notice() reads back. It appends, so a list filled again must be cleared first.
void fill(QComboBox* combo, const std::vector<CodeItem>& items)
{
    for (const CodeItem& c : items)
        combo->addItem(u(c.text), u(c.code));
}

// An empty date gives an empty box, which lets the placeholder show.
QString dateText(const Date& d)
{
    return d.isEmpty() ? QString() : u(d.toText());
}

// Ten characters are exactly the length of dd.mm.yyyy.
QLineEdit* dateBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    box->setMaxLength(10);
    return box;
}

} // namespace

// build() must come first, because load() writes into the widgets it creates.
frmU62::frmU62(frame::ZFormc& z, Preview preview, QWidget* parent)
    : QDialog(parent), m_z(z), m_preview(std::move(preview)), m_u(z)
{
    setWindowTitle(u(U62Caption));
    build();
    load();
}

void frmU62::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* person = new QHBoxLayout;
    lblEgn = new QLabel(this);
    lblEgn->setObjectName("lblEgn");
    lblName = new QLabel(this);
    lblName->setObjectName("lblName");
    person->addWidget(lblEgn);
    person->addWidget(lblName, 1);
    layout->addLayout(person);

    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    // Adds one caption and widget as a grid row and moves `row` on. The label is handed out only
    // where the caller has to hide it later, as with lblOPrek.
    auto place = [&](const char* caption, QWidget* w, QLabel** label = nullptr) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        if (label)
            *label = l;
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row++, 1, 1, 2);
    };
    cmbKKor = new QComboBox(this);
    fill(cmbKKor, correctionCodes());
    place("Код корекция:", cmbKKor);
    cmbTDoc = new QComboBox(this);
    fill(cmbTDoc, documentTypes());
    place("Тип на документа:", cmbTDoc);
    cmbODog = new QComboBox(this);
    // The list of bases depends on the current year; without an oOb object the year is passed as
    // 0.
    fill(cmbODog, contractBases(m_z.oOb ? m_z.oOb->CurGod : 0));
    place("Основание на документа:", cmbODog);
    cmbOPrek = new QComboBox(this);
    fill(cmbOPrek, terminationBases());
    place("Основание за прекратяване:", cmbOPrek, &lblOPrek);
    txtSrok = dateBox(this);
    place("Срок на договора:", txtSrok);
    txtDpSp = dateBox(this);
    place("Дата доп.спор.", txtDpSp);
    chkChDlg = new QCheckBox(this);
    place("Промяна на длъжността:", chkChDlg);
    cmbCode = new QComboBox(this);
    cmbCode->setMinimumContentsLength(40);
    cmbCode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    txtZap = new QLineEdit(this);
    auto* zap = new QDoubleValidator(0, 9999999.99, 2, txtZap);
    zap->setNotation(QDoubleValidator::StandardNotation);
    // The C locale fixes the decimal point as a dot, matching QString::number() in load(): a
    // salary shows as 1234.50 whatever the system language.
    zap->setLocale(QLocale::c());
    txtZap->setValidator(zap);
    txtZap->setMaximumWidth(110);
    lblCode = new QLabel(this);
    grid->addWidget(lblCode, row, 0);
    grid->addWidget(txtZap, row, 1);
    grid->addWidget(cmbCode, row++, 2);

    const auto commands = commandRow(*this, *layout, {"Запис", "Изтриване", "Печат Уведомление", "Край", "Справка"});
    btnSave = commands[0];
    btnDelete = commands[1];
    btnPrint = commands[2];
    btnEnd = commands[3];
    btnPersonList = commands[4];
    btnPersonList->setToolTip(QStringLiteral("за пуснати уведомления на лицето"));

    auto* bearerBox = new QGroupBox(QStringLiteral("Данни за приносителя"), this);
    auto* b = new QGridLayout(bearerBox);
    cmbBEgn = new QComboBox(bearerBox);
    // The list must be editable before lineEdit() is used, since a fixed list has no line edit and
    // returns null.
    cmbBEgn->setEditable(true);
    cmbBEgn->lineEdit()->setMaxLength(10);
    cmbBEgn->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), cmbBEgn));
    txtBIme = new QLineEdit(bearerBox);
    txtBPrz = new QLineEdit(bearerBox);
    txtBFam = new QLineEdit(bearerBox);
    txtBLkN = new QLineEdit(bearerBox);
    txtBLkN->setToolTip(QStringLiteral("Номер на лична карта"));
    txtBLkN->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), txtBLkN));
    txtBLkD = dateBox(bearerBox);
    txtBLkD->setToolTip(QStringLiteral("Дата на лична карта"));
    txtBLkD->setProperty("caption", QStringLiteral("Дата на лична карта"));
    for (QLineEdit* e : {txtBIme, txtBPrz, txtBFam})
        e->setMaxLength(25);
    chkBPDt = new QCheckBox(QStringLiteral("Печат на дата в писмото"), bearerBox);
    int r = 0;
    for (auto [caption, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
             {"ЕГН:", cmbBEgn}, {"Име:", txtBIme}, {"Презиме:", txtBPrz}, {"Фамилия:", txtBFam}}) {
        // Places two pairs per row. For r = 3 the row is 3 / 2 = 1, the label goes to column 2 and
        // the field to column 3.
        b->addWidget(new QLabel(QString::fromUtf8(caption), bearerBox), r / 2, (r % 2) * 2);
        b->addWidget(w, r / 2, (r % 2) * 2 + 1);
        ++r;
    }
    b->addWidget(new QLabel(QStringLiteral("ЛК:"), bearerBox), 2, 0);
    b->addWidget(txtBLkN, 2, 1);
    b->addWidget(new QLabel(QStringLiteral("от:"), bearerBox), 2, 2);
    b->addWidget(txtBLkD, 2, 3);
    b->addWidget(chkBPDt, 3, 0, 1, 4);
    layout->addWidget(bearerBox);

    const auto firm = commandRow(*this, *layout, {"Запис", "Справка", "Текстови файлове", "?"});
    btnBearerSave = firm[0];
    btnPendingList = firm[1];
    btnFiles = firm[2];
    btnHelp = firm[3];
    frame::ui::setHelpButton(*this, *btnHelp, U62HelpNumber);

    // One handler serves all five lists. m_loading keeps load() from counting as a user's change;
    // a new document type also resets its dependent fields before edited() runs.
    for (QComboBox* c : {cmbKKor, cmbTDoc, cmbODog, cmbCode, cmbOPrek})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            if (m_loading)
                return;
            if (c == cmbTDoc)
                typeChosen();
            if (c == cmbODog)
                pendingButtons();
            edited();
        });
    connect(chkChDlg, &QCheckBox::toggled, this, [this] {
        if (m_loading)
            return;
        showCodeList();
        edited();
    });
    // textEdited comes only from typing, not from setText(), so no m_loading check is needed.
    connect(txtZap, &QLineEdit::textEdited, this, [this] { edited(); });
    // Leaving the box without a new accepted date is no edit, so printing stays allowed.
    connect(txtSrok, &QLineEdit::editingFinished, this, [this] {
        if (dateLeft(txtSrok, m_srok))
            edited();
    });
    connect(txtDpSp, &QLineEdit::editingFinished, this, [this] {
        if (dateLeft(txtDpSp, m_dpsp))
            edited();
    });
    // activated is sent only for a choice by the user, so filling the list in load() does not
    // overwrite the bearer's fields.
    connect(cmbBEgn, &QComboBox::activated, this, [this](int i) { bearerChosen(i); });

    connect(btnSave, &QPushButton::clicked, this, [this] { run([this] { save(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { run([this] { remove(); }); });
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        run([this] {
            if (m_hasPending)
                print(m_u.noticePrint());
        });
    });
    connect(btnEnd, &QPushButton::clicked, this, [this] {
        cmbCode->clear();
        accept();
    });
    connect(btnPersonList, &QPushButton::clicked, this, [this] { run([this] { print(m_u.personNotices()); }); });
    connect(btnBearerSave, &QPushButton::clicked, this, [this] { run([this] {
        if (const auto b = bearer())
            m_u.saveBearer(*b);
    }); });
    connect(btnPendingList, &QPushButton::clicked, this, [this] { run([this] { print(m_u.pendingList()); }); });
    connect(btnFiles, &QPushButton::clicked, this, [this] { run([this] { writeFiles(); }); });
}

// Runs its own event loop that ends with finished(). QDialog::exec() would return as soon as the
// dialog is hidden, and print() hides it during the preview.
int frmU62::runModal()
{
    setModal(true);
    show();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return result();
}

// Common wrapper that passes an action to uiAction() together with the prompter.
template <class F>
void frmU62::run(F&& f)
{
    frame::ui::uiAction(m_z.prompter(), std::forward<F>(f));
}

// Fills the widgets from the opened notice. m_loading stays set throughout, because otherwise each
// programmatic change would reach edited() and typeChosen() and could replace the loaded dates.
void frmU62::load()
{
    m_loading = true;
    run([this] {
        m_open = m_u.open();
        m_hasPending = m_open.hasPending;
        const Notice62& n = m_open.notice;
        lblEgn->setText(u(m_open.egn));
        lblName->setText(u(m_open.fullName));
        // findData() gives -1 for an unknown code; max() turns that into 0, so the first entry is
        // shown instead of none.
        cmbKKor->setCurrentIndex(std::max(0, cmbKKor->findData(u(n.KKor))));
        cmbTDoc->setCurrentIndex(std::max(0, cmbTDoc->findData(u(n.TDoc))));
        // The number is padded to two characters to match the codes in the list; notice() trims
        // and converts it back.
        cmbODog->setCurrentIndex(std::max(0, cmbODog->findData(u(text::padLeft(std::to_string(n.ODog), 2)))));
        m_srok = n.Srok;
        m_dpsp = n.DataDpSp;
        txtSrok->setText(dateText(m_srok));
        txtDpSp->setText(dateText(m_dpsp));
        chkChDlg->setChecked(n.Ch_Dlg);
        chkChDlg->setEnabled(n.TDoc == "2");
        // Here no selection is a valid state, so an empty or unknown code leaves the list at -1.
        cmbOPrek->setCurrentIndex(n.OPrek.empty() ? -1 : cmbOPrek->findData(u(n.OPrek)));
        showTerminationBasis();
        lblCode->setText(u(m_open.codeCaption));
        cmbCode->clear();
        fill(cmbCode, m_open.activityEra ? m_u.activities() : m_u.positions());
        // Only the visible text gets the code in front; the item data remains the bare code for
        // findData() and notice().
        for (int i = 0; i < cmbCode->count(); ++i)
            cmbCode->setItemText(i, cmbCode->itemData(i).toString() + " " + cmbCode->itemText(i));
        cmbCode->setCurrentIndex(m_open.code.empty() ? -1 : cmbCode->findData(u(m_open.code)));
        txtZap->setText(m_open.activityEra ? QString() : QString::number(m_open.salary, 'f', 2));
        showCodeList();

        // The list entries and m_persons share one order, which is how bearerChosen() finds the
        // person from the index.
        m_persons = m_u.persons();
        for (const Bearer62& p : m_persons)
            cmbBEgn->addItem(u(p.egn + "  " + p.ime + "  " + p.prz + "  " + p.fam), u(p.egn));
        const Bearer62 b = m_u.loadBearer();
        // Adding the first item makes it current, so the selection is dropped before the stored
        // bearer's number goes into the edit field.
        cmbBEgn->setCurrentIndex(-1);
        cmbBEgn->setEditText(u(std::string(text::trim(b.egn))));
        txtBIme->setText(u(std::string(text::trim(b.ime))));
        txtBPrz->setText(u(std::string(text::trim(b.prz))));
        txtBFam->setText(u(std::string(text::trim(b.fam))));
        txtBLkN->setText(u(std::string(text::trim(b.lkN))));
        m_bearerDate = b.lkD;
        txtBLkD->setText(dateText(b.lkD));
        chkBPDt->setChecked(b.printDate);

        btnSave->setEnabled(true);
        btnDelete->setEnabled(m_hasPending);
        btnPrint->setEnabled(m_hasPending);
        btnPersonList->setEnabled(m_open.personNoticesEnabled);
        pendingButtons();
    });
    m_loading = false;
}

// Both buttons work on all waiting notices, not just the one shown, so this has to run after every
// step that may change their number.
void frmU62::pendingButtons()
{
    const bool any = m_u.anyPending();
    btnPendingList->setEnabled(any);
    btnFiles->setEnabled(any);
}

// Printing takes the notice from m_u and not from the widgets, so after a change it stays off
// until save() succeeds.
void frmU62::edited()
{
    btnSave->setEnabled(true);
    btnPrint->setEnabled(false);
}

// Adjusts the fields that depend on the document type. Type 2 keeps a date already there or
// proposes today's; any other type clears the date and the change of position.
void frmU62::typeChosen()
{
    const bool agreement = cmbTDoc->currentData().toString() == QStringLiteral("2");
    if (agreement && m_dpsp.isEmpty())
        m_dpsp = m_z.oOb ? m_z.oOb->now().date : Date::today();
    else if (!agreement)
        m_dpsp = Date();
    txtDpSp->setText(dateText(m_dpsp));
    if (!agreement)
        chkChDlg->setChecked(false);
    chkChDlg->setEnabled(agreement);
    // Called directly because setChecked() sends no signal when the tick does not change.
    showCodeList();
    showTerminationBasis();
}

// Visibility is fixed by the opened notice, while the enabled state follows the chosen type and
// needs type 3.
void frmU62::showTerminationBasis()
{
    const bool shown = m_open.terminationBasis;
    lblOPrek->setVisible(shown);
    cmbOPrek->setVisible(shown);
    cmbOPrek->setEnabled(shown && cmbTDoc->currentData().toString() == QStringLiteral("3"));
}

// In the activity era the list is visible whatever chkChDlg says and the amount is hidden.
// Otherwise the tick shows or hides the code list, its label and the amount together.
void frmU62::showCodeList()
{
    if (m_open.activityEra) {
        // The activity list of the years before 2009.
        for (QWidget* w : std::initializer_list<QWidget*>{lblCode, cmbCode})
            w->setVisible(true);
        txtZap->setVisible(false);
        cmbCode->setEnabled(m_open.codeListEnabled);
        return;
    }
    const bool on = chkChDlg->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblCode, cmbCode, txtZap}) {
        w->setVisible(on);
        w->setEnabled(on);
    }
}

// Takes a date box into `value` and returns true only if the date really changed. A refused text
// or date restores the previous value in the box and leaves `value` alone, so the box and the
// member agree on every path.
bool frmU62::dateLeft(QLineEdit* box, Date& value)
{
    const auto parsed = frame::ui::typedDate(*box, frame::ui::captionOf(*box), m_z.prompter());
    if (!parsed) {
        box->setText(dateText(value));
        return false;
    }
    const Date d = *parsed;
    if (!m_u.dateAccepted(d)) {
        box->setText(dateText(value));
        box->setFocus();
        return false;
    }
    const bool changed = d != value;
    value = d;
    box->setText(dateText(value));
    return changed;
}

// Collects the notice from the widgets, with the dates from m_srok and m_dpsp; a date still being
// typed is missing unless dateLeft() has run.
Notice62 frmU62::notice() const
{
    Notice62 n;
    n.KKor = cmbKKor->currentData().toString().toStdString();
    n.TDoc = cmbTDoc->currentData().toString().toStdString();
    n.ODog = cmbODog->currentData().toString().trimmed().toInt();
    n.Srok = m_srok;
    n.DataDpSp = m_dpsp;
    n.Ch_Dlg = chkChDlg->isChecked();
    // A termination basis left selected from an earlier type 3 is not carried into another type.
    if (n.TDoc == "3" && cmbOPrek->currentIndex() >= 0)
        n.OPrek = cmbOPrek->currentData().toString().toStdString();
    // The same list serves two fields: the code goes to `activity` in the activity era, and
    // otherwise to NewDlg, but only with the change of position ticked.
    const std::string code = cmbCode->currentIndex() < 0 ? std::string() : cmbCode->currentData().toString().toStdString();
    if (m_open.activityEra)
        n.activity = code;
    else if (n.Ch_Dlg) {
        n.NewDlg = code;
        n.NewZap = typed::parseAmount(txtZap->text().toStdString(), 2).value_or(0.0); // the validator took digits only
    }
    return n;
}

// Returns nothing when the card date is refused, and callers must then stop without saving or
// writing.
std::optional<Bearer62> frmU62::bearer()
{
    if (!frame::ui::takeDate(*txtBLkD, m_bearerDate, m_z.prompter()))
        return std::nullopt;
    Bearer62 b;
    // List entries begin with the number followed by two spaces and the names, so the cut at ten
    // characters keeps just a ten-digit number.
    b.egn = cmbBEgn->currentText().trimmed().left(10).toStdString();
    b.ime = txtBIme->text().toStdString();
    b.prz = txtBPrz->text().toStdString();
    b.fam = txtBFam->text().toStdString();
    b.lkN = txtBLkN->text().toStdString();
    b.lkD = m_bearerDate;
    b.printDate = chkBPDt->isChecked();
    return b;
}

// The list is editable and may hold an entry that has no person in m_persons, so the index is
// checked at both ends.
void frmU62::bearerChosen(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_persons.size())
        return;
    const Bearer62& p = m_persons[static_cast<std::size_t>(index)];
    // Replaces the entry's long text, with its names, by the number alone.
    cmbBEgn->setEditText(u(p.egn));
    txtBIme->setText(u(p.ime));
    txtBPrz->setText(u(p.prz));
    txtBFam->setText(u(p.fam));
    txtBLkN->setText(u(p.lkN));
    m_bearerDate = p.lkD;
    txtBLkD->setText(dateText(p.lkD));
}

// When m_u.save() returns false the buttons stay as they were, so the user can try again. After
// success saving is off until the next edit, and deleting and printing are on.
void frmU62::save()
{
    // A date box with the focus hands over its text first.
    dateLeft(txtSrok, m_srok);
    dateLeft(txtDpSp, m_dpsp);
    if (!m_u.save(notice()))
        return;
    m_hasPending = true;
    btnSave->setEnabled(false);
    btnDelete->setEnabled(true);
    btnPrint->setEnabled(true);
    pendingButtons();
}

// The widgets keep their contents after a removal, and saving is enabled so that the same notice
// can be stored again.
void frmU62::remove()
{
    if (!m_u.remove())
        return;
    m_hasPending = false;
    btnSave->setEnabled(true);
    btnDelete->setEnabled(false);
    btnPrint->setEnabled(false);
    pendingButtons();
}

// Does nothing without a document or a preview function, so callers can pass on an empty result
// directly.
void frmU62::print(const std::optional<Print62>& p)
{
    if (!p || !m_preview)
        return;
    hide();
    // The destructor shows the dialog again on every way out, also when the preview throws;
    // otherwise runModal() would keep waiting on a hidden window.
    struct ShowAgain {
        QWidget* w;
        ~ShowAgain() { w->show(); }
    } again{this};
    m_preview(*p);
}

// The bearer is checked before anything is written, because both the file and the letter need it.
// The letter is printed only if the file was written, and the buttons are refreshed either way.
void frmU62::writeFiles()
{
    const std::optional<Bearer62> b = bearer();
    if (!b)
        return;
    const File62 f = m_u.writeFile(*b);
    pendingButtons();
    if (f.written)
        print(m_u.letter(f, *b));
}

} // namespace kb::personnel::ui

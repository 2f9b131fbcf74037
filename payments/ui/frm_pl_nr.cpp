/*
 * Builds the modal dialog that takes the presets of a payment order run and gives the choices back
 * as plain values, and hooks that run into the month operations. The registered operation hands
 * runBudgetOrders a callback; each call of it builds a dialog, runs it to its end and returns
 * choice(). The combo boxes are filled in the order of the preset rows, so the row index is what
 * ties an entry to its account. With budgetEra set, the two tax boxes stay empty and disabled and
 * their indexes come back as -1.
 */
#include "payments/ui/frm_pl_nr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "frame/prompter.h"
#include "frame/ui/help_button.h"
#include "frame/zformc.h"
#include "monthcycle/month_ops.h"
#include "payments/budget_orders.h"

namespace kb::payments::ui {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QDate toQDate(const Date& d) { return d.isEmpty() ? QDate() : QDate(d.year(), int(d.month()), int(d.day())); }

Date fromQDate(const QDate& d)
{
    if (!d.isValid())
        return {};
    // A day that fromYmd refuses becomes the empty Date, the same result as an invalid QDate.
    return Date::fromYmd(d.year(), unsigned(d.month()), unsigned(d.day())).value_or(Date());
}

void fillRecipients(QComboBox* c, const std::vector<PeerRecipient>& rows)
{
    // One item per row, with no sorting or skipping: choice() returns the item index as the row
    // index.
    for (const PeerRecipient& r : rows)
        c->addItem(q(r.Smetka + "  " + r.Par_Noi + "  " + r.Ime_Banka + "  " + r.Ime_Firma));
}

} // namespace

FrmPlNr::FrmPlNr(const PlNrPresets& p, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Платежни нареждания"));
    // CustomizeWindowHint with the title alone leaves out the close button. Escape still rejects
    // the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* grid = new QGridLayout(this);
    label = new QLabel(q(p.label), this);
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, 2);

    cmbBanki = new QComboBox(this);
    cmbBanki->setToolTip(QStringLiteral("Избира се сметката на фирмата от която ще се плащат ДОД и Осигуровки"));
    for (const PeerAccount& a : p.banki)
        cmbBanki->addItem(q(a.Smetka + "  " + a.Banka + "  " + a.Ime_Banka));
    cmbDT = new QComboBox(this);
    cmbDT->setToolTip(QStringLiteral("Избира се сметката  по която се превежда ДОД от трудови правоотношения"));
    cmbDG = new QComboBox(this);
    cmbDG->setToolTip(QStringLiteral("Избира се сметката  по която се превежда ДОД по изплатени граждански договори"));
    if (!p.budgetEra) {
        fillRecipients(cmbDT, p.taxRows);
        fillRecipients(cmbDG, p.civilRows);
    }
    // A combo box selects its first item by itself when it is filled, so the preset row has to be
    // set afterwards; -1 leaves nothing selected.
    cmbBanki->setCurrentIndex(p.payerRow);
    cmbDT->setCurrentIndex(p.budgetEra ? -1 : p.taxRow);
    cmbDG->setCurrentIndex(p.budgetEra ? -1 : p.civilRow);
    cmbDT->setEnabled(!p.budgetEra);
    cmbDG->setEnabled(!p.budgetEra);

    grid->addWidget(new QLabel(QStringLiteral("Сметка:"), this), 1, 0);
    grid->addWidget(cmbBanki, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("С-ка ДОД Т.Д.:"), this), 2, 0);
    grid->addWidget(cmbDT, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("С-ка ДОД Г.Д.:"), this), 3, 0);
    grid->addWidget(cmbDG, 3, 1);

    dtDate = new QDateEdit(this);
    dtDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // QDateEdit ignores an invalid date, so an empty preset is replaced by the current day first.
    dtDate->setDate(toQDate(p.today.isEmpty() ? Date::today() : p.today));
    grid->addWidget(new QLabel(QStringLiteral("Дата платежно"), this), 4, 0);
    grid->addWidget(dtDate, 4, 1, Qt::AlignLeft);

    txtFolder = new QLineEdit(q(p.folder), this);
    txtFolder->setToolTip(
        QStringLiteral("Въвежда се мястото, където да се експортира файла с платежните нареждания"));
    grid->addWidget(new QLabel(QStringLiteral("Папка:"), this), 5, 0);
    grid->addWidget(txtFolder, 5, 1);

    chkDeposit = new QCheckBox(QStringLiteral("Вносна бележка"), this);
    chkTexts = new QCheckBox(QStringLiteral("Текстовете на вид плащане от платежните"), this);
    chkCivil = new QCheckBox(QStringLiteral("Включване на ДОД по граждански договори"), this);
    chkPeriod = new QCheckBox(QStringLiteral("Включване на период "), this);
    chkTexts->setChecked(p.reasonTexts);
    chkTexts->setEnabled(!p.budgetEra);
    chkCivil->setChecked(p.civil);
    chkCivil->setVisible(p.budgetEra);
    chkPeriod->setChecked(p.period);
    // The check boxes take rows 6 to 9, the hidden one included, which leaves r at 10 for the
    // buttons.
    int r = 6;
    for (QCheckBox* c : {chkDeposit, chkTexts, chkCivil, chkPeriod})
        grid->addWidget(c, r++, 0, 1, 2);

    auto* buttons = new QHBoxLayout();
    btnHelp = frame::ui::helpButton(*this, PlNrHelpNumber);
    btnEnd = new QPushButton(QStringLiteral("Край"), this);
    btnEnd->setEnabled(p.finishEnabled);
    btnCancel = new QPushButton(QStringLiteral("Отказ"), this);
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnEnd);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, r, 0, 1, 2);

    // Connected after the presets are set, so only a later change of row enables the button and
    // p.finishEnabled decides its first state. An index of -1 enables nothing.
    for (QComboBox* c : {cmbBanki, cmbDT, cmbDG})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            if (c->currentIndex() >= 0)
                btnEnd->setEnabled(true);
        });
    connect(btnEnd, &QPushButton::clicked, this, [this] {
        // Set before accept(), so that choice() can tell a finished dialog from a cancelled one;
        // every other way out leaves it false.
        m_ret = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

PlNrChoice FrmPlNr::choice() const
{
    PlNrChoice c;
    c.lRet = m_ret;
    // The boxes are read as they stand even after a cancel, so the caller has to look at lRet
    // first.
    c.payerRow = cmbBanki->currentIndex();
    c.taxRow = cmbDT->currentIndex();
    c.civilRow = cmbDG->currentIndex();
    c.date = fromQDate(dtDate->date());
    c.folder = txtFolder->text().toStdString();
    c.deposit = chkDeposit->isChecked();
    c.reasonTexts = chkTexts->isChecked();
    c.civil = chkCivil->isChecked();
    c.period = chkPeriod->isChecked();
    return c;
}

void registerPayOrderOps(QWidget* parent)
{
    // The operation keeps the raw pointer, so the parent must live as long as the operation can be
    // run.
    monthcycle::registerMonthOp(monthcycle::MonthOp::PaymentOrders, [parent](frame::ZFormc& z, std::string_view) {
        monthcycle::MonthOpResult out;
        const auto dialog = [parent](const PlNrPresets& p) {
            FrmPlNr dlg(p, parent);
            // Lower right corner of the parent: with its right edge at 1279 and a hint width of
            // 400, x is 1279 - 400 - 10 = 869.
            if (parent)
                dlg.move(parent->geometry().right() - dlg.sizeHint().width() - 10,
                         parent->geometry().bottom() - dlg.sizeHint().height() - 40);
            dlg.exec();
            return dlg.choice();
        };
        out.done = runBudgetOrders(z, dialog).written;
        return out;
    });
}

} // namespace kb::payments::ui

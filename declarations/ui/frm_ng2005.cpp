/*
 * Asks for a payment date and kind, offers correction, erasure or person-by-person choice, and
 * hands the answers back through getters. The constructor builds the widgets, then runs initList()
 * and initDialog(), which decide from the year, the settings and the stored data what is shown,
 * ticked or locked. When both are run again the list goes first, since initDialog() selects one of
 * its entries. finish() checks the two boxes, stores the inputs and accepts; a refused input
 * leaves the dialog open with lRet false.
 */
#include "declarations/ui/frm_ng2005.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>

#include <cstdio>

#include "data/table_access.h"
#include "frame/agency_layouts.h"
#include "frame/prompter.h"
#include "frame/ui/help_button.h"
#include "frame/ui/typed_fields.h"
#include "frame/ui/tree_nodes.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/typed_input.h"

namespace kb::declarations::ui {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// A file that can't be read counts as empty, so the reads that follow fall back to their defaults
// and the dialog still opens.
SettingsFile readSettings(const std::filesystem::path& p)
{
    try {
        return SettingsFile::read(p);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

FrmNG2005::FrmNG2005(frame::ZFormc& z, bool lDnNatr, bool lDek6, QWidget* parent) : QDialog(parent), m_z(z)
{
    const frame::ZPbl& ob = *z.oOb;
    // Mesec is indexed from 0 and CurMes from 1; a month outside 1..12 leaves the name blank
    // instead of reading past the array.
    const std::string month = ob.CurMes >= 1 && ob.CurMes <= 12 ? ob.Mesec[ob.CurMes - 1] : std::string();
    setWindowTitle(q("Заплати за месец " + month + " " + std::to_string(ob.CurGod)));
    setModal(true);
    m_dateLabel = new QLabel(q("Датата на която са изплатени/начислени заплатите:"), this);
    m_date = new QLineEdit(this);
    m_date->setInputMask("99.99.9999");
    m_kindLabel = new QLabel(q("Вид плащане:"), this);
    m_kind = new QComboBox(this);
    m_art49Label = new QLabel(q("ДОД чл.49:"), this);
    m_art49 = new QLineEdit(this);
    m_art49->setMaxLength(12); // 9 999 999,99
    m_art49->setToolTip(q("Остатък ДОД чл.49 за възстановяване, недостигнал за възстановяване от предходния месец"));
    m_onlyD6 = new QCheckBox(q("Само декларация 6"), this);
    m_individual = new QCheckBox(q("Индивидуален избор на лица за Декларация 1"), this);
    m_correction = new QCheckBox(q("Код корекция за Декларация 1"), this);
    m_erasure = new QCheckBox(q("Код заличаване на  подадени Декларации 1"), this);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->hide();
    auto* ok = new QPushButton(q("Край"), this);
    auto* no = new QPushButton(q("Отказ"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_dateLabel, 0, 0);
    grid->addWidget(m_date, 0, 1);
    grid->addWidget(m_kindLabel, 1, 0);
    grid->addWidget(m_kind, 1, 1);
    grid->addWidget(m_art49Label, 2, 0);
    grid->addWidget(m_art49, 2, 1);
    grid->addWidget(m_onlyD6, 3, 0, 1, 2);
    grid->addWidget(m_individual, 4, 0, 1, 2);
    grid->addWidget(m_correction, 5, 0, 1, 2);
    grid->addWidget(m_erasure, 6, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    btnHelp = frame::ui::helpButton(*this, HelpContextID);
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(no);
    grid->addWidget(m_tree, 7, 0, 1, 2);
    grid->addLayout(buttons, 8, 0, 1, 2);
    frame::ui::keepShownText(*m_date);
    frame::ui::keepShownText(*m_art49);
    connect(ok, &QPushButton::clicked, this, [this] { finish(); });
    connect(no, &QPushButton::clicked, this, [this] { cancel(); });
    // Matters only when the month has a Declaration 1 (DelMes). Otherwise initDialog() sets these
    // boxes itself, and its own setChecked() on this box must not re-enable them.
    connect(m_onlyD6, &QCheckBox::toggled, this, [this](bool on) {
        if (!DelMes)
            return;
        m_correction->setEnabled(!on);
        m_individual->setEnabled(!on);
        m_tree->setEnabled(!on);
    });
    // clicked, not toggled: setIndividual() calls setChecked() on this same box, which emits
    // toggled but not clicked, so the slot doesn't call itself.
    connect(m_individual, &QCheckBox::clicked, this, [this](bool on) { setIndividual(on); });
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ticked(item); });
    // Correction and erasure exclude each other. Unticking the erasure box from code emits no
    // clicked signal, so its questions are not asked here.
    connect(m_correction, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_erasure->setChecked(false);
    });
    connect(m_erasure, &QCheckBox::clicked, this, [this](bool on) { setErasure(on); });
    // Both members must be set before the two calls below: initList() reads ZaGod and initDialog()
    // reads both.
    DnNatr = lDnNatr;
    ZaGod = ob.CurGod;
    initList();
    initDialog(lDek6);
}

// The order of the entries is the stored meaning of the kind: kindPosition() counts them from 1,
// and that number goes to the settings file. The advance entry comes last, so its absence doesn't
// shift the other two.
void FrmNG2005::initList()
{
    m_kind->clear();
    m_kind->addItem(q("Начислено но неизплатено възнаграждение за месеца"));
    m_kind->addItem(q("Изплатено възнаграждение за месеца"));
    if (m_z.oSm && m_z.oSm->SprAvans && ZaGod < 2013)
        m_kind->addItem(q("Изплатен аванс за месеца"));
}

// Either trace is enough: a row of the Employee table for the current year and month, or a
// declaration text file left in the firm folder.
bool FrmNG2005::monthHasDeclaration1() const
{
    const frame::ZPbl& ob = *m_z.oOb;
    if (data::tableExists(m_z.firmFolder, "Employee")) {
        kb::dbf::Table t = data::openTable(m_z.firmFolder, "Employee");
        for (const data::Row& r : data::readRows(t))
            if (frame::numericOf(r.record, "God") == ob.CurGod && frame::numericOf(r.record, "Mes") == ob.CurMes)
                return true;
    }
    // Year and month are zero-padded to six digits, e.g. 2009 and 3 give "200903"; the trailing *
    // in the pattern accepts whatever follows them in the file name.
    char ym[16];
    std::snprintf(ym, sizeof ym, "%04d%02d", ob.CurGod, ob.CurMes);
    const std::string pattern = std::string("NAP\\EMPL") + frame::d1FileSeries(ob.CurGod) + "_" +
                                std::string(text::trim(ob.Bulstat)) + "_" + ym + "*.TXT";
    return !paths::glob(m_z.firmFolder, pattern).empty();
}

// Starts from the remembered inputs, then lets the state of the month override them. The order
// counts: the forced payment kind near the end must come after the remembered one is selected.
void FrmNG2005::initDialog(bool lDek6)
{
    frame::ui::setHelpNumber(*this, *btnHelp, lDek6 ? HelpDek6 : HelpContextID);
    const frame::ZPbl& ob = *m_z.oOb;
    const SettingsFile mem = readSettings(m_z.firmFolder / "IZPL_ZAP.MEM");
    Date d = mem.date("dDatIzpl", Date::today());
    const double art = mem.number("dDatIzplDOD", 0);
    // The earliest payment date stored for the month when the remembered one is older.
    if (!d.isEmpty() && d < ob.BegDat && data::tableExists(m_z.firmFolder, "Zap_Dek6")) {
        kb::dbf::Table t = data::openTable(m_z.firmFolder, "Zap_Dek6");
        std::optional<Date> first;
        for (const data::Row& r : data::readRows(t)) {
            const data::Value& v = r.record["DatPl"];
            // Keeps the smallest date among the month's rows with VidPl above 2. Empty dates are
            // passed over, so a row without a date is not taken for the earliest.
            if (frame::numericOf(r.record, "God") == ob.CurGod && frame::numericOf(r.record, "Mes") == ob.CurMes &&
                frame::numericOf(r.record, "VidPl") > 2 && v.isDate() && !v.asDate().isEmpty() &&
                (!first || v.asDate() < *first))
                first = v.asDate();
        }
        if (first)
            d = *first;
    }
    if (!DnNatr) {
        const int pos = static_cast<int>(readSettings(m_z.firmFolder / "IZPL_ZAPV.MEM").number("nVidPl", 2));
        // The stored position is 1-based and the list 0-based. A position the list doesn't have,
        // such as 3 when the advance entry is absent, falls back to index 1, the salary paid for
        // the month.
        m_kind->setCurrentIndex(pos >= 1 && pos <= m_kind->count() ? pos - 1 : 1);
    }
    // Hiding doesn't empty the boxes: in the annual mode finish() still reads m_art49 and writes
    // the remembered amount back.
    for (QWidget* w : std::initializer_list<QWidget*>{m_art49, m_art49Label, m_kind, m_kindLabel})
        w->setVisible(!DnNatr);
    // A date still before the month is replaced by the month's last day. With BegDat 01.03.2009, a
    // remembered 15.02.2009 and no stored payment, the box shows 31.03.2009.
    m_date->setText(q(!d.isEmpty() && d < ob.BegDat ? ob.EndDat.toText() : d.toText()));
    m_art49->setText(QString::number(art, 'f', 2));
    m_onlyD6->setVisible(lDek6);
    // Start from hidden and disabled, because this method can run again for another state; only
    // the branch for a month with a Declaration 1 brings them back.
    for (QCheckBox* b : {m_individual, m_correction, m_erasure}) {
        b->setEnabled(false);
        b->setVisible(false);
    }
    // Cleared before the boxes are set below, so that ticking m_onlyD6 from code finds the toggled
    // handler inactive.
    DelMes = false;
    if (!DnNatr && ob.CurGod >= 2009) {
        if (m_z.oSm && m_z.oSm->BezAvans) {
            if (monthHasDeclaration1()) {
                DelMes = true;
                m_onlyD6->setVisible(true);
                for (QCheckBox* b : {m_correction, m_erasure}) {
                    b->setVisible(true);
                    b->setEnabled(true);
                }
                m_individual->setVisible(true);
                m_individual->setEnabled(true);
            }
        } else {
            // Without BezAvans, or with no settings object at all, the dialog is tied to
            // Declaration 6: the box is ticked and locked, and the art. 49 amount can't be edited.
            m_onlyD6->setVisible(true);
            m_onlyD6->setChecked(true);
            m_onlyD6->setEnabled(false);
            m_art49->setEnabled(false);
            if (m_z.oSm && m_z.oSm->SprAvans) {
                // The kind is fixed too: the advance entry (index 2) before 2013 when the list has
                // it, otherwise index 0, accrued but unpaid.
                m_kind->setCurrentIndex(ZaGod < 2013 && m_kind->count() > 2 ? 2 : 0);
                m_kind->setEnabled(false);
            }
        }
    }
    adjustSize();
}

// "Край" has read both boxes.
Date FrmNG2005::date() const { return typed::parseDate(m_date->text().toStdString()).value_or(Date()); }
int FrmNG2005::kindPosition() const { return m_kind->currentIndex() + 1; }
double FrmNG2005::art49() const { return typed::parseAmount(m_art49->text().toStdString(), 2).value_or(0); }
bool FrmNG2005::onlyD6() const { return m_onlyD6->isChecked(); }
bool FrmNG2005::correction() const { return m_correction->isChecked(); }
bool FrmNG2005::erasure() const { return m_erasure->isChecked(); }
// Ticking "only Declaration 6" disables this box but leaves its tick, so the tick alone isn't an
// answer. chosen() makes no such check.
bool FrmNG2005::individual() const { return m_individual->isChecked() && m_individual->isEnabled(); }

// Rebuilds the tree from the tables at each ticking, so earlier choices are lost. m_ticking stays
// set throughout, because setting an item's text or check state emits itemChanged, which would run
// ticked() on half-built nodes.
void FrmNG2005::setIndividual(bool on)
{
    m_individual->setChecked(on);
    m_ticking = true;
    m_tree->clear();
    if (on) {
        // The firm's units and the insured employments, as the structure tree shows them.
        std::vector<data::Record> units;
        if (data::tableExists(m_z.firmFolder, "zTree")) {
            kb::dbf::Table t = data::openTable(m_z.firmFolder, "zTree");
            for (data::Row& r : data::readRows(t))
                units.push_back(std::move(r.record));
        }
        // A filtered copy with the fields of wzPerson, holding only the rows where zpTrNoi is
        // true. Without wzPerson it stays empty and the tree shows just the units.
        std::optional<data::Cursor> insured;
        if (m_z.wzPerson) {
            insured.emplace(m_z.wzPerson->name(), m_z.wzPerson->fieldsPtr());
            for (const data::Record& r : *m_z.wzPerson)
                if (frame::logicalOf(r, "zpTrNoi"))
                    insured->append(r);
        }
        frame::ui::TreeNodes nodes;
        nodes.fill(units, insured ? &*insured : nullptr);
        // Adds a node and then its children, depth first; a null parent makes a top-level item.
        // The key is stored under UserRole, where chosen() finds it.
        std::function<void(int, QTreeWidgetItem*)> add = [&](int id, QTreeWidgetItem* parent) {
            const frame::ui::TreeNode& n = nodes.node(id);
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            item->setText(0, q(n.text));
            item->setData(0, Qt::UserRole, q(n.key));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            for (int c : n.children)
                add(c, item);
        };
        for (int r : nodes.roots())
            add(r, nullptr);
        m_tree->expandAll();
        m_tree->setMinimumHeight(240);
        m_tree->show();
        // Grows to 40 pixels less than the parent's height but doesn't shrink: a dialog 420 high
        // becomes 660 over a parent of 700, and stays 420 over one of 400.
        if (parentWidget())
            resize(width(), std::max(height(), parentWidget()->height() - 40));
    } else {
        m_tree->hide();
        adjustSize();
    }
    m_ticking = false;
}

// The changes made here emit itemChanged again, and the flag stops those calls. That is also why a
// tick doesn't travel further: in a unit holding a sub-unit, the sub-unit is ticked but its
// persons are not.
void FrmNG2005::ticked(QTreeWidgetItem* item)
{
    if (m_ticking)
        return;
    // The node's state goes to its direct children, one level down.
    m_ticking = true;
    for (int i = 0; i < item->childCount(); ++i)
        item->child(i)->setCheckState(0, item->checkState(0));
    m_ticking = false;
}

// Collects ticked leaves only. A ticked unit with children adds nothing itself, and a unit without
// any is dropped by isPerson(). The set merges repeated keys.
std::set<std::string> FrmNG2005::chosen() const
{
    std::set<std::string> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        if (item->childCount() == 0 && item->checkState(0) == Qt::Checked) {
            const std::string key = item->data(0, Qt::UserRole).toString().toStdString();
            if (frame::ui::TreeNode{key}.isPerson())
                out.insert(key);
        }
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        walk(m_tree->topLevelItem(i));
    return out;
}

// Sets the box first, so a call from code acts like a click. The second question is asked only
// after a Yes to the first, and both default to No. Two Yes answers clear the correction box;
// anything else takes the erasure tick back.
void FrmNG2005::setErasure(bool on)
{
    m_erasure->setChecked(on);
    if (!on)
        return;
    frame::Prompter& p = m_z.prompter();
    const bool yes =
        p.ask("Код заличаване се подава само за лица осигурени в предриятието на повече от едно основание. Така че ако "
              "не сте сигурни в процедурата по заличаване и ново подаване не ви препоръчваме да го правите. Ще "
              "продължите ли?",
              frame::Answer::No, frame::Icon::Question, frame::TitleStrong) == frame::Answer::Yes &&
        p.ask("Ако вече има маркирани лица, програмата ще им пусне код заличаване. Програмата не може да комбинира "
              "лица с редовни данни, корекция иле заличаване в един текстови файл. Ще продължите ли?",
              frame::Answer::No, frame::Icon::Question, frame::TitleStrong) == frame::Answer::Yes;
    if (yes)
        m_correction->setChecked(false);
    else
        m_erasure->setChecked(false);
}

void FrmNG2005::finish()
{
    const frame::ZPbl& ob = *m_z.oOb;
    // Reset first, so that an earlier successful run can't leave it true when one of the checks
    // below returns.
    lRet = false;
    const std::optional<Date> typed = frame::ui::readDate(*m_date, m_z.prompter());
    if (!typed || !frame::ui::readAmount(*m_art49, 2, m_z.prompter()))
        return;
    const Date d = *typed;
    // Months are compared as year * 12 + month: for March 2009 the limit is 24111, so February
    // (24110) is refused and March or later passes. An empty date skips this check.
    if (!d.isEmpty() && d.year() * 12 + static_cast<int>(d.month()) < ob.CurGod * 12 + ob.CurMes) {
        m_z.prompter().message("Грешно въведени месец или година. Коригирайте ги!", frame::Icon::Stop);
        lRet = false;
        return;
    }
    // An empty date is refused in the annual mode only; the monthly mode stores it as it is.
    if (d.isEmpty() && DnNatr) {
        m_z.prompter().message(
            "Датата на изплащане/начисляване е задължителна при натрупване на сумите за годишно облагане.",
            frame::Icon::Stop);
        lRet = false;
        return;
    }
    lRet = true;
    // The file is read again before writing, so other values it holds are kept.
    SettingsFile mem = readSettings(m_z.firmFolder / "IZPL_ZAP.MEM");
    mem.set("dDatIzpl", Scalar(d));
    mem.set("dDatIzplDOD", Scalar(art49()));
    mem.write(m_z.firmFolder / "IZPL_ZAP.MEM");
    // In the annual mode the kind list is hidden and was not set from the file, so saving its
    // position would overwrite the remembered kind.
    if (!DnNatr) {
        SettingsFile v = readSettings(m_z.firmFolder / "IZPL_ZAPV.MEM");
        v.set("nVidPl", Scalar(double(kindPosition())));
        v.write(m_z.firmFolder / "IZPL_ZAPV.MEM");
    }
    accept();
}

void FrmNG2005::cancel()
{
    lRet = false;
    reject();
}

} // namespace kb::declarations::ui

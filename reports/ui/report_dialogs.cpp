/*
 * Builds the option and criteria dialogs and turns their widgets into answers for the caller. In
 * the payslip options and the accruals picker a core object holds the state: a click changes the
 * core, then `refresh()` redraws the widgets from it. The other dialogs keep their state in the
 * widgets and call rule functions to load, check or store it. An answer counts only if the confirm
 * button set the dialog's flag, and it must be read before the dialog is destroyed. `askPeriod`
 * shows that whole sequence for the period dialog.
 */
#include "reports/ui/report_dialogs.h"
#include "reports/ui/criteria_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/prompter.h"
#include "frame/ui/help_button.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"
#include "reports/payslips.h"
#include "report/ui/qt_text.h"

namespace kb::reports::ui {

using report::qs;

namespace {

// A modal dialog without a window close box.
void frame(QDialog& d, const char* caption)
{
    d.setWindowTitle(qs(caption));
    d.setModal(true);
    // The close button can be taken away only with `CustomizeWindowHint` set. Escape still rejects
    // a dialog without running its cancel handler; the result flags start out false, so there it
    // reads as a cancel.
    d.setWindowFlags((d.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
}

// Creates the confirm button and, if a text is given for it, the cancel button; without one
// `cancel` becomes null. The dialog owns the buttons, but the returned row has no parent until the
// caller adds it to a layout.
QHBoxLayout* okCancel(QDialog& d, QPushButton*& ok, QPushButton*& cancel, const char* okText, const char* cancelText)
{
    auto* h = new QHBoxLayout;
    h->addStretch();
    ok = new QPushButton(qs(okText), &d);
    h->addWidget(ok);
    cancel = nullptr;
    if (cancelText) {
        cancel = new QPushButton(qs(cancelText), &d);
        h->addWidget(cancel);
    }
    return h;
}

} // namespace

// --- repo_fish -----------------------------------------------------------------

RepoFishDialog::RepoFishDialog(const std::filesystem::path& firm, const std::string& layout, frame::Prompter& prompter,
                               FolderChoice chooseFolder, QWidget* parent)
    : QDialog(parent), m_core(firm, layout, prompter), m_choose(std::move(chooseFolder))
{
    frame(*this, "Опции за разпечатка на фишове");
    auto* v = new QVBoxLayout(this);
    // Ties a check box to its entry in the core. The handler keeps a reference to that entry,
    // which is valid because `m_core` lives as long as the dialog.
    auto box = [&](const char* text, FishBox& core) {
        auto* c = new QCheckBox(qs(text), this);
        v->addWidget(c);
        // `clicked` fires for user actions only. `refresh()` calls `setChecked`, so listening to
        // `toggled` instead would run the rules again from inside the redraw.
        connect(c, &QCheckBox::clicked, this, [this, &core](bool on) {
            core.checked = on;
            // The core gets the new tick first and may then adjust other boxes, which is why the
            // whole dialog is redrawn and not just this box.
            m_core.changed(core);
            refresh();
        });
        return c;
    };
    EvrNewPg = box("всеки фиш на отделна страница", m_core.EvrNewPg);
    Envelop = box("разпечатка за сгъване в плик", m_core.Envelop);
    EnvelopL = box("разпечатване на името отляво", m_core.EnvelopL);
    TooCols = box("по два фиша на един ред", m_core.TooCols);
    EvrNewFl = box("всеки фиш в отделен PDF файл", m_core.EvrNewFl);
    auto* folder = new QHBoxLayout;
    folder->addWidget(new QLabel(qs("Папка:"), this));
    PdfPath = new QLabel(this);
    PdfPath->setEnabled(false);
    folder->addWidget(PdfPath, 1);
    NewPath = new QToolButton(this);
    NewPath->setText(QStringLiteral("..."));
    folder->addWidget(NewPath);
    v->addLayout(folder);
    connect(NewPath, &QToolButton::clicked, this, [this] {
        // The folder chooser is optional; without one the button does nothing. An empty answer
        // means cancelled and keeps the folder already set.
        if (!m_choose)
            return;
        const std::string chosen = m_choose(m_core.pdfFolder().string());
        if (!chosen.empty())
            m_core.setPdfPath(chosen);
        refresh();
    });
    DelPdfFl = box("изтриване на старите файлове", m_core.DelPdfFl);
    EvrNewMl = box("директно пращане на eMail", m_core.EvrNewMl);
    EmlInfo = box("Грешен или липсващ eMail адрес", m_core.EmlInfo);
    PrnZveno = box("Разпечатване на структурната единица", m_core.PrnZveno);
    PrnOsgRab = box("Разпечатване осигуровки работодател", m_core.PrnOsgRab);
    v->addLayout(okCancel(*this, btnOk, btnCancel, "Край", "Отказ"));
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // If the core refuses the options, the dialog stays open for the user to correct them.
        if (m_core.confirm())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        m_core.cancel();
        reject();
    });
    // The first redraw brings in the core's initial state. It must come after the last widget is
    // created, because it touches all of them.
    refresh();
}

// Copies state in one direction, from the core to the widgets. A new option needs a row in this
// table, or its box won't follow the rules.
void RepoFishDialog::refresh()
{
    const std::pair<QCheckBox*, FishBox*> boxes[] = {
        {EvrNewPg, &m_core.EvrNewPg}, {Envelop, &m_core.Envelop},   {EnvelopL, &m_core.EnvelopL},
        {TooCols, &m_core.TooCols},   {EvrNewFl, &m_core.EvrNewFl}, {DelPdfFl, &m_core.DelPdfFl},
        {EvrNewMl, &m_core.EvrNewMl}, {EmlInfo, &m_core.EmlInfo},   {PrnZveno, &m_core.PrnZveno},
        {PrnOsgRab, &m_core.PrnOsgRab},
    };
    for (const auto& [w, b] : boxes) {
        w->setChecked(b->checked);
        w->setEnabled(b->enabled);
    }
    NewPath->setEnabled(m_core.NewPath.enabled);
    PdfPath->setText(qs(m_core.PdfPath));
}

// --- frmVedZap -----------------------------------------------------------------

VedZapDialog::VedZapDialog(const std::filesystem::path& firm, QWidget* parent) : QDialog(parent)
{
    frame(*this, "Ограничаване за граждански договори и управители");
    auto* v = new QVBoxLayout(this);
    const VedZapChoice c = readVedZap(firm);
    Check1 = new QCheckBox(qs("Включване на граждански договори"), this);
    Check2 = new QCheckBox(qs("Включване на договори за управление и контрол"), this);
    Check1->setChecked(c.civil);
    Check2->setChecked(c.management);
    v->addWidget(Check1);
    v->addWidget(Check2);
    v->addLayout(okCancel(*this, btnOk, btnCancel, "Край", "Отказ"));
    // `firm` is captured by value: the constructor's parameter is a reference that may no longer
    // be valid when the button is pressed.
    connect(btnOk, &QPushButton::clicked, this, [this, firm] {
        // `cRet` is filled only on confirmation and stays empty after a cancel, so `lRet` has to
        // be checked first.
        cRet = confirmVedZap(firm, {Check1->isChecked(), Check2->isChecked()});
        lRet = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        lRet = false;
        reject();
    });
}

// --- frmPeriod -----------------------------------------------------------------

PeriodDialog::PeriodDialog(const std::filesystem::path& firm, int kind, const std::vector<int>& years,
                           const std::vector<std::string>& months, frame::Prompter& prompter, QWidget* parent,
                           const std::vector<std::string>& variants, const std::vector<Leaver>& leavers)
    : QDialog(parent), m_firm(firm), m_prompter(prompter)
{
    frame(*this, "Ограничете периода за който искате справката");
    auto* grid = new QGridLayout(this);
    // Fills a year or a month box and attaches the number as item data: a year carries itself, a
    // month its position from 1, so the third name carries 3. `choice()` reads these numbers, not
    // the captions.
    auto combo = [&](bool yearBox) {
        auto* c = new QComboBox(this);
        if (yearBox)
            for (const int y : years)
                c->addItem(QString::number(y), y);
        else
            for (std::size_t i = 0; i < months.size(); ++i)
                c->addItem(qs(months[i]), static_cast<int>(i + 1));
        // A combo box selects its first item by itself once it is filled; this leaves it blank
        // until a stored value is found.
        c->setCurrentIndex(-1);
        return c;
    };
    Combo1 = combo(true);
    Combo2 = combo(false);
    Combo3 = combo(true);
    Combo4 = combo(false);
    grid->addWidget(new QLabel(qs("ОТ"), this), 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(Combo2, 0, 2);
    grid->addWidget(new QLabel(qs("ДО"), this), 1, 0);
    grid->addWidget(Combo3, 1, 1);
    grid->addWidget(Combo4, 1, 2);
    auto* leaverLabel = new QLabel(qs("ЕГН за напуснали:"), this);
    Combo5 = new QComboBox(this);
    fillLeavers(Combo5, leavers);
    // Widgets that a kind doesn't use are hidden, not left out, so `choice()` can read every one
    // of them without asking for the kind.
    leaverLabel->setVisible(kind != 10 && kind != 14);
    Combo5->setVisible(kind != 10 && kind != 14);
    grid->addWidget(leaverLabel, 2, 0);
    grid->addWidget(Combo5, 2, 1, 1, 2);
    Check1 = new QCheckBox(qs(kind == 26 ? "Удостоверение" : "Подробна информация по месеци"), this);
    Check1->setVisible(kind != 36);
    grid->addWidget(Check1, 3, 0, 1, 3);
    auto* label = new QLabel(qs("Да послуши пред:"), this);
    Text1 = new QLineEdit(this);
    Text1->setMaxLength(70);
    label->setVisible(kind == 36);
    Text1->setVisible(kind == 36);
    grid->addWidget(label, 4, 0);
    grid->addWidget(Text1, 4, 1, 1, 2);
    auto* variantLabel = new QLabel(qs("Вид документ:"), this);
    Combo6 = new QComboBox(this);
    for (const std::string& v : variants)
        Combo6->addItem(qs(v));
    // With a single variant the box is hidden but still selected, so `variant()` returns it. With
    // none, `variant()` returns an empty string.
    Combo6->setCurrentIndex(variants.empty() ? -1 : 0);
    variantLabel->setVisible(variants.size() > 1);
    Combo6->setVisible(variants.size() > 1);
    grid->addWidget(variantLabel, 5, 0);
    grid->addWidget(Combo6, 5, 1, 1, 2);
    auto* buttons = okCancel(*this, btnOk, btnCancel, "К Р А Й", "О Т К А З");
    btnHelp = frame::ui::helpButton(*this, PeriodHelpNumber);
    buttons->insertWidget(0, btnHelp);
    grid->addLayout(buttons, 6, 0, 1, 3);

    const PeriodChoice c = readPeriod(firm);
    // A stored value missing from the list leaves its box blank, since `findData` then returns -1.
    // With the years 2021 and 2020 on offer, a stored 2019 selects nothing, and `choice()` reports
    // 0 for it.
    auto select = [](QComboBox* box, int value) { box->setCurrentIndex(box->findData(value)); };
    select(Combo1, c.fromYear);
    select(Combo2, c.fromMonth);
    select(Combo3, c.toYear);
    select(Combo4, c.toMonth);
    Check1->setChecked(c.detailed);
    Text1->setText(qs(c.text));

    connect(btnOk, &QPushButton::clicked, this, [this] {
        // A period that is refused keeps the dialog open with the entries as they are; `lRet`
        // turns true only once it is accepted.
        if (confirmPeriod(m_firm, choice(), m_prompter)) {
            lRet = true;
            accept();
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        lRet = false;
        reject();
    });
}

PeriodChoice PeriodDialog::choice() const
{
    auto value = [](const QComboBox* box) { return box->currentIndex() < 0 ? 0 : box->currentData().toInt(); };
    // The values are matched by position, so their order must follow the members of
    // `PeriodChoice`: from year and month, to year and month, the detail flag, the text and the
    // leaver.
    return {value(Combo1),       value(Combo2),
            value(Combo3),       value(Combo4),
            Check1->isChecked(), Text1->text().toStdString(),
            leaverOf(Combo5)};
}

std::string PeriodDialog::variant() const
{
    return Combo6->currentText().toStdString();
}

// --- frmOtp19 ------------------------------------------------------------------

Otp19Dialog::Otp19Dialog(const std::vector<int>& registerYears, int currentYear, QWidget* parent)
    : QDialog(parent), m_years(registerYears), m_current(currentYear)
{
    frame(*this, "Справки за неизползвания годишен платен отпуски");
    auto* v = new QVBoxLayout(this);
    Option1 = new QRadioButton(qs("Неизползвани отпуски към края на годината"), this);
    Option2 = new QRadioButton(qs("Ползвани отпуски за минали години през текущия месец"), this);
    Option3 = new QRadioButton(qs("Неизползвани отпуски към момента за година"), this);
    // Checked before the signals are connected: `fill()` uses `Combo1`, which doesn't exist yet at
    // this point. The call at the end of the constructor does the first fill.
    Option1->setChecked(true);
    for (QRadioButton* r : {Option1, Option2, Option3}) {
        v->addWidget(r);
        // Switching options makes two buttons emit `toggled`, the one going off and the one coming
        // on; reacting to the latter alone fills the years once.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                fill();
        });
    }
    auto* year = new QHBoxLayout;
    year->addWidget(new QLabel(qs("Година:"), this));
    Combo1 = new QComboBox(this);
    year->addWidget(Combo1);
    v->addLayout(year);
    v->addLayout(okCancel(*this, btnOk, btnCancel, "К Р А Й", "О Т К А З"));
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // The rule gets the option and whether a year is selected; if it declines, the dialog
        // stays open with `lRet` false.
        lRet = otp19Accepted(option(), Combo1->currentIndex() >= 0);
        if (lRet)
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        lRet = false;
        reject();
    });
    fill();
}

int Otp19Dialog::option() const
{
    return Option2->isChecked() ? 2 : Option3->isChecked() ? 3 : 1;
}

// Rebuilds the years for the current option, so a year picked under another option is lost and the
// first entry is selected again. The box is disabled for option 2, and an empty list leaves no
// selection.
void Otp19Dialog::fill()
{
    Combo1->clear();
    for (const int y : otp19Years(option(), m_years, m_current))
        Combo1->addItem(QString::number(y));
    Combo1->setEnabled(option() != 2);
    Combo1->setCurrentIndex(Combo1->count() > 0 ? 0 : -1);
}

// --- frmPoPera -----------------------------------------------------------------

PoPeraDialog::PoPeraDialog(std::vector<std::string> accruals, std::vector<std::string> deductions, int kind,
                           QWidget* parent)
    : QDialog(parent), m_core(std::move(accruals), std::move(deductions), kind)
{
    frame(*this, "Избор на начисления, удръжки и колони, които искате в справката");
    auto* v = new QVBoxLayout(this);
    // Builds one pair of lists with its move buttons. The two list pointers are assigned first,
    // because the handlers below copy them; `s` tells the core which pair is meant.
    auto side = [&](QListWidget*& available, QListWidget*& chosen, PoPera::Side s) {
        auto* h = new QHBoxLayout;
        available = new QListWidget(this);
        chosen = new QListWidget(this);
        for (QListWidget* l : {available, chosen})
            l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        auto* buttons = new QVBoxLayout;
        // Row numbers serve as positions in the core's lists, which holds because `refresh()`
        // shows the entries in the core's order, without sorting or filtering.
        auto selected = [](QListWidget* l) {
            std::vector<std::size_t> rows;
            for (QListWidgetItem* i : l->selectedItems())
                rows.push_back(static_cast<std::size_t>(l->row(i)));
            return rows;
        };
        const std::pair<const char*, std::function<void()>> actions[] = {
            {">>", [this, s] { m_core.allTo(s); }},
            {">", [this, s, available, selected] { m_core.moveTo(s, selected(available)); }},
            {"<", [this, s, chosen, selected] { m_core.moveBack(s, selected(chosen)); }},
            {"<<", [this, s] { m_core.allBack(s); }},
        };
        for (const auto& [text, action] : actions) {
            auto* b = new QPushButton(QString::fromLatin1(text), this);
            moves.push_back(b);
            buttons->addWidget(b);
            // The action is copied into the handler, as the `actions` array ends with this call.
            // The redraw clears and refills the lists, so the selection is gone after each move.
            connect(b, &QPushButton::clicked, this, [this, action] {
                action();
                refresh();
            });
        }
        connect(available, &QListWidget::itemDoubleClicked, this, [this, s, available, selected] {
            m_core.moveTo(s, selected(available));
            refresh();
        });
        connect(chosen, &QListWidget::itemDoubleClicked, this, [this, s, chosen, selected] {
            m_core.moveBack(s, selected(chosen));
            refresh();
        });
        h->addWidget(available);
        h->addLayout(buttons);
        h->addWidget(chosen);
        v->addLayout(h);
    };
    side(List1, List2, PoPera::Side::Accruals);
    side(List3, List4, PoPera::Side::Deductions);
    auto* boxes = new QGridLayout;
    const char* captions[] = {"Пореден номер", "ЕГН", "Банкова сметка", "Длъжност", "Трудов стаж", "База пресмятане",
                              "Сума", "Подпис"};
    for (int i = 0; i < 8; ++i) {
        // Eight boxes in two rows of four: index 5 lands in row 1, column 1, and index 6 beside
        // it. The indexes matter below and in `refresh()`, so the order of the captions must not
        // change on its own.
        Check.push_back(new QCheckBox(qs(captions[i]), this));
        boxes->addWidget(Check.back(), i / 4, i % 4);
    }
    // The ticks of these two boxes live in the core, and `refresh()` sets them from there. Without
    // these handlers the next move between lists would undo the user's click.
    connect(Check[5], &QCheckBox::clicked, this, [this](bool on) { m_core.bazaChecked = on; });
    connect(Check[6], &QCheckBox::clicked, this, [this](bool on) { m_core.sumaChecked = on; });
    v->addLayout(boxes);
    v->addLayout(okCancel(*this, btnOk, btnCancel, "Край", "Отказ"));
    connect(btnOk, &QPushButton::clicked, this, [this] {
        lKrai = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        lKrai = false;
        reject();
    });
    refresh();
}

void PoPeraDialog::refresh()
{
    auto show = [](QListWidget* l, const std::vector<std::string>& entries) {
        l->clear();
        for (const std::string& e : entries)
            l->addItem(qs(e));
    };
    show(List1, m_core.List1);
    show(List2, m_core.List2);
    show(List3, m_core.List3);
    show(List4, m_core.List4);
    // These six share one enabled flag. Their ticks are left alone here, since they are kept only
    // in the widgets.
    for (int i : {0, 1, 2, 3, 4, 7})
        Check[static_cast<std::size_t>(i)]->setEnabled(m_core.columnsEnabled);
    Check[5]->setEnabled(m_core.bazaEnabled);
    Check[5]->setChecked(m_core.bazaChecked);
    Check[6]->setEnabled(m_core.sumaEnabled);
    Check[6]->setChecked(m_core.sumaChecked);
}

// Runs the period dialog and returns its values as a copy, which outlives the local dialog.
// Without `oOb` the month boxes have no entries, so both months come back as 0.
std::optional<PeriodChoice> askPeriod(frame::ZFormc& z, int kind, const data::Cursor& zDodGod, QWidget* parent)
{
    std::vector<std::string> months;
    if (z.oOb)
        for (const std::string& m : z.oOb->Mesec)
            months.push_back(std::string(text::trim(m)));
    // Kind 10 hides the leavers' box, so the firm's tables are not read for it.
    const std::vector<Leaver> left =
        kind == 10 ? std::vector<Leaver>() : leavers(firmCursor(z, "zKadri"), firmCursor(z, "zPerson"), zDodGod);
    PeriodDialog dlg(z.firmFolder, kind, registerYears(zDodGod), months, z.prompter(), parent, {}, left);
    execPlaced(dlg);
    if (!dlg.lRet)
        return std::nullopt;
    return dlg.choice();
}

} // namespace kb::reports::ui

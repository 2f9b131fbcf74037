/*
 * Builds the controls of a person's record from the name tables of the form core and keeps both
 * sides in step. Input goes one way: a box, combo or check hands its value to m_form, which
 * applies the rules. Output goes the other way: refresh() copies values, enabled states and button
 * states from m_form back to the widgets. Commands pass through run(), which shows a thrown
 * std::exception as a message and then refreshes. Calls the form makes on its host are forwarded
 * to the hooks, with a fallback where a hook is not set. The constructor needs its order: form
 * first, then build(), which reads the form's tables, then refresh(), which needs the controls.
 */
#include "personnel/ui/person_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/table_defs.h"
#include "frame/prompter.h"
#include "personnel/ui/command_row.h"
#include "personnel/ui/frm_add_dlg.h"
#include "personnel/ui/frm_u62.h"
#include "frame/person_cursor.h"
#include "frame/ui/emp_gvrs.h"
#include "frame/ui/guards.h"
#include "frame/ui/typed_box.h"
#include "frame/zformc.h"
#include "payroll/ui/frm_cistas.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::personnel::ui {

using data::Value;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}
QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// Text is trimmed, and a value that is neither text, date nor number shows as an empty box. With
// two decimals 12.5 shows as 12.50 and zero as 0.00, but zero in a field without decimals shows as
// blank. Without a field definition a number is shown with no decimals.
QString display(const Value& v, const kb::dbf::FieldDef* def)
{
    if (v.isText())
        return qs(std::string(text::trim(v.asText())));
    if (v.isDate())
        return qs(v.asDate().toText());
    if (v.isNumber()) {
        const int decimals = def ? def->decimals : 0;
        if (decimals == 0 && v.asNumber() == 0)
            return QString();
        return QString::number(v.asNumber(), 'f', decimals);
    }
    return QString();
}

// The binder's captions of the text boxes.
const std::map<std::string, const char*>& captions()
{
    // The keys are control names from the binder's tables. A control missing here still gets a
    // label, with empty text. CmbDlag is empty because build() puts a button in the place of its
    // label.
    static const std::map<std::string, const char*> c = {
        {"TxtEgn", "ЕГН:"},        {"TxtRdLnch", "Рожд. дата:"}, {"TxtName", "Име"},        {"TxtTate", "Бащино"},
        {"TxtFamil", "Фамилно"},   {"TxtNasm", "гр/с"},          {"TxtPKod", "пк"},         {"TxtAdres", "адрес"},
        {"TxtLKart", "лк №"},      {"TxtLKData", "/"},           {"TxtLKRpu", "от"},        {"TxtSpc2", "Спец.:"},
        {"TxtUch", "Научна степен:"}, {"TxtSpec", "Спец.:"},     {"TxtDip", "Диплома:"},    {"TxtSer", "Серт.:"},
        {"TxtDogNom", "Тр.Дог. №"}, {"TxtDogDat", "/"},          {"TxtStag_g", "Общ  /гг мм дд/"},
        {"TxtSpec_g", "В предприятието"}, {"TxtDataPost", "Постъп.:"}, {"TxtDataNap", "Напус.:"},
        {"TxtOsnZap", "Осн. заплата:"}, {"TxtRabVr", "Раб. време:"}, {"TxtMail", "eMail:"}, {"TxtLTel", "тел:"},
        {"CmbOkrag", "окръг:"},    {"CmbObrazov", "Образование"}, {"CmbKateg", "Категория:"}, {"CmbDlag", ""},
        {"CmbKal", "Календар:"},   {"CmbVidOsig", "Вид осигурен:"}, {"CmbIkDs", "Код иконм.д-ст:"},
        {"CmbOblast", "обл.:"},    {"CmbNasMs", "нас. място:"},   {"CmbRaion", "район:"},
    };
    return c;
}

} // namespace

PersonPage::PersonPage(frame::ZFormc& z, InsuredUpdater& insured, QWidget* parent)
    : QWidget(parent), m_z(&z)
{
    // The host base is private, so the conversion has to happen here, inside the class;
    // make_unique could not convert *this itself.
    PersonFormHost& host = *this;
    m_form = std::make_unique<PersonForm>(z, host, insured);
    build();
    refresh();
}

PersonPage::~PersonPage() = default;

void PersonPage::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    const proba& b = m_form->oKd();
    // Two columns of (caption, control): the person, then the employment.
    int row = 0, column = 0;
    // A column takes 16 rows, numbered 0 to 15. The 17th control therefore goes to row 0 of the
    // second pair, grid columns 2 and 3. The counters are captured by reference, so text boxes and
    // combos continue the same sequence.
    auto place = [&](const std::string& name, QWidget* w) {
        auto* caption = new QLabel(u(captions().count(name) ? captions().at(name) : ""), this);
        m_captions[name] = caption;
        grid->addWidget(caption, row, column * 2);
        grid->addWidget(w, row, column * 2 + 1);
        if (++row == 16)
            row = 0, ++column;
    };
    for (std::size_t i = 0; i < b.imeFTxt.size(); ++i) {
        const std::string& name = b.imeFTxt[i];
        if (m_controls.count(name))
            continue; // the settlement box stands twice in the table
        auto* edit = new QLineEdit(this);
        edit->setMinimumWidth(150);
        edit->setObjectName(qs(name));
        m_controls[name] = edit;
        const std::string field = b.imeTTxt[i];
        if (name == "TxtOsnZap")
            m_osnZapField = field;
        // The limit is the width of the bound character field. Date and numeric boxes get none,
        // because textEdited() parses them instead.
        if (const auto* def = boundFieldDef(field); def && def->type == kb::dbf::FieldType::Character)
            edit->setMaxLength(def->width + (name == "TxtMail" ? 64 : 0)); // the mail box also takes ':password'
        // editingFinished comes on Enter and again on loss of focus, also for a box nobody
        // changed. The modified flag, which only typing sets and setText() clears, lets each edit
        // through once.
        connect(edit, &QLineEdit::editingFinished, this, [this, field, edit, name] {
            if (m_refreshing || !edit->isModified())
                return;
            edit->setModified(false);
            textEdited(field, edit);
            // textEdited() has already stored the number, so numberLeft() finds it in the form. It
            // runs only while a new entry is open.
            if (name == "TxtEgn" && m_form->state() == PageState::NewEntry)
                run([this] { m_form->numberLeft(); });
        });
        place(name, edit);
    }
    for (std::size_t i = 0; i < b.imeFCmb.size(); ++i) {
        const std::string name = b.imeFCmb[i], code = b.imeCCmb[i];
        auto* combo = new QComboBox(this);
        combo->setObjectName(qs(name));
        combo->setMinimumContentsLength(16);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_controls[name] = combo;
        // activated comes only from the user's choice, not from setCurrentIndex(), so refresh()
        // does not set it off.
        connect(combo, &QComboBox::activated, this, [this, combo, code, name](int index) {
            if (m_refreshing || index < 0)
                return;
            // The code is copied out first, since the command or the refresh after it may refill
            // the combo and make the index mean another row.
            const std::string chosen = combo->itemData(index).toString().toStdString();
            run([&] {
                if (name == "CmbDlag")
                    m_form->positionChosen(chosen);
                else if (name == "CmbVidOsig")
                    m_form->insuredKindChosen(chosen);
                else if (name == "CmbOblast")
                    m_form->areaChosen(chosen);
                else if (name == "CmbNasMs")
                    m_form->settlementChosen(chosen);
                else if (name == "CmbRaion")
                    m_form->cityDistrictChosen(chosen, combo->itemData(index, Qt::UserRole + 1).toString().toStdString());
                else {
                    m_form->set(code, Value(chosen));
                    // The codes chosen under the former CmbOkrag value would otherwise stay in the
                    // form beneath the new one.
                    if (name == "CmbOkrag")
                        for (const char* f : {"ObKod", "NmKod", "RnKod"})
                            m_form->set(f, Value(std::string()));
                    refresh();
                }
            });
        });
        place(name, combo);
        if (name == "CmbDlag") {
            // The position button stands in the caption's place.
            Command1 = new QPushButton(u("Длъжност"), this);
            // replaceWidget() takes the label out of the grid but leaves it a visible child of the
            // page, so it must be hidden as well. It stays in m_captions.
            grid->replaceWidget(m_captions[name], Command1);
            m_captions[name]->hide();
        }
    }
    auto* checks = new QHBoxLayout;
    for (std::size_t i = 0; i < b.imeFChk.size(); ++i) {
        const std::string name = b.imeFChk[i], field = b.imeTChk[i];
        auto* box = new QCheckBox(name == "ChkLnch" ? u("Чужденец") : name == "ChkTrNoi" ? u("Данни за НОИ") : u("Мъж"),
                                  this);
        box->setObjectName(qs(name));
        m_controls[name] = box;
        // clicked, unlike toggled, is not sent when refresh() calls setChecked(), so only the
        // user's click writes to the form.
        connect(box, &QCheckBox::clicked, this, [this, name, field](bool on) {
            if (m_refreshing)
                return;
            run([&] {
                if (name == "ChkPol")
                    m_form->sexChanged(on);
                else {
                    m_form->set(field, Value(on));
                    if (name == "ChkLnch")
                        m_form->foreignerClicked();
                }
                refresh();
            });
        });
        checks->addWidget(box);
    }
    // From here on the tables must have supplied the controls named below. Command1 exists only if
    // CmbDlag was among the combos, and the [] lookup of a name that is absent gives a null
    // pointer, which is dereferenced at once.
    Command1->setObjectName("Command1");
    Command1->setToolTip(u("Ако кликнете тук ще може да въвеждате длъжности"));
    Command1->setAutoDefault(false);
    checks->addStretch();
    layout->addLayout(checks);
    Label33 = new QLabel(this);
    Label33->setObjectName("Label33");
    // The stretch was added last, so count() - 1 is its position; the label goes before it and the
    // stretch keeps the row pushed to the left.
    checks->insertWidget(checks->count() - 1, Label33);
    m_controls["CmbIkDs"]->installEventFilter(this);
    m_controls["TxtOsnZap"]->installEventFilter(this);
    for (const char* name : {"CmbOblast", "CmbNasMs", "CmbRaion"})
        m_controls[name]->installEventFilter(this);
    Label15 = m_captions["TxtDogNom"];
    Label15->setObjectName("Label15");
    m_controls["CmbDlag"]->setToolTip(u("Ако кликнете в/у Длъжнаст ще може да въвеждате длъжности"));
    m_controls["TxtRdLnch"]->setToolTip(u("Въвежда се рожденна дата за чужденец"));
    m_controls["TxtMail"]->setToolTip(u("Адрес, по желание с двоеточие и парола за документите: ivan@firm.bg:parola"));

    serviceLabel = new QLabel(this);
    layout->addWidget(serviceLabel);
    layout->addStretch();
    const auto commands = commandRow(*this, *layout, {"Нов", "Корекция", "Изтриване", "Запис", "Отказ", "Увед. НАП"});
    // The indexes follow the order of the captions passed above; a caption added or moved there
    // shifts the buttons taken here.
    btnNew = commands[0];
    btnEdit = commands[1];
    btnDelete = commands[2];
    btnSave = commands[3];
    btnCancel = commands[4];
    btnNotice = commands[5];

    connect(btnNew, &QPushButton::clicked, this, [this] { run([this] { m_form->New(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { run([this] { m_form->Edit(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        // The box with the focus hands over its text first.
        bool refused = false;
        // The empty field name makes textEdited() look the field up by the box's object name. A
        // single refused text stops the save, because the form would otherwise store its older
        // value in place of what was typed.
        for (auto& [name, w] : m_controls)
            if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isModified()) {
                e->setModified(false);
                refused = !textEdited(std::string(), e) || refused;
            }
        if (!refused)
            run([this] { m_form->Save(); });
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { run([this] { m_form->Cancel(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { run([this] { m_form->Delete(); }); });
    connect(btnNotice, &QPushButton::clicked, this, [this] {
        // The tree and the tools stay off while the dialog is open. run() catches what the dialog
        // throws as std::exception, so the lines that switch them on again are still reached.
        enableTree(false);
        ChangeTool(false);
        run([this] {
            frmU62 dialog(*m_z, m_hooks.preview, this);
            frame::ui::placeDialog(dialog, *window(), m_hooks.toolbarHeight ? m_hooks.toolbarHeight() : 0);
            dialog.runModal();
        });
        frame::PozLice(*m_z);
        ChangeTool(true);
        enableTree(true);
    });
    connect(Command1, &QPushButton::clicked, this, [this] {
        ChangeTool(false);
        run([this] {
            frmAddDlg dialog(*m_z, this);
            dialog.exec();
            // The positions list was rebuilt: rebind the position combo.
            m_form->InitCmb();
            // refresh() refills a combo only when its row count or list name differs. Renaming one
            // of 12 positions changes neither, so the old names would remain. Emptying the combo
            // makes the counts differ, and the refresh at the end of run() fills it again.
            static_cast<QComboBox*>(m_controls["CmbDlag"])->clear();
        });
        ChangeTool(!m_form->enabled()); // back to what the entry had
    });
}

// Parses the text by the type of the bound field: dates and numbers go through the typed-box
// helpers, anything else is stored as text, also when the field has no definition. The form is
// written only after the text was accepted.
bool PersonPage::textEdited(const std::string& fieldGiven, QLineEdit* edit)
{
    std::string field = fieldGiven;
    if (field.empty()) {
        const proba& b = m_form->oKd();
        for (std::size_t i = 0; i < b.imeFTxt.size(); ++i)
            if (qs(b.imeFTxt[i]) == edit->objectName())
                field = b.imeTTxt[i];
    }
    const auto* def = boundFieldDef(field);
    Value v(edit->text().toStdString());
    const std::string name = edit->objectName().toStdString();
    // The labels of these two boxes do not identify them, one being a bare slash, so a message
    // needs a fuller name.
    const std::string caption = name == "TxtDogDat" ? "Дата на тр. договор"
                                : name == "TxtLKData" ? "Дата на лк"
                                : captions().count(name) ? captions().at(name) : name;
    if (def && def->type == kb::dbf::FieldType::Date) {
        const auto d = frame::ui::typedDate(*edit, caption, m_z->prompter());
        if (!d) {
            refresh(); // the value the form kept
            return false;
        }
        v = Value(*d);
    } else if (def && def->type == kb::dbf::FieldType::Numeric) {
        const auto n = frame::ui::typedAmount(*edit, caption, def->decimals, m_z->prompter());
        if (!n) {
            refresh();
            return false;
        }
        v = Value(*n);
    }
    m_form->set(field, v);
    // The accepted value is shown in its stored form: 1200 typed into a field with two decimals
    // becomes 1200.00. Setting the text leaves the box unmodified, so the same edit is not handed
    // over twice.
    if (def && (def->type == kb::dbf::FieldType::Date || def->type == kb::dbf::FieldType::Numeric)) {
        edit->setText(display(v, def)); // as the box shows a stored value
        edit->setModified(false);
    }
    return true;
}

// In each row r[0] is the shown name and r[1] the code, kept as item data; rows with fewer than
// two columns are left out. A third column goes to UserRole + 1, where the choice of a city
// district and refresh() read it. "Raioni" shows the code before the name, and "NapSki" joins its
// three columns.
void PersonPage::fillCombo(QComboBox* combo, const frame::ListRows& rows, const std::string& list)
{
    const bool codeFirst = list == "Raioni";
    const bool offices = list == "NapSki"; // district, code, office
    combo->clear();
    for (const auto& r : rows) {
        if (r.size() < 2)
            continue;
        combo->addItem(qs(codeFirst ? r[1] + " " + r[0] : offices && r.size() > 2 ? r[0] + " " + r[1] + " " + r[2] : r[0]),
                       qs(r[1]));
        if (r.size() > 2)
            combo->setItemData(combo->count() - 1, qs(r[2]), Qt::UserRole + 1);
    }
}

void PersonPage::refresh()
{
    // While this is set, the handlers of the boxes, combos and checks return at once, so values
    // being shown are not written back to the form as if the user had entered them.
    m_refreshing = true;
    const proba& b = m_form->oKd();
    for (std::size_t i = 0; i < b.imeFTxt.size(); ++i) {
        auto* e = static_cast<QLineEdit*>(m_controls[b.imeFTxt[i]]);
        // This overwrites text not yet handed over, so pending typing has to go through
        // textEdited() before a refresh.
        e->setText(display(m_form->get(b.imeTTxt[i]), boundFieldDef(b.imeTTxt[i])));
        e->setModified(false);
        e->setEnabled(m_form->controlEnabled(b.imeFTxt[i]));
    }
    for (std::size_t i = 0; i < b.imeFCmb.size(); ++i) {
        auto* c = static_cast<QComboBox*>(m_controls[b.imeFCmb[i]]);
        const std::string listName = b.imeFCmb[i] == "CmbOkrag" ? m_form->districtList() : b.imeDCmb[i];
        if (b.imeFCmb[i] == m_narrowed) {
            // What lies above may have changed with a choice: narrow again.
            fillCombo(c, m_form->choices(listName), listName);
            // With the mark emptied, the first refresh after the combo is left sees a different
            // list name and loads the full list, even if the narrowed one had just as many rows.
            c->setProperty("list", QString());
        } else if (std::size_t(c->count()) != m_form->list(listName).size() ||
                   c->property("list").toString() != qs(listName)) {
            fillCombo(c, m_form->list(listName), listName);
            c->setProperty("list", qs(listName));
        }
        const QString code = qs(m_form->text(b.imeCCmb[i]));
        // An empty code selects nothing, and so does a code the list lacks, since findData() then
        // returns -1.
        int at = code.isEmpty() ? -1 : c->findData(code);
        // findData() stops at the first row with the code. If areas A and B both have a district
        // 01 and the form holds B, it finds A's row; the loop compares the area kept in UserRole +
        // 1 as well and moves to B's. With no such row the first hit stands.
        if (b.imeFCmb[i] == "CmbRaion") // a city district's code is unique within its area
            for (int k = 0; k < c->count(); ++k)
                if (c->itemData(k).toString() == code &&
                    c->itemData(k, Qt::UserRole + 1).toString() == qs(m_form->text("ObKod")))
                    at = k;
        c->setCurrentIndex(at);
        c->setEnabled(m_form->controlEnabled(b.imeFCmb[i]));
    }
    for (std::size_t i = 0; i < b.imeFChk.size(); ++i) {
        auto* c = static_cast<QCheckBox*>(m_controls[b.imeFChk[i]]);
        const Value v = m_form->get(b.imeTChk[i]);
        c->setChecked(v.isLogical() && v.asLogical());
        c->setEnabled(m_form->controlEnabled(b.imeFChk[i]));
    }
    // The caption follows the tick, so this must come after the loop that sets the checks.
    auto* pol = static_cast<QCheckBox*>(m_controls["ChkPol"]);
    pol->setText(pol->isChecked() ? u("Мъж") : u("Жена"));
    const Value lnch = m_form->get("zkLnch");
    m_captions["TxtEgn"]->setText(lnch.isLogical() && lnch.asLogical() ? u("ЛНЧ:") : u("ЕГН:"));
    Label15->setToolTip(qs(m_form->contractTip));
    Label33->setText(qs(m_form->activityPrefix));
    const Buttons s = m_form->buttons();
    btnNew->setEnabled(s.New);
    btnEdit->setEnabled(s.Edit);
    btnDelete->setEnabled(s.Delete);
    btnSave->setEnabled(s.Save);
    btnCancel->setEnabled(s.Cancel);
    btnNotice->setEnabled(s.Edit);
    Command1->setEnabled(m_form->enabled());
    m_refreshing = false;
}

bool PersonPage::eventFilter(QObject* watched, QEvent* event)
{
    // The base salary box: a double-click with a person selected finds the
    // salary for a wanted net pay.
    if (watched == m_controls["TxtOsnZap"] && event->type() == QEvent::MouseButtonDblClick) {
        auto* edit = static_cast<QLineEdit*>(watched);
        if (edit->isEnabled() && !m_z->Egn.empty()) {
            // The found salary is handled like typed text: 1234.5 is written as 1234.50 and parsed
            // again by textEdited(). The direct call is needed because setText() leaves the box
            // unmodified, and the editingFinished handler would ignore it.
            payroll::ui::grossFromNetInto(*m_z, this, m_hooks.changeTool, [this, edit](double zap) {
                edit->setText(QString::number(zap, 'f', 2));
                textEdited(m_osnZapField, edit);
            });
            return true;
        }
    }
    if (watched == m_controls["CmbIkDs"]) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Backspace becomes 8, Delete 127 and a digit its own character; 0 means the key is
            // not for the activity search and goes on to the combo. A digit outside Latin-1 also
            // gives 0.
            char c = 0;
            if (key->key() == Qt::Key_Backspace)
                c = '\b';
            else if (key->key() == Qt::Key_Delete)
                c = 127;
            else if (key->text().size() == 1 && key->text()[0].isDigit())
                c = char(key->text()[0].toLatin1());
            if (c) {
                run([&] { m_form->activityKey(c); });
                // Taking the event keeps the combo from running its own keyboard search on the
                // same key.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            m_form->activityLeft();
            refresh();
        }
    }
    // The address cascade: entering a combo narrows its list to what the
    // choices above allow, leaving it brings back the full list with the
    // chosen code kept. The combo's own popup neither enters nor leaves it.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const auto* focus = static_cast<QFocusEvent*>(event);
        const std::string name = watched->objectName().toStdString();
        if (focus->reason() != Qt::PopupFocusReason &&
            (name == "CmbOblast" || name == "CmbNasMs" || name == "CmbRaion")) {
            const bool entering = event->type() == QEvent::FocusIn && m_form->enabled();
            // Acts only on a real change. Going from CmbOblast to CmbNasMs, the focus loss clears
            // m_narrowed and restores the first list, then the focus gain narrows the second. In a
            // form that is not enabled, entering narrows nothing.
            if (entering ? m_narrowed != name : m_narrowed == name) {
                m_narrowed = entering ? name : std::string();
                refresh();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* PersonPage::control(const std::string& name) const
{
    const auto it = m_controls.find(name);
    return it == m_controls.end() ? nullptr : it->second;
}

bool PersonPage::editing() const
{
    // Read from the buttons, not from the form, so the answer is as old as the last refresh().
    // Code that asks right after a change in the form must refresh first, as selectNode() does.
    return !btnNew->isEnabled() && !btnEdit->isEnabled() && btnSave->isEnabled() && btnCancel->isEnabled();
}

std::string PersonPage::unsavedMessage() const
{
    // An empty string means that no entry is open.
    return editing() ? frame::ui::guards::PersonEditing : std::string();
}

void PersonPage::firmSwitched()
{
    m_form->RlsCmb();
    m_form->select(PersonForm::Selection::Nothing, false);
    // No refresh is called here, so the buttons are switched off directly. With Save off,
    // editing() is false and no unsaved entry is reported for the firm just left.
    for (QPushButton* b : {btnNew, btnEdit, btnDelete, btnSave, btnCancel})
        b->setEnabled(false);
}

void PersonPage::selectionChanged(const frame::ui::PageSelection& s)
{
    run([&] {
        switch (s.kind) {
        case frame::ui::PageSelection::Kind::Person:
            m_form->select(PersonForm::Selection::Person, false);
            break;
        case frame::ui::PageSelection::Kind::Unit:
            // Only a selected unit passes on whether a new person may be added; the other two
            // kinds pass false.
            m_form->select(PersonForm::Selection::Unit, s.newAllowed);
            break;
        case frame::ui::PageSelection::Kind::Nothing:
            m_form->select(PersonForm::Selection::Nothing, false);
            break;
        }
    });
}

// The command runs before this returns, so callers may capture locals by reference. The refresh
// follows success and failure alike, and after a failure it puts the controls back to what the
// form holds.
void PersonPage::run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop);
    }
    refresh();
}

void PersonPage::ChangeTool(bool on)
{
    // Hooks are optional, and calling an empty std::function would throw, so each is tested before
    // use.
    if (m_hooks.changeTool)
        m_hooks.changeTool(on);
}

void PersonPage::enableTree(bool on)
{
    if (m_hooks.enableTree)
        m_hooks.enableTree(on);
}

void PersonPage::FillTree(bool transfer)
{
    if (m_hooks.fillTree)
        m_hooks.fillTree(transfer);
}

bool PersonPage::selectNode(const std::string& key)
{
    refresh(); // the tree's guard reads the buttons
    // Without a hook the answer is false, the same as for a key the tree does not have.
    return m_hooks.selectNode && m_hooks.selectNode(key);
}

std::optional<std::string> PersonPage::nextPersonNode()
{
    return m_hooks.nextPersonNode ? m_hooks.nextPersonNode() : std::nullopt;
}

void PersonPage::FillFish(frame::ZFormc& z)
{
    if (m_hooks.fillFish)
        m_hooks.fillFish();
    else
        PersonFormHost::FillFish(z);
}

bool PersonPage::saveMonth(frame::ZFormc& z)
{
    return m_hooks.saveMonth ? m_hooks.saveMonth() : PersonFormHost::saveMonth(z);
}

// The text passed in is not used: the whole tree is rebuilt, without the transfer flag. With no
// hook set nothing happens.
void PersonPage::setNodeText(const std::string&)
{
    // The rebuilt tree shows the corrected names.
    if (m_hooks.fillTree)
        m_hooks.fillTree(false);
}

} // namespace kb::personnel::ui

/*
 * Builds an entry dialog for one accrual or deduction line at run time from field descriptors. The
 * caller sets Vid, Mode and Item and calls Show, which fills the kind list; once a kind is known,
 * AddCtrl creates the labels and controls that its code string names. Each control is also
 * registered by name under ThisForm, so the stored initial, entry and validation expressions can
 * read and change the other fields. Values are checked when a field is left and again in ok, and
 * after Show returns true they are read from the controls by name.
 */
#include "payroll/ui/frm_pera.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "calendar/ui/firm_picker_data.h"
#include "data/expr/evaluator.h"
#include "data/expr/procedures.h"
#include "data/table_access.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/pay_sheet_rules.h"
#include "platform/text.h"

namespace kb::payroll::ui {

using frame::ui::Cmb;
using frame::ui::EntryType;
using frame::ui::Lbl;
using frame::ui::Spn;
using frame::ui::Txt;
using frame::ui::TxtHelp;

namespace {

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The value of a built control as its type gives it.
data::Value widgetValue(const QWidget* w)
{
    // The test goes by the widget's actual type. A widget of no known type gives a default Value.
    if (const auto* t = qobject_cast<const Txt*>(w))
        return t->value();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        // A list filled with codes gives the code of its bound column.
        const QVariant bound = c->currentData();
        return data::Value((bound.isValid() ? bound.toString() : c->currentText()).toStdString());
    }
    if (const auto* s = qobject_cast<const Spn*>(w))
        return data::Value(s->value());
    if (const auto* h = qobject_cast<const TxtHelp*>(w))
        return data::Value(h->toPlainText().toStdString());
    return {};
}

void setWidgetValue(QWidget* w, const data::Value& v)
{
    // Writes a value the way widgetValue reads it back. With the decimals property at 2, the
    // number 12.5 appears as 12.50; other values go through the box's own setValue.
    if (auto* t = qobject_cast<Txt*>(w)) {
        // A number shows the decimals of its field.
        if (const QVariant dec = t->property("decimals"); v.isNumber() && dec.isValid())
            t->setText(QString::number(v.asNumber(), 'f', dec.toInt()));
        else
            t->setValue(v);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        const QString text = v.isNumber() ? QString::number(v.asNumber(), 'f', -1)
                                          : v.isText() ? qs(v.asText()) : QString();
        // The shown text is tried first and the bound code second, so a list filled with codes can
        // be set by its code. A value found in neither becomes free text in an editable list and
        // clears the selection in a pick-only one.
        int at = c->findText(text);
        if (at < 0)
            at = c->findData(text);
        if (at < 0 && c->isEditable())
            c->setEditText(text);
        else
            c->setCurrentIndex(at);
    } else if (auto* s = qobject_cast<Spn*>(w)) {
        // Anything that is not a number sets the spinner to 0.
        s->setValue(v.isNumber() ? v.asNumber() : 0.0);
    } else if (auto* h = qobject_cast<TxtHelp*>(w)) {
        h->setPlainText(v.isText() ? qs(v.asText()) : QString());
    }
}

// Decides which fields ok still has to visit. Null, blank text such as three spaces, the number 0
// and an empty date count as empty; a value of any other type does not.
bool emptyValue(const data::Value& v)
{
    if (v.isNull())
        return true;
    if (v.isText())
        return text::trim(v.asText()).empty();
    if (v.isNumber())
        return v.asNumber() == 0;
    if (v.isDate())
        return v.asDate().isEmpty();
    return false;
}

// A control of the editor as expressions reach it.
const expr::Members& controlMembers()
{
    // One table serves all controls and is built on first use. Visible reads the hidden flag and
    // not isVisible, because Show can build controls before the dialog itself is on screen, when
    // isVisible would still be false.
    static const expr::Members table = expr::ClassMembers<QWidget>()
                                           .property(
                                               "Value", [](const QWidget& w) { return widgetValue(&w); },
                                               [](QWidget& w, const data::Value& v) { setWidgetValue(&w, v); })
                                           .property(
                                               "Enabled", [](const QWidget& w) { return w.isEnabled(); },
                                               [](QWidget& w, const data::Value& v) {
                                                   w.setEnabled(expr::Internal::logicalFor(v));
                                               })
                                           .property(
                                               "Visible", [](const QWidget& w) { return !w.isHidden(); },
                                               [](QWidget& w, const data::Value& v) {
                                                   w.setVisible(expr::Internal::logicalFor(v));
                                               })
                                           .build();
    return table;
}

// The kind list: its item id is the kind's index.
const expr::Members& comboMembers()
{
    // These properties have no setters, so expressions can read the chosen kind but not change it.
    // ListItemID is 0 when nothing is chosen.
    static const expr::Members table =
        expr::ClassMembers<QComboBox>()
            .property("ListItemID",
                      [](const QComboBox& c) { return c.currentIndex() < 0 ? 0.0 : c.currentData().toDouble(); })
            .property("Value", [](const QComboBox& c) { return c.currentText().toStdString(); })
            .property("Enabled", [](const QComboBox& c) { return c.isEnabled(); })
            .build();
    return table;
}

// A validator from an xBase picture of digits: as many digits before and
// after the point as the picture has, and a sign.
QValidator* numberValidator(const std::string& mask, QObject* parent)
{
    // Each character of the mask on either side of the point allows one digit: 99999.99 gives
    // whole = 5 and decimals = 2. The counts start at 0, so an empty or half-typed number still
    // passes, and a comma is accepted as well as a point.
    const auto point = mask.find('.');
    const std::size_t whole = point == std::string::npos ? mask.size() : point;
    const std::size_t decimals = point == std::string::npos ? 0 : mask.size() - point - 1;
    QString re = QStringLiteral("^ *-?\\d{0,%1}").arg(whole);
    if (decimals > 0)
        re += QStringLiteral("([.,]\\d{0,%1})?").arg(decimals);
    re += QStringLiteral(" *$");
    return new QRegularExpressionValidator(QRegularExpression(re), parent);
}

// StorComboNom(list name, control name, value) of the stored entry
// expressions: for 'VidDohodGrDg' the editor's drop-down list of that name
// becomes the pick-only list of the civil contracts' income kinds (code,
// group code, name) from the template folder's table, on the row whose code
// is the value. Any other list name, or no such control, changes nothing.
// Expressions cannot pass a control itself, so it is named.
void fillIncomeKinds(frame::ZFormc& z, QComboBox& combo, const std::string& value)
{
    // Old items are cleared first, so running the entry expression again rebuilds the list without
    // doubling it.
    combo.clear();
    combo.setEditable(false);
    combo.resize(350, combo.height());
    const std::filesystem::path folder = frame::templateFolderOf(z);
    std::vector<data::Row> rows;
    try {
        dbf::OpenOptions options;
        options.readOnly = true;
        auto table = data::openTable(folder, "VidDohodGrDg", options);
        rows = data::readRows(table);
    } catch (const std::exception&) {
        // No list in the template folder: the choice stays empty.
    }
    // A column that does not hold text gives an empty string, so its part of the line stays blank.
    auto cell = [](const data::Record& r, const char* name) {
        const data::Value& v = r.get(name);
        return v.isText() ? std::string(text::trim(v.asText())) : std::string();
    };
    for (const data::Row& r : rows) {
        const std::string kod = cell(r.record, "Kod");
        // The code is padded to 4 characters and the group code to 6 to line up the columns. The
        // bare code is kept as item data, which is what widgetValue returns in place of the whole
        // line.
        const QString shown = QString::fromStdString(kod).leftJustified(4) + QString::fromStdString(cell(r.record, "KodGr")).leftJustified(6) +
                              QString::fromStdString(cell(r.record, "Ime"));
        combo.addItem(shown, QString::fromStdString(kod));
    }
    // With no matching code findData gives -1, which leaves the list without a selection.
    combo.setCurrentIndex(combo.findData(QString::fromStdString(std::string(text::trim(value)))));
}

// The procedure is registered once but used by every later editor, so it looks up the open editor
// through z.oVh at each call. It holds z by reference, so z must outlive the registration.
void registerStorComboNom(frame::ZFormc& z)
{
    frame::expressions(z).registerOnce("payroll.ui", [&z](expr::Procedures& p) {
        p.add("StorComboNom", 3, 3, [&z](expr::CallContext& ctx, const expr::Args& a) {
            // In a pure context nothing may be changed, so the call reports success without
            // touching the list.
            if (ctx.pure() || text::toUpper(text::trim(a.text(0))) != "VIDDOHODGRDG")
                return expr::Value(true);
            auto* editor = dynamic_cast<FrmPera*>(z.oVh);
            auto* combo = editor ? qobject_cast<QComboBox*>(editor->control(a.text(1))) : nullptr;
            if (!combo)
                return expr::Value(true);
            const data::Value& v = a[2];
            // A numeric code is turned into text without decimals, so 7 is looked up as "7".
            fillIncomeKinds(z, *combo,
                            v.isText() ? v.asText() : v.isNumber() ? QString::number(v.asNumber(), 'f', 0).toStdString() : std::string());
            return expr::Value(true);
        });
    });
}

constexpr int FieldHeight = 21;
constexpr int DialogWidth = 560;
constexpr int ButtonLeft = 460;

} // namespace

// Prepares the fixed part of the dialog and the members expressions can use. The entry fields come
// later, in AddCtrl, since they depend on the kind.
FrmPera::FrmPera(frame::ZFormc& z, std::function<void(bool)> changeTool, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , expr::Object(table, static_cast<void*>(this))
    , m_z(&z)
    , m_changeTool(std::move(changeTool))
{
    setObjectName("frmpera");
    setModal(true);
    // Kept from before any kind is chosen, so that reject can put both numbers back.
    m_grDogN = z.oSm->GrDogN;
    m_grSkaN = z.oSm->GrSkaN;
    frame::ExpressionHost& host = frame::expressions(z);
    registerStorComboNom(z);
    m_run = std::make_unique<frame::ui::EntryExpressions>(
        host.evaluator(),
        [this, &host] {
            // ThisForm is added to the host's own names, which lets a stored expression reach the
            // members registered below and the controls AddCtrl adds.
            expr::Environment env = host.environment();
            env.bindObject("ThisForm", this);
            return env;
        },
        z.prompter());

    // The pointer handed to expr::Object was cast from FrmPera, so it must be cast back to exactly
    // FrmPera. With several base classes, a cast to one of them could give a wrong address.
    auto me = [](const void* p) { return static_cast<const FrmPera*>(p); };
    auto meW = [](void* p) { return static_cast<FrmPera*>(p); };
    // Publishes an int member under a name through a pointer to member, so reads and writes in
    // expressions act directly on the dialog's field.
    auto number = [&](const char* name, int FrmPera::*field) {
        expr::Member m;
        m.name = name;
        m.get = [field, me](const void* p) { return data::Value(static_cast<double>(me(p)->*field)); };
        m.set = [field, meW](void* p, const data::Value& v) {
            meW(p)->*field = static_cast<int>(expr::Internal::wholeFor(v));
        };
        table.add(std::move(m));
    };
    number("Vid", &FrmPera::Vid);
    number("Mode", &FrmPera::Mode);
    number("Item", &FrmPera::Item);
    auto logical = [&](const char* name, bool FrmPera::*field) {
        expr::Member m;
        m.name = name;
        m.get = [field, me](const void* p) { return data::Value(me(p)->*field); };
        m.set = [field, meW](void* p, const data::Value& v) { meW(p)->*field = expr::Internal::logicalFor(v); };
        table.add(std::move(m));
    };
    logical("NewIzch", &FrmPera::NewIzch);
    logical("MarkGr", &FrmPera::MarkGr);
    {
        expr::Member m;
        m.name = "KlDt";
        m.get = [me](const void* p) { return data::Value(me(p)->klDt); };
        m.set = [meW](void* p, const data::Value& v) { meW(p)->klDt = expr::Internal::textFor(v); };
        table.add(std::move(m));
    }

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(10, 10, 100, FieldHeight);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    Combo1->setGeometry(110, 10, 300, FieldHeight);
    Combo1->setVisible(false);
    {
        // The wrapper is owned by m_objects, while the table's getter holds a bare pointer to it.
        // Growth of the vector moves the owning pointers and not the wrappers, so the bare pointer
        // stays good.
        auto object = std::make_unique<expr::Object>(comboMembers(), static_cast<void*>(Combo1));
        expr::Member m;
        m.name = "Combo1";
        m.kind = expr::MemberKind::Object;
        expr::Object* raw = object.get();
        m.object = [raw](void*) { return raw; };
        table.add(std::move(m));
        m_objects.push_back(std::move(object));
    }
    // activated fires on a user's choice and not on setCurrentIndex, so selectKind does not set
    // off kindChosen.
    connect(Combo1, &QComboBox::activated, this, &FrmPera::kindChosen);

    btnOk = new QPushButton(qs("Край"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(ButtonLeft, 40, 90, 25);
    // Stays disabled until AddCtrl has built the fields of a kind. Without autoDefault, Enter
    // pressed in a field does not click a button.
    btnOk->setEnabled(false);
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(qs("Отказ"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(ButtonLeft, 70, 90, 25);
    btnCancel->setAutoDefault(false);
    Command1 = new QPushButton(qs("?"), this);
    Command1->setObjectName("Command1");
    Command1->setGeometry(ButtonLeft, 100, 25, 25);
    Command1->setFocusPolicy(Qt::NoFocus);
    Command1->setEnabled(false);
    connect(btnOk, &QPushButton::clicked, this, &FrmPera::ok);
    connect(btnCancel, &QPushButton::clicked, this, &FrmPera::reject);
    connect(Command1, &QPushButton::clicked, this, &FrmPera::help);
    resize(DialogWidth, 140);

    // Init: the toolbar's dialog buttons are off while the editor is open.
    if (m_changeTool)
        m_changeTool(false);
    // Notes that the toolbar still has to be switched on again; ok and reject clear it once they
    // have done so.
    m_toolOff = true;
}

// Covers a dialog destroyed without passing through ok or reject. The flag keeps the toolbar from
// being switched on a second time.
FrmPera::~FrmPera()
{
    if (m_toolOff && m_changeTool)
        m_changeTool(true);
}

// Vid, Mode and Item, and addNachUdr with addKod for a preset deduction, must be set before the
// call. Call it once per object: the kinds are appended to the list and m_built is not reset. It
// blocks until the dialog closes and returns true only after ok has accepted.
bool FrmPera::Show()
{
    const bool accruals = Vid == 0;
    const frame::ZPbl& ob = *m_z->oOb;
    const std::string obList = ob.TablS("OB");
    const std::vector<KindChoice> kinds =
        accruals ? editorKinds(m_z->oN->Vid, m_z->oN->Ime, obList) : editorKinds(m_z->oU->Vid, m_z->oU->Ime, obList);
    for (const KindChoice& k : kinds)
        Combo1->addItem(qs(k.name), k.id);
    // Clears the selection the first added item received, so the user has to pick a kind.
    Combo1->setCurrentIndex(-1);

    m_pickerData = std::make_unique<calendar::ui::FirmPickerData>(m_z->firmFolder, frame::templateFolderOf(*m_z));
    auto* kal = new frame::ui::BtKl(this, *m_pickerData, QRect(415, 10, 25, FieldHeight));
    kal->setObjectName("pKal");
    kal->setFocusPolicy(Qt::NoFocus);
    pKal = kal;
    Label1->setText(qs(accruals ? "Начисление:" : "Удръжки:"));
    Combo1->setVisible(true);

    if (Mode == 0) {
        setWindowTitle(qs(accruals ? "Добавяне на начисления" : "Добавяне на удръжки"));
        // A preset deduction code fixes the kind. The fields are built directly, without
        // kindChosen and its chooseKind check.
        if (!accruals && addNachUdr && !addKod.empty()) {
            selectKind(m_z->oU->SeekKod(addKod));
            AddCtrl();
            Combo1->setEnabled(false);
        }
    } else {
        setWindowTitle(qs(accruals ? "Корекция на начисления" : "Корекция на удръжки"));
        const std::vector<Line>& lines = accruals ? m_z->oSm->Akn : m_z->oSm->Aku;
        // Item counts lines from 1, so Item = 3 reads lines[2]. Outside the range no kind is
        // selected, and AddCtrl then builds nothing.
        if (Item >= 1 && Item <= static_cast<int>(lines.size())) {
            const std::string& code = lines[static_cast<std::size_t>(Item - 1)].code();
            selectKind(accruals ? m_z->oN->SeekKod(code) : m_z->oU->SeekKod(code));
        }
        Combo1->setEnabled(false);
        AddCtrl();
    }
    exec();
    return NewIzch;
}

// A kind missing from the offered list gives -1 and clears the selection, which AddCtrl treats as
// nothing to build.
void FrmPera::selectKind(int kindIndex)
{
    Combo1->setCurrentIndex(Combo1->findData(kindIndex));
}

// Kinds count from 1, so 0 can mean none; callers test for a value below 1.
int FrmPera::listItemId() const
{
    return Combo1->currentIndex() < 0 ? 0 : Combo1->currentData().toInt();
}

// Applies while adding and before the fields exist. A refused kind builds nothing and leaves the
// list enabled, so another can be picked at once.
void FrmPera::kindChosen(int row)
{
    if (Mode != 0 || m_built || row < 0)
        return;
    bool civil = false;
    const std::string refused = chooseKind(*m_z, Vid, Combo1->itemData(row).toInt(), &civil);
    if (!refused.empty()) {
        m_z->prompter().message(refused, frame::Icon::Stop);
        return;
    }
    // The mark makes ok show the contract message before it goes on.
    if (civil)
        MarkGr = true;
    AddCtrl();
    // The controls now belong to this kind and m_built bars a second build, so the choice is
    // locked.
    Combo1->setEnabled(false);
}

std::optional<data::Value> FrmPera::evaluate(std::string_view text)
{
    return m_run->run(text);
}

// For expressions run for their effect: unlike evaluate, it drops the result.
void FrmPera::runEntryExpression(std::string_view text)
{
    m_run->run(text);
}

// An empty name or one already taken is skipped, so the first owner keeps it. This also protects
// the dialog's own members, such as Vid or Combo1, from a control of the same name.
void FrmPera::addControlMember(const std::string& name, QWidget* widget)
{
    if (name.empty() || table.find(name) >= 0)
        return;
    auto object = std::make_unique<expr::Object>(controlMembers(), static_cast<void*>(widget));
    expr::Member m;
    m.name = name;
    m.kind = expr::MemberKind::Object;
    expr::Object* raw = object.get();
    m.object = [raw](void*) { return raw; };
    table.add(std::move(m));
    m_objects.push_back(std::move(object));
}

// Builds the fields of the chosen kind in the order of its code string, one at a time, running
// initial expressions along the way. Special cases for the month, the focus and the dialog height
// follow once all fields exist. Without a chosen kind, or on a second call, it does nothing.
void FrmPera::AddCtrl()
{
    const int index = listItemId();
    if (index < 1 || m_built)
        return;
    m_built = true;
    const bool accruals = Vid == 0;
    // Kind indexes start at 1 and the arrays at 0.
    const auto k = static_cast<std::size_t>(index - 1);
    const std::string vhd = accruals ? m_z->oN->Vhd[k] : m_z->oU->Vhd[k];
    const std::string help = accruals ? m_z->oN->Hlp[k] : m_z->oU->Hlp[k];
    const frame::InCls& cl = *m_z->Cl;
    const std::vector<Line>& lines = accruals ? m_z->oSm->Akn : m_z->oSm->Aku;
    // Points at the line being corrected; it stays null when adding, which keeps the initial
    // values in place.
    const Line* stored =
        Mode == 1 && Item >= 1 && Item <= static_cast<int>(lines.size()) ? &lines[static_cast<std::size_t>(Item - 1)]
                                                                         : nullptr;
    const QFontMetrics fm(font());

    // The string holds codes of three characters each: 023027 yields 023 at position 0 and 027 at
    // position 3. A shorter remainder at the end is ignored, and a code without a descriptor is
    // skipped.
    for (std::size_t at = 0; at + 3 <= vhd.size(); at += 3) {
        const std::string code = vhd.substr(at, 3);
        const auto d = cl.indexOf(code);
        if (!d)
            continue;
        Field f;
        bool pushed = false;
        f.descriptor = *d;
        f.code = code;
        if (!text::trim(cl.Lbl[*d]).empty()) {
            auto* label = new Lbl(qs(cl.Lbl[*d]), this);
            label->setObjectName(qs(cl.Lnm[*d]));
            // The label reaches to 5 pixels before its control but is at least 130 wide: a label
            // at 10 and a control at 200 give 185.
            label->setGeometry(cl.Llf[*d], cl.Ltp[*d], std::max(130, cl.Clf[*d] - cl.Llf[*d] - 5), FieldHeight);
            label->show();
            f.label = label;
        }
        const std::string cct = cl.Cct[*d];
        if (!text::trim(cct).empty()) {
            // The control type follows from the first three letters in any case: cmb makes a list,
            // spn a spinner, and anything else a text box typed by Vid.
            std::string lower = cct;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string& type = cl.Vid[*d];
            QWidget* w = nullptr;
            frame::ui::EntryBehaviour* entry = nullptr;
            const std::string mask = inputMask(cl.Pic[*d], cl.Cln[*d]);
            if (lower.rfind("cmb", 0) == 0) {
                auto* c = new Cmb(this);
                entry = &c->entry();
                w = c;
            } else if (lower.rfind("spn", 0) == 0) {
                auto* s = new Spn(this);
                entry = &s->entry();
                w = s;
            } else {
                auto* t = new Txt(type == "N" ? EntryType::Number : type == "D" ? EntryType::Date : EntryType::Text,
                                  this);
                entry = &t->entry();
                t->setProperty("caption", qs(cl.Lbl[*d]));
                // setWidgetValue reads this property, so it has to be set before the initial value
                // is written.
                if (type == "N")
                    t->setProperty("decimals", std::max(0, cl.Dec[*d]));
                // Numbers are limited by the validator and text by its length. The mask is
                // measured after conversion to QString, because Cyrillic letters take two bytes
                // each in UTF-8 and would be counted twice.
                if (type == "N" && !mask.empty())
                    t->setValidator(numberValidator(mask, t));
                else if (type == "C")
                    t->setMaxLength(std::max(1, mask.empty() ? cl.Cln[*d] : static_cast<int>(qs(mask).size())));
                w = t;
            }
            w->setObjectName(qs(cl.Cnm[*d]));
            int left = cl.Clf[*d];
            // Room for the field length, at least 4, plus two average characters, and never under
            // 60 pixels: a length of 10 reserves 12 characters.
            int width = std::max(60, fm.averageCharWidth() * (std::max(cl.Cln[*d], 4) + 2));
            if (!accruals) {
                if (const int wide = widenedDeductionField(code); wide > 0) {
                    left -= 20;
                    width = wide;
                }
            }
            // The field is cut to end 10 pixels before the buttons if more than 60 pixels remain:
            // at left = 300 a width of 200 becomes 150. At left = 400 only 50 remain, so the width
            // is kept.
            w->setGeometry(left, cl.Ctp[*d], std::min(width, ButtonLeft - left - 10 > 60 ? ButtonLeft - left - 10 : width),
                           FieldHeight);
            w->setEnabled(cl.Cen[*d]);
            entry->Vld = cl.Vld[*d];
            entry->Wen = cl.Wen[*d];
            // Lets eventFilter see the focus changes of this control.
            w->installEventFilter(this);
            w->show();
            f.control = w;
            // Initial expressions can reach this control and those built before it, so the order
            // of codes in the kind's string matters.
            addControlMember(cl.Cnm[*d], w);
            // Known by name before its expressions run.
            m_fields.push_back(f);
            pushed = true;

            // Initial value, then the stored one when changing.
            if (!text::trim(cl.Cin[*d]).empty()) {
                // An expression that yields no value leaves the control as it was created.
                if (const auto v = evaluate(cl.Cin[*d]))
                    setWidgetValue(w, *v);
            } else if (type == "N") {
                setWidgetValue(w, data::Value(0.0));
            }
            // The stored value replaces the initial one, but only for a descriptor marked by Pdt
            // whose column lies in the line's field range. An accrual list runs its entry
            // expression instead, which can fill the list and select the row, as StorComboNom
            // does.
            if (stored && cl.Pdt[*d] && cl.aKIt[*d] >= FirstFieldColumn && cl.aKIt[*d] <= LastFieldColumn) {
                if (accruals && cct.rfind("Cmb", 0) == 0)
                    evaluate(cl.Wen[*d]);
                else
                    setWidgetValue(w, (*stored)(cl.aKIt[*d]));
            }
        }
        if (!pushed)
            m_fields.push_back(f);
    }
    btnOk->setEnabled(true);

    const frame::ZPbl& ob = *m_z->oOb;
    // When the two months are equal, field 027 is hidden and 023 moves up to y = 60 and is enabled
    // whatever its descriptor says. This comes after the loop so that it overrides the state set
    // while building.
    if (ob.CurMes == ob.MesAvs) {
        for (Field& f : m_fields) {
            if (f.code == "027") {
                if (f.label)
                    f.label->hide();
                if (f.control)
                    f.control->hide();
            } else if (f.code == "023") {
                if (f.label)
                    f.label->move(f.label->x(), 60);
                if (f.control) {
                    f.control->move(f.control->x(), 60);
                    f.control->setEnabled(true);
                }
            }
        }
        // Looked up by object name, since not every kind has these controls.
        for (const char* name : {"cGs", "lGs"})
            if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name)))
                w->hide();
    }
    // The first field in code order that can take input gets the focus.
    for (Field& f : m_fields)
        if (f.control && f.control->isEnabled() && !f.control->isHidden()) {
            f.control->setFocus(Qt::OtherFocusReason);
            break;
        }
    // Called after the hiding above, so hidden labels do not add height.
    grow();
    if (!text::trim(help).empty()) {
        Command1->setEnabled(true);
        Command1->setProperty("helpText", qs(help));
    }
}

// Measures rows by their visible labels, plus the control of 023 and the help box. The dialog is
// only ever enlarged here: with bottom = 180 and a height of 140 it becomes 190, while a taller
// dialog keeps its size.
void FrmPera::grow()
{
    int bottom = 0;
    for (const Field& f : m_fields) {
        if (f.label && !f.label->isHidden())
            bottom = std::max(bottom, f.label->geometry().bottom());
        if (f.code == "023" && f.control && !f.control->isHidden())
            bottom = std::max(bottom, f.control->geometry().bottom());
    }
    if (helpBox)
        bottom = std::max(bottom, helpBox->geometry().bottom());
    if (bottom + 10 > height())
        resize(width(), bottom + 10);
}

// Adds the help box below the fields once; helpBox stays set afterwards, so a second call returns
// at once.
void FrmPera::help()
{
    if (helpBox)
        return;
    const QString text = Command1->property("helpText").toString();
    int bottom = 0;
    for (const Field& f : m_fields) {
        if (f.label && !f.label->isHidden())
            bottom = std::max(bottom, f.label->geometry().bottom());
        if (f.control && !f.control->isHidden())
            bottom = std::max(bottom, f.control->geometry().bottom());
    }
    // The cancel button ends at y = 94, so adding 30 gives 124, the lower edge of the help button.
    // The box therefore starts below the button column even when there are few fields.
    bottom = std::max(bottom, btnCancel->geometry().bottom() + 30);
    auto* box = new TxtHelp(this);
    box->setObjectName("txthelp");
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setPlainText(text);
    const QFontMetrics fm(box->font());
    const int boxWidth = width() - 20;
    const double avg = std::max(1, fm.averageCharWidth());
    const double textChars = fm.horizontalAdvance(text) / avg;
    // Estimates the lines from the width of the text set in one row: 1200 pixels in a box of 540
    // give 2 + 1 = 3 lines. Line breaks inside the text are not counted separately.
    const int lines = static_cast<int>(textChars * avg / boxWidth) + 1;
    int boxHeight = lines * (fm.height() + fm.leading()) + 8;
    // With a parent, the box is limited to the height its window has left over, but never below 20
    // pixels. Without a parent the estimate stands.
    if (const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr)
        boxHeight = std::min(boxHeight, std::max(20, main->height() - height() - 30));
    box->setGeometry(10, bottom + 10, boxWidth, boxHeight);
    box->show();
    helpBox = box;
    resize(width(), height() + boxHeight + 10);
    Command1->setEnabled(false);
}

// Gives null for a widget that is not an entry field. The pointer leads into m_fields and holds
// only while that vector is not changed.
const FrmPera::Field* FrmPera::fieldOf(const QWidget* control) const
{
    for (const Field& f : m_fields)
        if (f.control == control)
            return &f;
    return nullptr;
}

// An empty result means accepted; otherwise it is the message to show. Fields without a control or
// without the Pdt mark are not checked, and neither is anything while no kind is chosen.
std::string FrmPera::checkField(const Field& f) const
{
    const frame::InCls& cl = *m_z->Cl;
    if (!f.control || !cl.Pdt[f.descriptor])
        return {};
    const int index = listItemId();
    if (index < 1)
        return {};
    const auto k = static_cast<std::size_t>(index - 1);
    const std::string& code = Vid == 0 ? m_z->oN->Kod[k] : m_z->oU->Kod[k];
    // The rule depends on the side, the kind's code and the line column the field is stored in, so
    // the same value may pass for one kind and be refused for another.
    return m_z->oSm->checkItemValue(Vid == 0 ? Side::Accruals : Side::Deductions, code, cl.aKIt[f.descriptor],
                                    widgetValue(f.control));
}

// Checks a field as it loses the focus, then passes the event on. A refusal does not block the
// focus change itself, so the focus is brought back afterwards.
bool FrmPera::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto* w = qobject_cast<QWidget*>(watched);
        const Field* f = w ? fieldOf(w) : nullptr;
        // Returning true swallows the event. Otherwise the control would run its expressions a
        // second time when ok moves the focus.
        if (f && m_okPass)
            return true; // the OK pass runs the expressions itself
        if (f && event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Switching to another window or opening a popup list does not count as leaving the
            // field.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                if (const std::string refused = checkField(*f); !refused.empty()) {
                    m_z->prompter().message(refused, frame::Icon::Stop);
                    // The focus change is still under way here, so the return waits for the event
                    // loop. With w as the context object, the call is dropped if the control is
                    // destroyed first.
                    QTimer::singleShot(0, w, [w] { w->setFocus(Qt::OtherFocusReason); });
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

frame::Prompter* FrmPera::entryPrompter()
{
    return &m_z->prompter();
}

// Works in stages, each of which can keep the dialog open: unreadable typing, refused values, then
// a pass over the empty fields whose expressions may still fill something in. Only a pass that
// changes nothing closes the dialog.
void FrmPera::ok()
{
    if (MarkGr)
        m_z->prompter().message(MsgPrintContract, frame::Icon::Exclamation);
    // A number or date box still holding what no rule reads (Enter pressed in it).
    for (const Field& f : m_fields)
        if (auto* t = qobject_cast<Txt*>(f.control); t && !t->acceptTyped()) {
            t->setFocus(Qt::OtherFocusReason);
            return;
        }
    // All fields are checked again, because a value set by an expression, or one confirmed with
    // Enter, has not been through the check on leaving.
    for (const Field& f : m_fields)
        if (const std::string refused = checkField(f); !refused.empty()) {
            m_z->prompter().message(refused, frame::Icon::Stop);
            f.control->setFocus(Qt::OtherFocusReason);
            return;
        }
    // Each empty enabled field is entered in turn, which runs the validation
    // of the field left and the entry expression of the field entered.
    bool changed = false;
    QWidget* lastEmpty = nullptr;
    QWidget* left = nullptr;
    for (const Field& f : m_fields) {
        if (!f.control || !f.control->isEnabled() || f.control->isHidden())
            continue;
        // Remembered so that a value filled in by the entry expression can be noticed afterwards.
        const data::Value before = widgetValue(f.control);
        if (!emptyValue(before))
            continue;
        // Finds the part that runs a control's expressions; other widgets have none and are passed
        // over.
        auto behaviour = [](QWidget* w) -> frame::ui::EntryBehaviour* {
            if (auto* t = qobject_cast<Txt*>(w))
                return &t->entry();
            if (auto* c = qobject_cast<Cmb*>(w))
                return &c->entry();
            if (auto* s = qobject_cast<Spn*>(w))
                return &s->entry();
            return nullptr;
        };
        // Covers the setFocus below, whose events eventFilter must swallow. It has to be cleared
        // again in the same round, or ordinary focus changes would stop reaching the controls.
        m_okPass = true;
        // From the second empty field on, the one visited before is left. In the first round it is
        // the field holding the focus, if that is one of the entry fields.
        if (left) {
            if (auto* b = behaviour(left))
                b->left(Qt::TabFocusReason);
        } else if (QWidget* focused = QApplication::focusWidget(); focused && fieldOf(focused)) {
            if (auto* b = behaviour(focused))
                b->left(Qt::TabFocusReason);
        }
        if (auto* b = behaviour(f.control))
            b->entered(Qt::TabFocusReason);
        f.control->setFocus(Qt::OtherFocusReason);
        m_okPass = false;
        left = f.control;
        lastEmpty = f.control;
        if (!(widgetValue(f.control) == before))
            changed = true;
    }
    // The user gets to see what was filled in before accepting. If the first of two empty fields
    // receives 100, the dialog stays open; the next press visits only the second, and closes if
    // that stays empty.
    if (changed) {
        if (lastEmpty)
            lastEmpty->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Show returns this flag, so it must be set before the dialog closes.
    NewIzch = true;
    if (m_changeTool)
        m_changeTool(true);
    // Tells the destructor that the toolbar is already on again.
    m_toolOff = false;
    QDialog::accept();
}

// Also reached by Esc, for which QDialog calls this virtual method, so the numbers and the toolbar
// are restored in that case too.
void FrmPera::reject()
{
    // A civil-contract kind chosen and cancelled gives its numbers back.
    m_z->oSm->GrDogN = m_grDogN;
    m_z->oSm->GrSkaN = m_grSkaN;
    NewIzch = false;
    if (m_changeTool)
        m_changeTool(true);
    m_toolOff = false;
    QDialog::reject();
}

// No value means there is no such control, which differs from a control that is empty.
std::optional<data::Value> FrmPera::controlValue(std::string_view name) const
{
    if (QWidget* w = control(name))
        return widgetValue(w);
    return std::nullopt;
}

// A name without a control is ignored, so callers may set fields the chosen kind does not have.
void FrmPera::setControlValue(std::string_view name, const data::Value& value)
{
    if (QWidget* w = control(name))
        setWidgetValue(w, value);
}

// Names are compared without regard to case and the first match wins. Hidden and disabled controls
// are found too.
QWidget* FrmPera::control(std::string_view name) const
{
    const QString n = qs(name);
    for (const Field& f : m_fields)
        if (f.control && f.control->objectName().compare(n, Qt::CaseInsensitive) == 0)
            return f.control;
    return nullptr;
}

} // namespace kb::payroll::ui

#pragma once

// The person page's form without its window: the binder `proba` with its
// name tables (control name, wzPerson field), the values the controls hold,
// the page's five states and the commands New, Edit, Save, Cancel and
// Delete with their checks and writes. The Qt page binds its widgets to the
// tables by name and shows what the form holds; every rule runs here.
//
// What the shell does around the page (the tree, the toolbar, the pay
// sheet) comes through PersonFormHost.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "data/table_access.h"
#include "frame/keyed_formulas.h"
#include "platform/date.h"

namespace kb::dbf {
class Io;
}

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {

// Messages of the page, as the user sees them.
inline constexpr std::string_view MsgEditingGuard =
    "Опитвате се да въведете или да коригирате лице!\nАко наистина се отказвате от операцията натиснете бутон Отказ.";
inline constexpr std::string_view MsgCorrectWithNew = "Опитвате се да коригирате чрез бутон НОВ!";
inline constexpr std::string_view AskOtherUnit =
    "Лицето вече е въведено в друго звено. Ако желаете до го прехвърлите в друго звено, не забравяйте след това да "
    "изтриете лицето от старото звено и след това да го маркирате в новото, че ще го предавате в НОИ. Ще "
    "продължите ли?";
inline constexpr std::string_view MsgErrorsHead = "За лицето са открити следните грешки:";
inline constexpr std::string_view MsgErrorsTail =
    "Данните на лицето няма да бъдат ЗАПИСАНИ!\nОтстранете грешките и опитайте пак!";
inline constexpr std::string_view AskCategory =
    "Несъответствие между кода на длъжността и категорията персонал. Това не е желателно да се прави. Ще продължите "
    "ли въпреки това?";
inline constexpr std::string_view MsgWriteFailed = "Грешка при записване на данните. Обадете се на разработчика.";
inline constexpr std::string_view MsgDuplicateContract = "Дублиран номер на трудов договор.";
inline constexpr std::string_view MsgNoRights = "Нямате права да променяте въведаната информация!";
inline constexpr std::string_view AskDelete = "ВНИМАНИЕ, опитвате се да изтриете запис!\nНаистина ли желаете това?";
inline constexpr std::string_view TitleDelete = "ИЗТРИВАТЕ ЗАПИС!!!";
inline constexpr std::string_view AskSex =
    "ВНИМАНИЕ! Грешите при определяне пола на лицето! Сигурно ли е, че това е окончателното ви решение?";
inline constexpr std::string_view MsgPasswordRefused =
    "Паролата за документите на лицето не може да бъде съхранена.\nДанните на лицето няма да бъдат ЗАПИСАНИ!";
inline constexpr std::string_view TipLastContract = "Предполагаем последен №: ";

// The check lines of the save, each ending in a comma.
namespace check {
inline constexpr std::string_view BadEgn = "- грешно ЕГН,";
inline constexpr std::string_view NoBirthDate = "- рожденната дата на чуждите граждани е задължителна,";
inline constexpr std::string_view EgnLength = "- ЕГН/ЛНЧ трябва да бъде 10 цифрено число,";
inline constexpr std::string_view NoName = "- няма въведено малко име,";
inline constexpr std::string_view NoFather = "- няма въведено бащино име,";
inline constexpr std::string_view NoFamily = "- няма въведено фамилно име,";
inline constexpr std::string_view NoPosition = "- няма въведена длъжност,";
inline constexpr std::string_view BadPosition = "- проблем със длъжността обадете се на разработчика,";
inline constexpr std::string_view NoCategory = "- няма въведена категория персонал,";
inline constexpr std::string_view NoCalendar = "- няма въведен календар,";
inline constexpr std::string_view NoDistrict = "- няма въведен окръг,";
inline constexpr std::string_view NoEducation = "- няма въведено образование,";
inline constexpr std::string_view NoInsuredKind = "- няма въведен код за вид осигурен,";
inline constexpr std::string_view NoActivity = "- няма въведена икономическа деиност,";
inline constexpr std::string_view BadMail = "- грешно въведен eMail адрес,";
inline constexpr std::string_view NoRights = "- нямате права да променяте въведаната информация,";
inline constexpr std::string_view NoHireDate = "- няма въведена дата на постъпване,";
inline constexpr std::string_view NegativeSalary = "- основната заплата не може да бъде отрицателна,";
inline constexpr std::string_view LeaveBeforeHire = "- датата на напускане е преди датата на постъпване,";
} // namespace check

// --- The binder's name tables ---------------------------------------------

struct TextBinding {
    const char* control;
    const char* field;
};
struct ComboBinding {
    const char* control;
    const char* shown; // the field whose text the combo shows
    const char* list;  // the list bound to it
    const char* code;  // the zKadri / zPerson field its chosen code goes to
};
struct CheckBinding {
    const char* control;
    const char* field;
};

// The binder `proba` (oKd): the three pairs of name tables, in their order.
class proba {
public:
    proba() { Init(); }
    void Init();

    std::vector<std::string> imeFTxt, imeTTxt; // 31 text boxes
    std::vector<std::string> imeFCmb, imeTCmb, imeDCmb, imeCCmb; // 10 combo boxes (imeCCmb: code fields)
    std::vector<std::string> imeFChk, imeTChk; // 3 check boxes
};

// --- States -----------------------------------------------------------------

enum class PageState { Empty, Unit, Idle, NewEntry, Edit };

struct Buttons {
    bool New = false, Edit = false, Delete = false, Save = false, Cancel = false, Notices = false;
    friend bool operator==(const Buttons&, const Buttons&) = default;
};
Buttons buttonsOf(PageState state);

// --- Pure rules ---------------------------------------------------------------

// The leave entitlement of an employment in days: the firm's default leave
// times the share of the year employed; 0 for the kinds '12' and '14'.
struct LeaveYear {
    Date BegGod, EndGod;
    int DniGod = 365;
    int DefOtp = 0;
};
int leaveEntitlement(const Date& hire, const Date& leave, std::string_view vidOsig, const LeaveYear& year);

// The standard rates and items of an insured kind for a new month row.
struct DooRow {
    double Pens = 0, Upf = 0, Tzp = 0, Dzp1 = 0, Dzp2 = 0, Ozm = 0, Pkb = 0, Zzo = 0;
    std::string KodN, KodU, KodU60;
};
// The file of the newest DOO<year> table of the firm folder from `year` down
// to 2003; nothing when there is none.
std::optional<std::pair<int, std::filesystem::path>> findDoo(const std::filesystem::path& folder, int year);
// The first row of the table with VidOs = kind (nothing without one).
std::optional<DooRow> dooRowOf(const std::filesystem::path& table, std::string_view kind);
// The month row's rates (and, for a new employment, its items) from a DOO
// row; `ownAccrual` / `ownDeduction` give the firm's own code of a standard
// code, empty when the firm has no such kind.
struct DooInput {
    int dooYear = 0;           // the year of the table found
    std::string kind;          // the insured kind
    double PrTzPb = 0;         // the firm's work-accident rate
    bool newEmployment = true; // false: an edit that changed the kind (rates only)
    bool bornAfter1959 = true;
};
data::Changes dooDefaults(const std::optional<DooRow>& row, const DooInput& in,
                          const std::function<std::string(std::string_view)>& ownAccrual,
                          const std::function<std::string(std::string_view)>& ownDeduction);

// The definition of a bound field of zKadri or zPerson; null for another name.
const kb::dbf::FieldDef* boundFieldDef(std::string_view field);

// The credential-store key of a person's document password in a firm.
std::string personPasswordKey(const std::filesystem::path& firmFolder, std::string_view egn);

// --- The shell around the page ------------------------------------------------

// Rewrites the institute program's insured-persons file; the benefit
// subsystem provides it, until then nothing is written (false).
class InsuredUpdater {
public:
    virtual ~InsuredUpdater() = default;
    virtual bool UpdateInsured() { return false; }
};

class PersonFormHost {
public:
    virtual ~PersonFormHost() = default;
    // The toolbar's firm, calendar, drag-and-drop and search buttons.
    virtual void ChangeTool(bool on) {}
    virtual void enableTree(bool on) {}
    // The tree rebuilt from wzPerson (a transfer keeps the pay sheet where it is).
    virtual void FillTree(bool transfer) {}
    // Selects the node and runs the selection handler (which calls
    // select()); false when there is no tree to do it (the form then
    // selects itself).
    virtual bool selectNode(const std::string& key) { return false; }
    // The person node after the selected one at the same level; nothing when
    // the next node is no person or there is none.
    virtual std::optional<std::string> nextPersonNode() { return std::nullopt; }
    // The selected node's text after an edit.
    virtual void setNodeText(const std::string& text) {}
    // The month of the current employment loaded into the pay sheet (FillFish).
    virtual void FillFish(frame::ZFormc& z);
    // The pay sheet's save of the loaded month into the selected employment.
    virtual bool saveMonth(frame::ZFormc& z);
    // The form's values or state changed: show them.
    virtual void formChanged() {}
};

// --- The form -----------------------------------------------------------------

class PersonForm {
public:
    // All three outlive the form; `io` replaces the tables' I/O (tests).
    PersonForm(frame::ZFormc& z, PersonFormHost& host, InsuredUpdater& insured,
               std::shared_ptr<dbf::Io> io = {});

    const proba& oKd() const { return m_oKd; }

    // --- Values -----------------------------------------------------------
    // A bound field's value as the control holds it (a combo: its code).
    data::Value get(std::string_view field) const;
    std::string text(std::string_view field) const; // trimmed text
    void set(std::string_view field, data::Value value);

    // The lists of the combo boxes (shown column first, then the code), by
    // the list name of the binder; InitCmb loads them, RlsCmb empties them.
    void InitCmb();
    void RlsCmb();
    const frame::ListRows& list(std::string_view name) const;

    // --- The binder ---------------------------------------------------------
    void Fill(std::string_view cKey);
    void ClearP();
    void EnDis(bool lOn);
    bool enabled() const { return m_enabled; }

    // --- States and the tree -------------------------------------------------
    PageState state() const { return m_state; }
    Buttons buttons() const { return buttonsOf(m_state); }
    int Regim = 0;
    bool Premest = false;
    std::string contractTip; // the contract-number label's tooltip
    // The guard's text while an entry is open; empty otherwise.
    std::string unsavedMessage() const;

    // The tree's selection changed: z.Egn and z.Par as the shell set them;
    // `leafUnit` a unit without sub-units.
    enum class Selection { Nothing, Unit, Person };
    void select(Selection kind, bool leafUnit);

    // --- Commands ----------------------------------------------------------
    void New();
    // Leaving the personal-number box during a new entry.
    void numberLeft();
    void Edit();
    // True when the entry was stored.
    bool Save();
    void Cancel();
    void Delete();

    // Whether a bound control takes input in the current state.
    bool controlEnabled(std::string_view control) const;

    // Rule 1: the foreigner box clicked; rule 2: the sex box changed by the user.
    void foreignerClicked();
    void sexChanged(bool male);
    // Rule 3: a position chosen: an 8-character code selects its category.
    void positionChosen(std::string_view code);

    // Rule 6, the address cascade. The rows a list offers on entering (the
    // areas of the chosen district's region, the settlements of the chosen
    // area, the city districts of a settlement that has them) ...
    frame::ListRows choices(std::string_view listName) const;
    // ... and a choice made from it: top-down it empties what lies below,
    // bottom-up it fills what lies above (a city district its settlement, a
    // settlement its area, an area its district).
    void areaChosen(std::string_view ob);
    void settlementChosen(std::string_view nm);
    void cityDistrictChosen(std::string_view kraj, std::string_view kobl);

    // Rule 5: the insured kind chosen (and after Fill). For the self-insured
    // ('12') of a firm that the payment-order product also holds, from 2013,
    // the district list becomes the district-and-office list of NapSki
    // (district name, district and office code, office name).
    void insuredKindChosen(std::string_view kind);
    // The list the district combo shows: "zOkrazi" or "NapSki".
    const std::string& districtList() const { return m_districtList; }

    // Rule 7, typing into the activity list: a digit, '\b' (Backspace) or
    // 127 (Delete). Digits build a code prefix of at most four (a fifth
    // starts a new one); the first row beginning with the prefix and the
    // digit is chosen, and the digit joins the prefix only when there is one.
    void activityKey(char key);
    void activityLeft() { activityPrefix.clear(); }
    std::string activityPrefix; // what Label33 shows

private:
    struct Undo;
    bool checks(std::vector<std::string_view>& errors) const;
    bool writeAll(Undo& undo, bool& duplicateContract);
    void complete(bool duplicateContract);
    void defaultsForNew();
    void fromNotices();
    std::string mailAddress() const;
    std::optional<std::string> mailPassword() const;

    frame::ZFormc* m_z;
    PersonFormHost* m_host;
    InsuredUpdater* m_insured;
    std::shared_ptr<dbf::Io> m_io;
    proba m_oKd;
    std::map<std::string, data::Value, std::less<>> m_values; // keyed by upper-case field name
    std::map<std::string, frame::ListRows, std::less<>> m_lists;
    // The settlements (about 5,300) by area and the row of each by its code,
    // so the cascade narrows and finds without a pass over the list.
    std::map<std::string, frame::ListRows, std::less<>> m_settlementsOfArea;
    std::map<std::string, std::size_t, std::less<>> m_settlementAt;
    PageState m_state = PageState::Empty;
    bool m_enabled = false;
    std::string m_lastActivity;   // zpLNkid of the employment last filled
    std::string m_districtMark;   // the kind the district list was last set for
    std::string m_districtList = "zOkrazi";
    std::string m_legacyPassword; // from a zkMail 'address:password'
    std::optional<data::Record> m_filled; // the employment as filled (Edit compares with it)
    bool m_hasFilled = false;
};

// The archived mark c_Prik of zCnfg and Prik of oOb cleared: what is stored
// no longer matches the month's archive.
void clearArchivedMark(frame::ZFormc& z, std::shared_ptr<dbf::Io> io = {});

// Loads the month of wzPerson's current row into oSm and computes it.
void loadMonth(frame::ZFormc& z);

} // namespace kb::personnel

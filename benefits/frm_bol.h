#pragma once

// The benefit-document form FrmBol without its window: the boxes by the
// names of the dialog's controls, and the rules that run on them (opening,
// choosing a section, the number's look-up, the appendix-15 panel and its
// defaults, the list of possible documents, the declared account, delete,
// the save with its checks, the month pieces and the absences of a new sick
// leave). The dialog in ui/ shows the boxes and the enabled flags and calls
// these operations; tests drive them headless. Word templates read the
// boxes as PomD.
//
// The form works on the shared context: the person selected in the tree
// (Egn, Par) at the current row of wzPerson, oOb, oN, oSm, oKal and Doo.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benefits/register.h"
#include "platform/date.h"

namespace kb::dbf {
class Io;
}

namespace kb::frame {
class ZFormc;
}

namespace kb::data {
class Record;
}

namespace kb::benefits {

class FrmBol;

// The 2016 mode's files for the institute's desktop program: the sick-leave
// XML in NoiPath, its copy under NOI\<year> and the row of the sick-leave
// diary. The save calls it once the tables are stored.
class InstituteFiles {
public:
    virtual ~InstituteFiles() = default;
    struct Outcome {
        std::string xmlName; // the file name to keep in KdDoc; empty: none written
        bool keepOpen = false; // the diary question asked to leave the form open
    };
    virtual Outcome written(const FrmBol& form, const Document& document) = 0;
};

// Writes nothing: the files wait for their own implementation.
class NoInstituteFiles final : public InstituteFiles {
public:
    Outcome written(const FrmBol&, const Document&) override { return {}; }
};

// The boxes. Lists hold the position of the chosen item (1, 2, 3), as the
// tables store it; Combo1 0 is no section chosen, Combo3 empty no kind.
struct BolBoxes {
    int Combo1 = 0;            // "Раздел:" 1..6
    bool Check1 = false;       // "Допълнително представени приложения"
    long Text1 = 0;            // number
    std::string Text2;         // series
    int Text3 = 0;             // year
    Date Text4, Text5;         // "В отпуск от:", "до:"
    std::string Text6;         // the chosen codes, 'NN;' each
    int Text22 = 0;            // "Приложения брой:" (section IV)
    bool Check2 = false;       // "Декларирира сметка"
    std::string Combo2;        // the chosen bank's BIC; empty: none
    std::string Text7;         // IBAN
    std::string Combo3;        // the absence kind's own code
    int Text8 = 0, Text9 = 0;  // number of this appendix / appendices of the sheet
    std::string Text10;        // insured kind
    Date Text11;               // date of issue
    std::string Text12;        // incoming number
    Date Text13;               // date of presentation
    int Combo4 = 2;            // "Осигурен за риска:" 1 не, 2 да
    int Combo5 = 2;            // "Има 6 месеца:" 1 не, 2 да, 3 непопълнено
    Date Text14;
    int Combo6 = 3;            // "Има 12 месеца:"
    Date Text15;
    Date Text16, Text17;       // termination, interruption
    Date Text19;               // job transfer
    std::string Text20;        // its order number
    Date Text21;               // the order's date
    int Combo7 = 1;            // 1 среднодневно, 2 средночасово
    double Text18 = 0;         // the average received
};

// What the dialog enables and shows.
struct BolState {
    bool sectionList = true;   // Combo1
    bool check1 = true;
    bool sectionI = false;     // number, dates, kind list
    bool list1 = false;        // the list of possible documents
    bool countShown = false;   // Text22 in place of Text6 (section IV)
    bool check2 = false;
    bool account = false;      // Combo2, Text7
    bool save = false;
    bool remove = false;
    bool panelShown = false;   // the appendix-15 panel (width 686 instead of 430)
    bool panelEnabled = false;
    bool endCaptionTo = false; // "до:" in place of "Да се яви на работа на:"
};

struct AbsenceKind {
    std::string name, code;
};
struct Bank {
    std::string name, bic;
};

class FrmBol {
public:
    enum class Outcome { Stay, Hide };

    // The context outlives the form. `today` is the clock of the rule
    // periods; `io` replaces the files' I/O (tests).
    explicit FrmBol(frame::ZFormc& z, std::function<Date()> today = &Date::today,
                    std::shared_ptr<dbf::Io> io = {});
    ~FrmBol();

    // The pay sheet's reload ("Отказ"), run after a previous-month correction
    // was booked; the institute files of the 2016 mode. Both default to none.
    void setReload(std::function<void()> reload) { m_reload = std::move(reload); }
    void setInstituteFiles(std::shared_ptr<InstituteFiles> files) { m_files = std::move(files); }

    // --- Operations ---------------------------------------------------
    void open();
    void chooseSection(int section);
    // Leaving the number box; Hide when the user declined to delete the
    // appendices 15 of a marked sheet.
    Outcome leaveNumber();
    void chooseKind(std::string_view code);
    void leaveEndDate();
    void clickDocument(int item);      // 0-based in offered()
    void rightClickDocument(int item);
    void setDeclared(bool on);         // the click of "Декларирира сметка"
    void leaveIban();
    Outcome remove();
    Outcome save();

    // The month pieces and the absence line.
    void Make_4();
    static Date FOt_2016(int nGod, Date dOt, Date dDo, Date dBreak);
    void AddOts(std::string_view cKod, std::string_view cIme, Date dOt, Date dDo, int nDni);

    // --- State ----------------------------------------------------------
    BolBoxes box;
    BolState state;
    bool Kor = false;
    bool lP15 = false;
    bool lIban = false;
    std::vector<KodDocRow> KodDoc;
    int Br4 = 0;
    std::array<std::string, 8> R4{}; // R41 .. R48

    bool mode2016() const;
    const std::vector<KodDocRow>& offered() const { return m_offered; }
    const std::vector<AbsenceKind>& kinds() const { return m_kinds; }
    const std::vector<Bank>& banks() const { return m_banks; }
    // The composed sick-leave number of the boxes (series upper-cased).
    std::string number() const;
    // The last day of the sick leave: the end date under the 2011 rules,
    // the day before it (the return to work) before them.
    Date lastDay() const;
    // The person's employment: personal number, insured kind, calendar kind, hours.
    std::string egn() const;
    std::string vidOsig() const;
    frame::ZFormc& zformc() const { return *m_z; }
    BenefitRegister& registry() { return m_register; }

private:
    void fillPanel();
    void DeklSka(const Document& d);
    void generateAbsences(Date start, Date end);
    bool checks();
    void store();
    bool e15() const;
    const data::Record* person() const;
    int workingDays(Date from, Date to) const;
    void eraseXml(const std::string& name);

    frame::ZFormc* m_z; // not owned
    std::function<Date()> m_today;
    std::shared_ptr<dbf::Io> m_io;
    BenefitRegister m_register;
    std::function<void()> m_reload;
    std::shared_ptr<InstituteFiles> m_files;
    std::vector<KodDocRow> m_offered;
    std::vector<AbsenceKind> m_kinds;
    std::vector<Bank> m_banks;
    std::optional<Document> m_found; // the first document of the last look-up
};

// Messages of the form, as the dialog and tests name them.
inline constexpr std::string_view TitleDocChoice = "Избор на приложен документ";
inline constexpr std::string_view MsgSectionPending =
    "Такъв тип обезщетение за лицето вече е въведен! Можете само да го редактирате или изтриете!";
inline constexpr std::string_view AskDeleteDocument =
    "Ако има въведено отсъствие за този запис в месечни изменения, трябва да го изтриете ръчно! Наистина ли "
    "желаете да изтриете записа?";
inline constexpr std::string_view AskDeleteAllAppendices =
    "ВНИМАНИЕ! Ако имате повече от едно приложение 15 към този болничен, то ще бадат изтрити всички. Ще "
    "продължите ли?";
inline constexpr std::string_view AskDropAccount = "Има данни за декларирана сметка. Да ги изтрия ли?";
inline constexpr std::string_view MsgNoBankCode =
    "Няма намерен такъв банков код! Грешен IBAN! Отстранете грешката и опитайте пак.";
inline constexpr std::string_view MsgBankMismatch =
    "Няма съотсветствие между Банка и IBAN сметка. Отстранете грешката и опитайте пак.";
inline constexpr std::string_view MsgOverlap =
    "Некоректен период. Застъпва период на вече въведено отсъствие. Няма да бъде генерирано начисление, но ще "
    "бъде направен запис за НОИ.";
inline constexpr std::string_view MsgClosedYear =
    "Въвеждате отсъствие за приключена година. Няма да бъде генерирано начисление.";
inline constexpr std::string_view MsgNoHolidays =
    "Липсва информация за почивни и работни дни за зададения период. Няма да бъде генерирано начисление, но ще "
    "бъде направен запис за НОИ.";
inline constexpr std::string_view AskFix15 =
    "Несъответствие между въведените приложения 15 и списъка с приложени документи. Желаете ли да коригирам "
    "проблема?";

// "Банка:" opens this page of bank codes and BICs (a setting).
inline constexpr std::string_view BankCodesUrlSetting = "BankCodesUrl";
inline constexpr std::string_view BankCodesUrl = "https://www.bnb.bg/RegistersAndServices/RSBAEAndBIC/index.htm";

} // namespace kb::benefits

#pragma once

// The notifications on employment contracts for the revenue agency, kept in
// the free table UVED62: one pending row per employment (uParent + Egn,
// Pred empty), sent rows kept as history with the date they were written to
// an agency file. Here: the pending cursor wzVed62 with its columns, the
// checks of a notification before it is stored, its save and delete, the
// bearer who hands the file over (UVED62.MEM), the agency file
// NAP\UTD2003_<identifier>_<yyyymm>_<yyyymmdd>.TXT in the layout of the day
// it is made, with the marking of the rows it took, and the data of the four
// printouts. The dialog of
// personnel/ui/ shows what this holds and hands it the user's input.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/expr/environment.h"
#include "data/record.h"
#include "frame/agency_layouts.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {

inline constexpr std::string_view U62Caption = "Уведомления НАП";
inline constexpr int U62HelpNumber = 10100;

// The lists of the dialog, code first.
struct CodeItem {
    std::string code, text;
};
const std::vector<CodeItem>& correctionCodes();   // KKor
const std::vector<CodeItem>& documentTypes();     // TDoc
// ODog: codes ' 1'..'16'; basis 16 only when the firm's year is after 2013.
std::vector<CodeItem> contractBases(int firmYear);

// The bases of termination a notice of termination names from 01.03.2021:
// codes "01".."63" for the bases of the Labour Code and other acts, "64"
// any other.
const std::vector<CodeItem>& terminationBases();

// The characters taken out of names and codes before they are checked or
// written: 33-44, 47 and 58-127 (punctuation but '-' and '.', the Latin
// letters and the delete character).
const std::string& removalSet();

// Messages, as the system shows them.
inline constexpr std::string_view MsgErrorsHead62 = "Допуснати са следните грешки при въвеждане на уведомлението:";
inline constexpr std::string_view MsgErrorsTail62 = "Отстранете mроблемите и опитайте пак.";
inline constexpr std::string_view ErrNoTerm = " - не е попълнен срока на договора,";
inline constexpr std::string_view ErrTermNotWanted = " - основанието на договора не изисква срок на договора,";
inline constexpr std::string_view ErrDateVsType =
    " - некоректна дата на сключване на трудов дотовор спрямо тип на документа,";
inline constexpr std::string_view ErrName = " - некоректно въведено име,";
inline constexpr std::string_view ErrFather = " - некоректно въведено презииме,";
inline constexpr std::string_view ErrFamily = " - некоректно въведено фамилия,";
inline constexpr std::string_view ErrNoSalary = " - не е въведено основното трудово възнаграждение,";
inline constexpr std::string_view ErrSalaryTooLarge = " - основното трудово възнаграждение е по-голямо от допустимото,";
inline constexpr std::string_view ErrNoPosition = " - не е въведенa длъжност,";
inline constexpr std::string_view ErrNoActivity = " - не е въведенa икономическа дейност,";
inline constexpr std::string_view ErrBadActivity = " - грешен код за икономическа дейност в кадровата информация,";
inline constexpr std::string_view ErrBadPosition = " - грешен код за длъжност (липсва в НКПД),";
inline constexpr std::string_view ErrNoLeaving = " - не е въвдена датата на прекраняване на трудовия дагаовар,";
inline constexpr std::string_view ErrBadLeaving = " - некоректна дата на напускане,";
inline constexpr std::string_view ErrNoAgreementDate =
    " - не е въвдена датата на сключване на допълнителното споразумение,";
inline constexpr std::string_view ErrBasis16 =
    "- при трудов договор по чл.233б,ал.1 от КТ, датата на сключване трябва да е по-голяма от 28.03.2014 г.";
inline constexpr std::string_view ErrNoContractDate =
    " - не е въведена дата на сключване на трудовия договор, която е задължителен елемент за уведомлението,";
inline constexpr std::string_view ErrCivil =
    " - за работощите без трудово правоотношение не е необходимо да се прави уведомление,";
inline constexpr std::string_view ErrNoTerminationBasis = " - не е избрано основанието за прекратяване на договора,";
inline constexpr std::string_view ErrAgreementSalaryTooLarge =
    " - новото основно трудово възнаграждение е по-голямо от допустимото,";
inline constexpr std::string_view WarnNoEkatte =
    "Населеното място на работодателя няма код по ЕКАТТЕ. В уведомленията е записан код 00000: "
    "попълнете населеното място в данните на фирмата.";
inline constexpr std::string_view MsgDateBefore2003 = "Датата не може да бъде преди 01.01.2003г.";
inline constexpr std::string_view AskDelete62 = "Наистина ли желаете да изтриете уведомлението на лицето?";
inline constexpr std::string_view MsgNoPersonNotices = "За лицето няма създавани уведомления!";
inline constexpr std::string_view TitlePersonNotices = "Уведомления чл.62";
inline constexpr std::string_view MsgBadBearer =
    "Некоректно попълнени данни на приносителя. Отстранете проблема и опитайте пак";
inline constexpr std::string_view MsgNothingToSend = "Няма съставени уведомления за предаване в НАП.";
inline constexpr std::string_view TitleNothingToSend = "ВНИМАНИЕ";
inline constexpr std::string_view AskTimeSuffix = "Желаете ли да включа текущото време към името на файла?";
inline constexpr std::string_view AskOverwrite62 =
    "Вече има създаден файл за уведомления по чл. 62 през този ден. Да го припокрия ли?";
inline constexpr std::string_view MsgFileNotMade62 =
    "Не мога да създам файла. По всяка вероятност друго приложение работи със файла, който искам да създам. "
    "Отстранете проблема и опитайте пак!";

// Subjects of the printouts.
inline constexpr std::string_view SubjectNotice62 = "Уведомлениe за НАП";
inline constexpr std::string_view SubjectPersonNotices = "Уведомления за НАП";
inline constexpr std::string_view SubjectPendingList = "Списък за уведомленията за предаване";
inline constexpr std::string_view SubjectLetter62 = "Придружително писмо";

// The software producer's identifier of the agency file's last field is
// frame::softwareProducerId (PRODUCER.MEM of the program folder).

// What the dialog holds of one notification.
struct Notice62 {
    std::string KKor = "0";
    std::string TDoc = "1";
    int ODog = 1; // 1..16
    Date Srok, DataDpSp;
    bool Ch_Dlg = false;
    double NewZap = 0;
    std::string NewDlg;   // from 2009: the position of the code list
    std::string OPrek;    // a termination from 01.03.2021: the basis, "01".."64"
    std::string activity; // before 2009: the activity of the code list
};

// The bearer of UVED62.MEM.
struct Bearer62 {
    std::string egn, ime, prz, fam, lkN;
    Date lkD;
    bool printDate = false; // cPrinos_PDt
};

// What opening the dialog for the selected employment shows.
struct Opening62 {
    bool hasPending = false;
    Notice62 notice;         // the pending row, or the defaults
    std::string egn, fullName;
    bool activityEra = false; // before 2009: the code list holds activity codes
    std::string codeCaption;  // "Код НКИД:" or "Осн.Зап.:"
    bool codeListEnabled = false;
    std::string code;         // the code the list shows
    double salary = 0;        // the new-salary box (from 2009)
    bool personNoticesEnabled = false; // from 2007
    bool terminationBasis = false;     // a file made today names a termination's basis
};

// A printout for the preview: the layout over the rows, with variables.
struct Print62 {
    std::string layout;     // "report\U62"
    std::string subject;
    std::string cursorName; // how the layout names the rows
    data::Cursor rows{"wzVed62", nullptr};
    expr::Computation vars;
};

// The agency file run's outcome.
struct File62 {
    bool written = false;
    std::filesystem::path path;
    std::string shownName; // "Nap\UTD2003_..."
    int regular = 0, corrections = 0, deletions = 0;
};

class Uved62 {
public:
    // Bytes written whole to a file; false when they could not be.
    using Writer = std::function<bool(const std::filesystem::path&, const std::string&)>;

    // The context outlives this; the employment is the tree's selection.
    explicit Uved62(frame::ZFormc& z);

    // wzVed62: false, the selected employment's pending row; true, every
    // pending row of the firm (by unit key, then personal number). Rows whose
    // employment is not in wzPerson are left out.
    void sele_u62(bool lOb);
    const data::Cursor& wzVed62() const { return m_wzVed62; }

    bool anyPending() const;
    Opening62 open() const;

    // The error lines of a save, in order (empty: none).
    std::vector<std::string> check(const Notice62& n) const;
    // The message of the lines, as shown.
    static std::string errorMessage(const std::vector<std::string>& lines);
    // "Запис": checks (showing the message) and stores; true when stored.
    bool save(const Notice62& n);
    // "Изтриване" after its question; true when deleted.
    bool remove();
    // A term or agreement date left: false, after its message, before 2003.
    bool dateAccepted(const Date& d) const;

    // The activity codes (code, name) and the positions of NKP (code, name),
    // by code.
    std::vector<CodeItem> activities() const;
    std::vector<CodeItem> positions() const;

    Bearer62 loadBearer() const;
    bool bearerValid(const Bearer62& b) const;
    // Bearer "Запис": stores a valid bearer, else its message; the result.
    bool saveBearer(const Bearer62& b);
    // The bearer list: every person by personal number (egn, first, father's
    // and family name, identity card and its date).
    std::vector<Bearer62> persons() const;

    // The printouts; nothing when there is nothing to print (the person's
    // list then after its message).
    std::optional<Print62> noticePrint();
    std::optional<Print62> personNotices();
    std::optional<Print62> pendingList();
    Print62 letter(const File62& file, const Bearer62& b) const;

    // "Текстови файлове" up to the letter, with the bearer of the dialog.
    File62 writeFile(const Bearer62& bearer);

    // One record of the file (without CR LF) of a row of wzVed62 in the
    // layout of the day the file is made; `ekatte` is the workplace's code.
    static std::string fileLine(const data::Record& row, std::string_view bulstat, std::string_view producerId,
                                frame::NoticeLayout layout = frame::NoticeLayout::Record2003,
                                std::string_view ekatte = "00000");
    // The workplace's ЕКАТТЕ code: the settlement of the firm's address in
    // the template's list of settlements; empty when it cannot be set.
    std::string workplaceEkatte() const;
    std::string producerId() const;

    void setWriter(Writer w) { m_writer = std::move(w); }

private:
    const data::Record* employment() const;
    std::string clean(std::string_view s) const;
    // The layout of a file made today, and whether it asks a termination's basis.
    frame::NoticeLayout layoutToday() const;
    bool terminationBasisWanted() const { return layoutToday() == frame::NoticeLayout::Record2021; }
    std::optional<data::Record> pendingRow(std::uint32_t* recno = nullptr) const;
    // wzVed62 selected as by sele_u62 for a layout over it.
    std::optional<Print62> pendingPrint(bool lOb, std::string_view layout, std::string_view subject);

    frame::ZFormc& m_z;
    data::Cursor m_wzVed62;
    std::vector<std::uint32_t> m_recnos; // of the rows of wzVed62 in UVED62
    std::vector<data::Record> m_stored;  // the UVED62 rows as selected
    Writer m_writer;
};

} // namespace kb::personnel

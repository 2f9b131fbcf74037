#pragma once

// The 2016 mode's sick-leave XML (root BPril9) for the institute's desktop
// program: written into the firm's folder of that program under the name
// kept with the document or a new one, copied to NOI\<year>\ of the firm
// folder, and its name kept in KdDoc; then the sheet's row in the
// sick-leave diary.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "benefits/frm_bol.h"
#include "platform/date.h"

namespace kb::benefits {

// The moment of a save, as the file name and DateSaved/TimeSaved take it.
struct NoiClock {
    Date date;
    int hour = 0, minute = 0, second = 0;
    static NoiClock now();
};

// Everything the file holds apart from the form's boxes.
struct Bpril9Input {
    std::map<std::string, std::string> company; // the Company file's element values by name
    std::optional<std::array<std::string, 5>> representative; // FirstName .. City
    std::string Bulstat, FirmNm;
    // The person's employment.
    std::string zkName, zkTate, zkFamil, zkEgn, zkNasM, zkPKod, zkAdres, zkLTel, zkMail, zpVidOsig;
    bool zkLnch = false;
    Date zpDataNap;
    std::string district;   // the district name of zkOkrag
    Date contractTerm;      // Srok of the employment's first notice; empty: none or no term
    bool hasNotice = false;
    std::string number;     // the document number, 12 characters
    std::vector<std::string> pieces; // the month pieces 'MMYYYYDDDDNNH'
    std::string bankName;
    std::string producerId;
    NoiClock clock;
};

std::string bpril9Xml(const BolBoxes& box, const Bpril9Input& in);

// "p9Save<bulstat>_<yyyy>-<dd>-<m>--<hh>-<mm>-<ss>.xml".
std::string bpril9Name(std::string_view bulstat, const NoiClock& clock);
// True for a kept name the save may reuse: a bare name "p9Save….xml".
bool keptBpril9Name(std::string_view name);

class NoiSickLeaveFiles final : public InstituteFiles {
public:
    explicit NoiSickLeaveFiles(std::function<NoiClock()> clock = &NoiClock::now) : m_clock(std::move(clock)) {}
    Outcome written(const FrmBol& form, const Document& document) override;

private:
    std::function<NoiClock()> m_clock;
};

inline constexpr std::string_view TitleNoiRenamed = "ВНИМАНИЕ!";
inline constexpr std::string_view MsgNoiRenamed =
    "Този болничен лист най-вероятно е коригиран през програмата на НОИ, което е довело до промяна на името на "
    "файла. Има опасност да предадете дублиран този болничен лист. Проверете в папка съхранени на програмата на "
    "НОИ и изтрийте ненужния файл. Този болничен ще бъде записан във файл с име ";

} // namespace kb::benefits

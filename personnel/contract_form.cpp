/*
 * Prepares, keeps and hands out the inputs of the employment contract. contractOpening collects
 * what the tree selection, the firm and the person-month supply; the ContractForm constructor
 * merges that with the settings file, and creates the file first when it is missing. The caller
 * then edits the public members, calls basisChanged after a new basis, and confirm writes the
 * recurring inputs back. controls turns the current state into named values, with list positions
 * replaced by their texts. Positions count from 1 throughout.
 */
#include "personnel/contract_form.h"

#include <algorithm>
#include <cmath>

#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "personnel/document_forms.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::personnel {

// The order is part of the logic: basisChanged tests positions, the constructor preselects 1 or 2,
// and a notification's osdog is used as a position here. Inserting or moving an entry changes the
// meaning of all three.
const std::vector<std::string>& contractBasisEntries()
{
    static const std::vector<std::string> v = {
        "чл. 67, ал. 1, т. 1 от Кодекса на труда",
        "чл. 68, ал. 1, т. 1 от Кодекса на труда",
        "чл. 68, ал. 1, т. 2 от Кодекса на труда",
        "чл. 68, ал. 1, т. 3 от Кодекса на труда",
        "чл. 68, ал. 1, т. 4 от Кодекса на труда",
        "чл. 68, ал. 1, т. 5 от Кодекса на труда",
        "чл. 70 от Кодекса на труда със срок на изпитване",
        "споразумение по чл. 107 във връзка с чл. 83",
        "споразумение по чл.107 във връзка с чл.89",
        "чл. 110 от Кодекса на труда",
        "чл. 111 от Кодекса на труда",
        "чл. 114 от Кодекса на труда",
        "постановление по чл. 405а от Кодекса на труда",
        "чл. 230 от Кодекса на труда за ученичество",
        "чл. 259 от Кодекса на труда за вътрешно заместване",
        "чл.67, ал.1, т. 1 и във връзка с чл.70, ал. 1 от Кодекса на труда",
        "чл.68, ал.1, т. 1 и във връзка с чл.70, ал. 1 от Кодекса на труда",
    };
    return v;
}

// The position is stored as cOsn9 and set by number in basisChanged, so new entries belong at the
// end.
const std::vector<std::string>& contractTerms()
{
    static const std::vector<std::string> v = {"неопределено време", "определен срок",
                                               "изпитателен срок в полза на работодателя",
                                               "изпитателен срок в полза на работника",
                                               "изпитателен срок в полза на двете страни"};
    return v;
}

const std::vector<std::string>& contractWorkingTimes()
{
    static const std::vector<std::string> v = {"пълно", "намалено", "намалено-часово", "в определени дни",
                                               "ненеормиран работоен ден"};
    return v;
}

const std::vector<std::string>& contractNotices()
{
    static const std::vector<std::string> v = {"един месец", "два месеца", "три месеца", "шест месеца"};
    return v;
}

ContractOpening contractOpening(const frame::ZFormc& z, const std::string& unitName, bool wordOutput)
{
    ContractOpening in;
    in.firm = z.firmFolder;
    in.today = Date::today();
    in.unitName = unitName;
    in.wordOutput = wordOutput;
    // Without a selected employment the defaults of ContractOpening stay: no end date and 8 hours,
    // which the form shows as entry 1 of both the basis and the working time.
    if (const data::Record* e = selectedEmployment(z)) {
        in.hasEndDate = e->has("zpDataNap") && e->operator[]("zpDataNap").isDate() &&
                        !e->operator[]("zpDataNap").asDate().isEmpty();
        in.dailyHours = frame::numericOf(*e, "zpRabVrem");
    }
    if (z.oOb) {
        in.firmTown = z.oOb->FirmGr;
        in.DefOtp = z.oOb->DefOtp;
        const std::string egn(text::trim(z.Egn));
        // The loop runs to the end on purpose of the result: a later matching row overwrites an
        // earlier one, so the last in table order counts. The basis is taken unchecked here; the
        // constructor tests its range.
        for (const data::Record& n : z.oOb->crRtd)
            if (frame::trimmedOf(n, "egn") == egn && frame::numericOf(n, "tdok") == 1) {
                in.notificationBasis = static_cast<int>(frame::numericOf(n, "osdog"));
                in.notificationHire = n.has("post") && n["post"].isDate() ? n["post"].asDate() : Date();
            }
    }
    if (z.oSm) {
        in.RPlOtp = z.oSm->RPlOtp;
        in.GOtpDopal = z.oSm->GOtpDopal;
    }
    return in;
}

ContractForm::ContractForm(const ContractOpening& in) : m_in(in)
{
    Combo1 = in.hasEndDate ? 2 : 1;
    Combo3 = in.dailyHours != 8 ? 2 : 1;
    const std::filesystem::path file = paths::resolve(in.firm, ContractSettingsFile);
    SettingsFile s;
    if (std::filesystem::exists(file)) {
        s = SettingsFile::read(file);
    } else {
        // The unit name reaches Text3 only through this first writing. Once the file exists, its
        // stored text is shown instead, whichever unit is selected.
        s.set("cOsn3", in.unitName);
        s.set("cOsn5", std::string(10, ' '));
        s.set("cOsn6", std::string(25, ' '));
        s.set("cOsn7", std::string(10, ' '));
        s.set("cOsn9", 1.0);
        s.set("cOsnA", std::string());
        s.set("cOsnB", std::string(90, ' '));
        s.set("cOsnC", std::string());
        s.set("cOsnD", 1.0);
        if (in.wordOutput)
            s.set("cOsnV", 1.0);
        s.write(file);
    }
    // A valid basis from the notification takes precedence over the one derived from the end date.
    // A value outside the list, such as 0 or 18, leaves the derived one in place.
    if (in.notificationBasis && *in.notificationBasis >= 1 &&
        *in.notificationBasis <= static_cast<int>(contractBasisEntries().size()))
        Combo1 = *in.notificationBasis;
    Text1 = in.notificationBasis ? in.notificationHire : in.today;
    if (Text1.isEmpty())
        Text1 = in.today;
    Text2 = in.firmTown;
    // A missing number or one outside 1 to count falls back to entry 1, so a damaged or older file
    // cannot select an entry that does not exist.
    auto entry = [&](std::string_view key, int count) {
        const int n = static_cast<int>(s.number(key, 1));
        return n >= 1 && n <= count ? n : 1;
    };
    Combo2 = entry("cOsn9", static_cast<int>(contractTerms().size()));
    Text3 = s.text("cOsn3");
    Text4 = s.text("cOsn5");
    Text5 = s.text("cOsn6");
    Text7 = s.text("cOsn7");
    // The basic leave is the total less the additional part, but not below the firm's default.
    // With RPlOtp 26, GOtpDopal 4 and DefOtp 20 it is 22; with no person-month the difference is 0
    // and the default 20 shows. The cast drops any fraction.
    Text8 = static_cast<int>(std::max(in.RPlOtp - in.GOtpDopal, static_cast<double>(in.DefOtp)));
    Text9 = static_cast<int>(in.GOtpDopal);
    Edit1 = s.text("cOsnC");
    Text15 = s.text("cOsnB");
    Combo4 = entry("cOsnD", static_cast<int>(contractNotices().size()));
    Edit2 = s.text("cOsnA");
    Text6 = in.today;
    // A stored variant that is not a number counts as 1.
    const auto v = s.get("cOsnV");
    Combo5 = v && std::holds_alternative<double>(*v) ? static_cast<int>(std::get<double>(*v)) : 1;
}

// Overwrites whatever term was chosen before. Basis 7 gives the first trial-period term (3), basis
// 4 the fixed term (2), basis 1 the indefinite one (1).
void ContractForm::basisChanged()
{
    if (Combo1 == 7)
        Combo2 = 3;
    else if ((Combo1 >= 2 && Combo1 <= 6) || (Combo1 >= 8 && Combo1 <= 12))
        Combo2 = 2;
    else
        Combo2 = 1;
}

void ContractForm::confirm()
{
    const std::filesystem::path file = paths::resolve(m_in.firm, ContractSettingsFile);
    // Reading the file again before setting keys keeps those not set here, such as cOsnV when
    // there is no word-processor output. The dates, town, basis, working time and leave days are
    // not stored, as each opening derives them anew.
    SettingsFile s = SettingsFile::read(file);
    s.set("cOsn3", Text3);
    s.set("cOsn5", Text4);
    s.set("cOsn6", Text5);
    s.set("cOsn7", Text7);
    s.set("cOsn9", static_cast<double>(Combo2));
    s.set("cOsnA", Edit2);
    s.set("cOsnC", Edit1);
    s.set("cOsnB", Text15);
    s.set("cOsnD", static_cast<double>(Combo4));
    if (m_in.wordOutput)
        s.set("cOsnV", static_cast<double>(Combo5));
    s.write(file);
    // Set last, so a failed read or write leaves it false.
    lRet = true;
}

Controls ContractForm::controls() const
{
    // A position outside its list yields an empty text instead of reading past the end.
    auto entry = [](const std::vector<std::string>& list, int i) {
        return i >= 1 && i <= static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i - 1)] : std::string();
    };
    return {{"Text1", Text1},
            {"Text2", Text2},
            {"Combo1", entry(contractBasisEntries(), Combo1)},
            {"Combo2", entry(contractTerms(), Combo2)},
            {"Combo3", entry(contractWorkingTimes(), Combo3)},
            {"Combo4", entry(contractNotices(), Combo4)},
            {"Combo5", Combo5Text},
            {"Text3", Text3},
            {"Text4", Text4},
            {"Text5", Text5},
            {"Text7", Text7},
            {"Text8", static_cast<double>(Text8)},
            {"Text9", static_cast<double>(Text9)},
            {"Text11", Text11},
            {"Text12", Text12},
            {"Text13", Text13},
            {"Edit1", Edit1},
            {"Text15", Text15},
            {"Edit2", Edit2},
            {"Text6", Text6}};
}

} // namespace kb::personnel

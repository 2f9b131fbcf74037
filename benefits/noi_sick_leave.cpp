#include "benefits/noi_sick_leave.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "benefits/noi_xml.h"
#include "benefits/sick_diary.h"
#include "data/table_access.h"
#include "frame/producer_id.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::benefits {

namespace fs = std::filesystem;
using frame::Icon;

namespace {

std::string two(int n)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

std::string trimmed(std::string_view s)
{
    return std::string(text::trim(s));
}

using frame::logicalOf;
using frame::trimmedOf;

Date dateOf(const data::Record& r, std::string_view f)
{
    return r.has(f) && r.get(f).isDate() ? r.get(f).asDate() : Date();
}

using pugi::xml_node;

void t(xml_node p, const char* name, std::string_view v)
{
    noiText(p, name, v);
}
void d(xml_node p, const char* name, Date v)
{
    NoiXmlDate(p.append_child(name), v);
}

// An account abroad: never declared here.
void otherBank(xml_node n)
{
    t(n, "IBAN", "");
    t(n, "BIC", "");
    t(n, "BankName", "");
    t(n, "BankCountryCode", "0");
    t(n, "DocName", "");
    t(n, "DocData", "");
}

std::string value(const std::map<std::string, std::string>& m, const char* key)
{
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

// The element values of the Company file (its leaves, by name).
std::map<std::string, std::string> readCompany(const fs::path& file)
{
    std::map<std::string, std::string> out;
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        throw NoiFileError("Не може да бъде прочетен файл " + file.string() + "!");
    for (const pugi::xpath_node& x : doc.select_nodes("//*[not(*)]"))
        out.emplace(x.node().name(), x.node().text().get());
    return out;
}

std::optional<std::array<std::string, 5>> readRepresentative(const fs::path& file)
{
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        return std::nullopt;
    const xml_node r = doc.child("RepresentativeList").child("Representative");
    if (!r)
        return std::nullopt;
    return std::array<std::string, 5>{r.child_value("FirstName"), r.child_value("SurName"),
                                      r.child_value("FamilyName"), r.child_value("Position"), r.child_value("City")};
}

} // namespace

NoiClock NoiClock::now()
{
    const std::time_t tt = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&tt, &tm);
    NoiClock c;
    c.date = *Date::fromYmd(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    return c;
}

std::string bpril9Name(std::string_view bulstat, const NoiClock& c)
{
    return "p9Save" + trimmed(bulstat) + "_" + std::to_string(c.date.year()) + "-" + two(static_cast<int>(c.date.day())) +
           "-" + std::to_string(c.date.month()) + "--" + two(c.hour) + "-" + two(c.minute) + "-" + two(c.second) +
           ".xml";
}

bool keptBpril9Name(std::string_view name)
{
    const std::string u = text::toUpper(trimmed(name));
    return u.size() > 10 && u.starts_with("P9SAVE") && u.ends_with(".XML") &&
           u.find_first_of("/\\:") == std::string::npos && u.find("..") == std::string::npos;
}

std::string bpril9Xml(const BolBoxes& box, const Bpril9Input& in)
{
    const auto& c = in.company;
    pugi::xml_document doc;
    xml_node root = noiRoot(doc, "BPril9");
    t(root, "FlagDelegated", trimmed(value(c, "FlagDelegated")) == "true" ? "1" : "0");
    t(root, "TypeOfDocument", "0");
    xml_node ro = root.append_child("NSSI_RO_All");
    std::string office = trimmed(value(c, "NSSI_RO"));
    const bool number = !office.empty() && std::all_of(office.begin(), office.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    office = number ? std::to_string(std::stoi(office)) : "1";
    t(ro, "NSSI_RO", office);
    t(ro, "NSSI_RO_Name", KorUtp8(value(c, "NSSI_RO_Name")));
    xml_node ins = root.append_child("Insurer");
    t(ins, "FlagKasa", "0");
    t(ins, "BULSTATKasa", trimmed(in.Bulstat));
    t(ins, "BulName", KorUtp8(in.FirmNm));
    t(ins, "BULSTAT", trimmed(in.Bulstat));
    xml_node a = ins.append_child("BulAddressFull");
    t(a, "BulRegion", KorUtp8(value(c, "BulRegion")));
    t(a, "BulSubRegion", "");
    t(a, "BulCity", KorUtp8(value(c, "BulCity")));
    t(a, "BulPostalCode", trimmed(value(c, "BulPostalCode")));
    t(a, "BulAddress", KorUtp8(value(c, "BulAddress")));
    t(a, "BulPhone", trimmed(value(c, "BulPhone")));
    t(a, "BulCellPhoneNumber", trimmed(value(c, "BulCellPhoneNumber")));
    t(a, "BulEMail", trimmed(value(c, "BulMail")));

    xml_node n = root.append_child("DocList").append_child("NumberPril9");
    t(n, "Number", "1");
    t(n, "CodeOperation", "0");
    t(n, "PatientsChartNumber", in.number);
    d(n, "DateIssued", box.Text11);
    d(n, "SickLeaveStartDate", box.Text4);
    d(n, "SickLeaveEndDate", box.Text5);
    xml_node p = n.append_child("Insured");
    t(p, "FirstName", KorUtp8(in.zkName));
    t(p, "SurName", KorUtp8(in.zkTate));
    t(p, "FamilyName", KorUtp8(in.zkFamil));
    t(p, "EGN", trimmed(in.zkEgn));
    t(p, "FlagEGN", in.zkLnch ? "2" : "0");
    xml_node pa = p.append_child("InsuredAddress");
    t(pa, "EGNRegion", KorUtp8(in.district));
    t(pa, "EGNSubRegion", "");
    t(pa, "EGNCity", KorUtp8(in.zkNasM));
    t(pa, "EGNPostalCode", trimmed(in.zkPKod));
    t(pa, "EGNAddress", KorUtp8(noiAddress(in.zkAdres)));
    const std::string phone = trimmed(in.zkLTel);
    const bool mobile = IsMobileBG(phone);
    t(pa, "EGNPhone", mobile ? "" : phone);
    t(pa, "EGNCellPhoneNumber", mobile ? phone : "");
    t(pa, "EGNEMail", noiMail(in.zkMail));
    t(n, "FlagCertificate", "1");

    xml_node ce = n.append_child("Certificates");
    t(ce, "RiskInsured", box.Combo4 == 2 ? "1" : "0");
    if (trimmed(in.zpVidOsig) != "12") {
        const bool term = in.hasNotice && !in.contractTerm.isEmpty();
        t(ce, "EmploymentType", term ? "1" : "0");
        d(ce, "EploymentDateExpire", term ? in.contractTerm : Date());
        t(ce, "SelfEmploymentType", "9");
        d(ce, "SelfEmploymentDateExpire", Date());
    } else {
        t(ce, "EmploymentType", "9");
        d(ce, "EmploymentDateExpire", Date());
        t(ce, "SelfEmploymentType", "1");
        d(ce, "SelfEmploymentDateExpire", in.zpDataNap);
    }
    t(ce, "SixMonthsInsurance", Insur019(box.Combo5));
    d(ce, "DateOfAchievingInsuranceRigths", box.Text14);
    t(ce, "InsuranceRigthsOZM", Insur019(box.Combo6));
    d(ce, "DateOfAchievingInsuranceRigthsOZM", box.Text15);
    t(ce, "TypeOfInsured", box.Text10);
    t(ce, "EGNBulCountTOI", std::to_string(box.Text9));
    t(ce, "DocNumber", std::to_string(box.Text8));
    d(ce, "InsuranceTerminationDate", box.Text16);
    d(ce, "InsuranceStopDate", box.Text17);
    xml_node months = ce.append_child("SickLeaveMonths");
    for (std::size_t i = 0; i < in.pieces.size() && i < 8; ++i) {
        const std::string& s = in.pieces[i];
        if (s.size() < 13)
            continue;
        xml_node m = months.append_child("BSickLeave");
        t(m, "SickNumber", "1");
        t(m, "Month", s.substr(0, 2));
        t(m, "Year", s.substr(2, 4));
        t(m, "FromDay", s.substr(6, 2));
        t(m, "ToDay", s.substr(8, 2));
        t(m, "Days", s.substr(10, 2));
        t(m, "Hours", "");
        t(m, "PersonalLegalWorkHours", s.substr(12, 1));
    }
    const bool transfer = !box.Text19.isEmpty();
    t(ce, "FlagJobTransfer", transfer ? "1" : "0");
    xml_node j = ce.append_child("JobTransfer");
    char amount[32] = "";
    std::snprintf(amount, sizeof amount, "%.2f", box.Text18);
    const std::string measure = box.Combo7 == 2 ? "2" : "1";
    d(j, "DateOfJobTransfer", transfer ? box.Text19 : Date());
    t(j, "OrderNumberOfJobTransfer", transfer ? box.Text20 : "");
    d(j, "DateOfJobTransfer2", transfer ? box.Text21 : Date());
    t(j, "Salary_Begin", transfer ? "1" : "0");
    t(j, "SalaryMeasureForJobTransfered", transfer ? measure : "9");
    t(j, "SalaryForJobTransfered", transfer ? amount : "");
    t(j, "Salary_End", transfer ? "1" : "0");
    t(j, "SalaryMeasureForJobTransferedEnd", transfer ? measure : "9");
    t(j, "SalaryForJobTransferedEnd", transfer ? amount : "");
    t(ce, "Anketa", "0");
    t(ce, "OrderNumberAnketa", "");
    d(ce, "DateAnketa", Date());
    t(ce, "AnketaCode", "0");
    t(ce, "LeaveWithPay", "0");
    d(ce, "LeaveWithPayFrom", Date());
    d(ce, "LeaveWithPayTo", Date());
    t(ce, "OrderLeaveWithPay", "");
    d(ce, "DateOrderLeaveWithPay", Date());
    t(ce, "ChildDataFlag", "0");
    xml_node ch = ce.append_child("ChildData");
    t(ch, "BChildData", "");
    t(ch, "FlagTwins", "9");
    t(ch, "CountTwins", "");
    for (const char* f : {"ChildFlagAlive", "ChildFlagAdopted", "ChildFlagKindergarden", "FlagMissingParentsRights",
                          "FlagRestrictedParentsRights", "FlagStepParent"})
        t(ch, f, "0");
    t(ce, "FlagOtherCircumstances", "0");
    t(ce, "OtherCircumstances", "");
    d(ce, "DateOtherCircumstances", Date());
    t(ce, "NumberInEmployerRegistry", trimmed(box.Text12));
    d(ce, "DateInEmployerRegistry", box.Text13);
    t(ce, "BankAccountDeclared", box.Check2 ? "0" : "1");
    t(ce, "FlagBankAccount", box.Check2 ? "0" : "9");
    t(ce, "IBAN", box.Check2 ? box.Text7 : "");
    t(ce, "BIC", box.Check2 ? box.Combo2 : "");
    t(ce, "BankName", box.Check2 ? KorUtp8(in.bankName) : "");
    otherBank(ce.append_child("otherBankData"));

    xml_node cc = n.append_child("CertificateChanges");
    t(cc, "InsuredIsDead", "0");
    d(cc, "InsuredDateDead", Date());
    d(cc, "A2InsuranceTerminationDate", Date());
    t(cc, "A2LeaveWithPay", "0");
    d(cc, "A2LeaveWithPayFrom", Date());
    d(cc, "A2LeaveWithPayTo", Date());
    t(cc, "A2OrderLeaveWithPay", "");
    d(cc, "A2DateOrderLeaveWithPay", Date());
    t(cc, "ChildFlagAlive2", "0");
    d(cc, "ChildDeathDate", Date());
    d(cc, "TerminationDateFromDeclaration", Date());
    for (const char* f : {"A2ChildFlagAdopted", "A2ChildFlagKindergarden", "A2FlagMissingParentsRights",
                          "A2FlagRestrictedParentsRights", "A2FlagStepParent", "FamilyMemberIsDead"})
        t(cc, f, "0");
    d(cc, "FamilyMemberDateDead", Date());
    t(cc, "A2FlagOtherCircumstances", "0");
    t(cc, "A2OtherCircumstances", "");
    d(cc, "A2DateOtherCircumstances", Date());
    t(cc, "A2NumberInEmployerRegistry", "");
    d(cc, "A2DateInEmployerRegistry", Date());
    t(cc, "BankAccountChanged", "0");
    t(cc, "FlagBankAccountChanged", "9");
    t(cc, "IBAN_Changed", "");
    t(cc, "BIC_Changed", "");
    t(cc, "BankName_Changed", "");
    otherBank(cc.append_child("otherBankData_Changed"));

    xml_node r = n.append_child("Representative");
    if (in.representative) {
        const char* names[] = {"FirstName", "SurName", "FamilyName", "Position", "City"};
        for (std::size_t i = 0; i < 5; ++i)
            t(r, names[i], KorUtp8((*in.representative)[i]));
    }
    const NoiClock& k = in.clock;
    d(n, "DateCertificate", k.date);
    t(n, "DateSaved", two(static_cast<int>(k.date.day())) + "-" + two(static_cast<int>(k.date.month())) + "-" +
                          std::to_string(k.date.year()));
    t(n, "TimeSaved", two(k.hour) + ":" + two(k.minute) + ":" + two(k.second));
    t(root, "Exported", "1");
    d(root, "DateExport", k.date);
    t(root, "Source", in.producerId);
    return noiBytes(doc);
}

InstituteFiles::Outcome NoiSickLeaveFiles::written(const FrmBol& form, const Document& document)
{
    frame::ZFormc& z = form.zformc();
    frame::Prompter& prompter = z.prompter();
    try {
        const frame::ZPbl& ob = *z.oOb;
        if (ob.NoiPath.empty() || !validNoiBulstat(ob.Bulstat))
            return {};
        const fs::path folder = noiFolder(z, ob.NoiPath);
        const std::string bulstat = trimmed(ob.Bulstat);
        Bpril9Input in;
        in.company = readCompany(folder / ("c_" + bulstat + ".xml"));
        if (fs::exists(folder / "Representatives.xml"))
            in.representative = readRepresentative(folder / "Representatives.xml");
        in.Bulstat = bulstat;
        in.FirmNm = ob.FirmNm;
        if (!z.wzPerson || !z.wzPersonRow || *z.wzPersonRow >= z.wzPerson->size())
            return {};
        const data::Record& pr = (*z.wzPerson)[*z.wzPersonRow];
        in.zkName = trimmedOf(pr, "zkName");
        in.zkTate = trimmedOf(pr, "zkTate");
        in.zkFamil = trimmedOf(pr, "zkFamil");
        in.zkEgn = trimmedOf(pr, "zkEgn");
        in.zkNasM = trimmedOf(pr, "zkNasM");
        in.zkPKod = trimmedOf(pr, "zkPKod");
        in.zkAdres = trimmedOf(pr, "zkAdres");
        in.zkLTel = trimmedOf(pr, "zkLTel");
        in.zkMail = trimmedOf(pr, "zkMail");
        in.zpVidOsig = trimmedOf(pr, "zpVidOsig");
        in.zkLnch = logicalOf(pr, "zkLnch");
        in.zpDataNap = dateOf(pr, "zpDataNap");
        const std::string okrag = trimmedOf(pr, "zkOkrag");
        const fs::path templ = frame::templateFirmOf(z);
        if (!okrag.empty() && data::tableExists(templ, "Okrazi")) {
            dbf::Table okr = data::openTable(templ, "Okrazi", dbf::OpenOptions{.readOnly = true});
            for (const data::Row& row : data::readRows(okr))
                if (trimmedOf(row.record, "kod") == okrag) {
                    in.district = trimmedOf(row.record, "raion");
                    break;
                }
        }
        const std::string parent = trimmedOf(pr, "zpParent"), egn = trimmedOf(pr, "zpEgn");
        if (data::tableExists(z.firmFolder, "UVED62")) {
            dbf::Table u = data::openTable(z.firmFolder, "UVED62", dbf::OpenOptions{.readOnly = true});
            std::vector<Date> terms;
            for (const data::Row& row : data::readRows(u))
                if (trimmedOf(row.record, "uParent") == parent && trimmedOf(row.record, "Egn") == egn)
                    terms.push_back(dateOf(row.record, "Srok"));
            std::sort(terms.begin(), terms.end(), [](const Date& a, const Date& b) {
                return a.isEmpty() ? !b.isEmpty() : !b.isEmpty() && a < b;
            });
            in.hasNotice = !terms.empty();
            if (in.hasNotice)
                in.contractTerm = terms.front();
        }
        in.number = form.number();
        for (int i = 0; i < form.Br4 && i < 8; ++i)
            in.pieces.push_back(form.R4[static_cast<std::size_t>(i)]);
        for (const Bank& b : form.banks())
            if (b.bic == form.box.Combo2)
                in.bankName = b.name;
        in.producerId = frame::softwareProducerId(z);
        in.clock = m_clock();

        // The kept name, when the document has one the save wrote.
        const bool kept = keptBpril9Name(document.KdDoc);
        const std::string name = kept ? trimmed(document.KdDoc) : bpril9Name(bulstat, in.clock);
        const fs::path file = folder / name;
        if (kept && !fs::exists(file))
            prompter.message(std::string(MsgNoiRenamed) + name + ".", Icon::Information, TitleNoiRenamed);
        const std::string bytes = bpril9Xml(form.box, in);
        noiWrite(file, bytes);

        // The copy under NOI\<year>\ of the firm folder.
        const fs::path year = paths::makeFolders(z.firmFolder, "NOI\\" + std::to_string(ob.CurGod));
        noiWrite(year / (egn + "_" + in.number + ".Xml"), bytes);

        // The name kept with the pending document.
        Document keep = document;
        keep.KdDoc = name;
        WriteUnit unit;
        BenefitRegister(z.firmFolder).updateDocument(keep, unit);
        Outcome out;
        out.xmlName = name;
        out.keepOpen = saveDiaryRow(z, diaryRow(z.firmFolder, document, in.zkName, in.zkTate, in.zkFamil), in.clock.date);
        return out;
    } catch (const std::exception& e) {
        prompter.message(e.what(), Icon::Stop);
        return {};
    }
}

} // namespace kb::benefits

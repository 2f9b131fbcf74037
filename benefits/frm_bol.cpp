/*
 * Drives the entry form for sick-leave sheets and the other document sections, with the appendix
 * 15 that goes with a sheet. The entered values live in box, what is enabled or shown in state,
 * and the pending document that was found in m_found. open() loads the lists, chooseSection()
 * resets the form, and leaveNumber() or chooseSection() looks for a pending document, after which
 * fillPanel() fills the appendix. save() runs checks() first and then writes document, appendix
 * and pieces as one unit; remove() takes them out again. The returned Outcome tells the caller
 * whether the form stays or hides.
 */
#include "benefits/frm_bol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "benefits/noi_sick_leave.h"
#include "benefits/noi_xml.h"
#include "data/table_access.h"
#include "frame/contribution_profile.h"
#include "frame/iban.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/other_employers.h"
#include "platform/dbf/dbf_error.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::benefits {

namespace {

using frame::Answer;
using frame::Icon;

constexpr std::string_view CrLf = "\r\n";

// A missing field or one of another type reads as empty text, so callers can use it on records
// that lack the field. fieldNum and fieldDate follow the same rule with 0 and an empty date.
std::string fieldText(const data::Record& r, std::string_view f)
{
    if (!r.has(f) || !r.get(f).isText())
        return {};
    return std::string(text::trim(r.get(f).asText()));
}
double fieldNum(const data::Record& r, std::string_view f)
{
    return r.has(f) && r.get(f).isNumber() ? r.get(f).asNumber() : 0;
}
Date fieldDate(const data::Record& r, std::string_view f)
{
    return r.has(f) && r.get(f).isDate() ? r.get(f).asDate() : Date();
}

// GOMONTH: the same day n months later, the month's last day when it has none.
Date addMonths(Date d, int n)
{
    if (d.isEmpty())
        return d;
    int m = static_cast<int>(d.month()) - 1 + n;
    // Works on a month index from 0. For a negative index the division has to round down: January
    // minus one month gives m = -1, (-1 - 11) / 12 = -1 year, and the next line turns the index
    // into month 12.
    const int y = d.year() + (m >= 0 ? m / 12 : (m - 11) / 12);
    m = ((m % 12) + 12) % 12 + 1;
    // Tries the day itself and then earlier ones: 31 January plus one month fails for 31, 30 and,
    // outside a leap year, 29, and ends at 28 February. Days below 28 exist in every month and
    // skip the loop.
    for (unsigned day = d.day(); day >= 28; --day)
        if (auto r = Date::fromYmd(y, static_cast<unsigned>(m), day))
            return *r;
    return *Date::fromYmd(y, static_cast<unsigned>(m), d.day());
}

// Both ends belong to the period. An empty date in any of the three places gives false.
bool within(Date d, Date from, Date to)
{
    return !d.isEmpty() && !from.isEmpty() && !to.isEmpty() && d >= from && d <= to;
}

// The codes of a list of 'NN;' entries.
std::vector<std::string> codesOf(std::string_view list)
{
    // Cuts the list into steps of three bytes and keeps the semicolon, so "05;18;" gives "05;" and
    // "18;". Comparisons must therefore include the semicolon. An incomplete entry at the end is
    // dropped.
    std::vector<std::string> out;
    const std::string_view t = text::trim(list);
    for (std::size_t i = 0; i + 3 <= t.size(); i += 3)
        out.emplace_back(t.substr(i, 3));
    return out;
}

// Counts the calendar months touched, not full months: 31 January to 1 February gives 2.
int monthsSpanned(Date from, Date to)
{
    return (to.year() * 12 + static_cast<int>(to.month())) - (from.year() * 12 + static_cast<int>(from.month())) + 1;
}

dbf::OpenOptions readOnly()
{
    dbf::OpenOptions o;
    o.readOnly = true;
    return o;
}

// Needs exactly one byte, so a Cyrillic letter that looks the same in UTF-8 does not pass.
bool latinCapital(std::string_view s)
{
    return s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z';
}

} // namespace

// The form keeps a pointer to z, so z has to outlive it. The register is tied to the firm folder
// as it is at this moment; a later change of z.firmFolder does not reach it through this
// constructor. The current date comes from the today function passed in.
FrmBol::FrmBol(frame::ZFormc& z, std::function<Date()> today, std::shared_ptr<dbf::Io> io)
    : m_z(&z), m_today(std::move(today)), m_io(io), m_register(z.firmFolder, io),
      m_files(std::make_shared<NoiSickLeaveFiles>())
{
}

FrmBol::~FrmBol() = default;

bool FrmBol::e15() const
{
    return m_z->oOb && m_z->oOb->E15;
}

// Depends on the actual date from m_today, not on the working month in z.oOb, and on a path to the
// institute's program being set.
bool FrmBol::mode2016() const
{
    return m_z->oOb && !m_z->oOb->NoiPath.empty() && m_today().year() > 2015;
}

// Returns null when there is no person cursor, no current row, or a row number past the end, so
// callers have to test the result before reading fields.
const data::Record* FrmBol::person() const
{
    if (!m_z->wzPerson || !m_z->wzPersonRow || *m_z->wzPersonRow >= m_z->wzPerson->size())
        return nullptr;
    return &(*m_z->wzPerson)[*m_z->wzPersonRow];
}

std::string FrmBol::egn() const
{
    return std::string(text::trim(m_z->Egn));
}

std::string FrmBol::vidOsig() const
{
    const data::Record* p = person();
    return p ? fieldText(*p, "zpVidOsig") : std::string();
}

// The parts go in the order series, year, number. Lookups, saving and deletion all build the
// number here, so they agree on its form.
std::string FrmBol::number() const
{
    return composeBolNo(text::toUpper(text::trim(box.Text2)), box.Text3, box.Text1);
}

// With lP15 set, Text5 already is the last day of the leave. Otherwise it is the day after it, so
// 10 May as entered means a last day of 9 May.
Date FrmBol::lastDay() const
{
    if (box.Text5.isEmpty() || lP15)
        return box.Text5;
    return box.Text5.addDays(-1);
}

// --- Opening -------------------------------------------------------------------

void FrmBol::open()
{
    frame::ZFormc& z = *m_z;
    // Izch has to run before the panel is filled, because fillPanel() reads the last insured day
    // from z.Doo->endDt(). e15() being true already means that z.oOb exists.
    if (e15() && z.Doo && person())
        z.Doo->Izch(std::to_string(z.oOb->CurGod));
    // True from 1 July 2011 on. It changes the meaning of the end date, the choice of document
    // list and the checks on appendix 15.
    lP15 = m_today() > *Date::fromYmd(2011, 6, 30);
    KodDoc = kodDocTable(false);
    state = BolState();
    state.endCaptionTo = lP15;

    // Offers the kinds that are marked in Bol and have a Vid above 180. Bol may be shorter than
    // Kod, hence the second bound. A Vid that is not a number becomes 0 and falls out.
    m_kinds.clear();
    if (z.oN)
        for (std::size_t i = 0; i < z.oN->Kod.size(); ++i)
            if (i < z.oN->Bol.size() && z.oN->Bol[i] &&
                std::atoi(std::string(text::trim(z.oN->Vid[i])).c_str()) > 180)
                m_kinds.push_back({std::string(text::trimRight(z.oN->Ime[i])), std::string(text::trim(z.oN->Kod[i]))});

    m_banks.clear();
    const std::filesystem::path tmpl = frame::templateFolderOf(z);
    if (data::tableExists(tmpl, "Bank_Bic")) {
        auto t = data::openTable(tmpl, "Bank_Bic", readOnly());
        for (const data::Row& r : data::readRows(t))
            m_banks.push_back({fieldText(r.record, "Ime"), fieldText(r.record, "Bic")});
        // A stable sort leaves banks with the same name in the order of the table.
        std::stable_sort(m_banks.begin(), m_banks.end(), [](const Bank& a, const Bank& b) { return a.name < b.name; });
    }

    // This is a warning only: the form opens and accepts entries at 50 pending documents too.
    const std::size_t pendingCount = m_register.pending().size();
    if (pendingCount >= 50)
        z.prompter().message("ВНИМАНИЕ! Максимално допустимия брой записи за един текстови файл е 50. Вие сте въвели "
                             "към момента " +
                                 std::to_string(pendingCount) +
                                 ". След като направите текстови файлове към момента ще можете да продължите с "
                                 "въвеждането на останалите документи. Спазването на това изискване е във ваши ръце.",
                             Icon::Stop, frame::TitleStrong);

    // The order matters here: chooseSection() clears Combo3, so the kind can only be chosen after
    // it, and chooseKind() finds "181" only in the m_kinds list built above.
    if (mode2016()) {
        chooseSection(1);
        state.sectionList = false;
        state.check1 = false;
        state.list1 = false;
        chooseKind("181");
    }
}

// --- Sections ---------------------------------------------------------------------

void FrmBol::chooseSection(int section)
{
    // A section outside 1 to 6 leaves the form as it was.
    if (section < 1 || section > 6)
        return;
    box.Combo1 = section;
    box.Text6.clear();
    state.check1 = section != 4 && !mode2016();
    if (section == 4)
        box.Check1 = false;
    // Section 4 works with a typed count of attachments in Text22, where the other sections use
    // the list of document codes.
    state.countShown = section == 4;
    box.Text1 = 0;
    box.Text2.clear();
    box.Text3 = 0;
    box.Text4 = Date();
    box.Text5 = Date();
    box.Combo3.clear();
    if (lP15)
        KodDoc = kodDocTable(section == 1);
    state.save = true;
    state.remove = false;

    // The comma is part of the search, so a section is matched only where its digit is followed by
    // a comma in the row's list, as in "1,3,".
    const std::string digit = std::to_string(section) + ",";
    m_offered.clear();
    for (const KodDocRow& r : KodDoc)
        if (r.sections.find(digit) != std::string::npos)
            m_offered.push_back(r);
    state.list1 = !m_offered.empty() && !mode2016();
    state.sectionI = section == 1;

    // Going through setDeclared() means the user is asked before an entered bank or account is
    // dropped. On a No the tick and the account stay for the new section.
    box.Check2 = true;
    setDeclared(false);
    state.check2 = section != 4;

    m_found.reset();
    state.panelEnabled = false;
    // Outside section 1 the person and the section are enough to find a pending document, so it is
    // looked up at once and the first match is loaded. Section 1 also needs the sheet's number,
    // and its search waits for leaveNumber().
    if (section != 1) {
        const auto found = m_register.findPending(egn(), std::to_string(section), box.Check1 ? "1" : "0", std::nullopt);
        if (!found.empty()) {
            const Document& d = found.front();
            m_found = d;
            m_z->prompter().message(MsgSectionPending, Icon::Exclamation);
            box.Text6 = d.KdDoc;
            box.Text22 = d.BrDoc;
            if (d.DSka == 1)
                DeklSka(d);
            state.remove = true;
        }
    }
    state.panelShown = e15() && section == 1;
}

// Loads the declared account of a stored document. The bank is selected only when its code is in
// m_banks; otherwise the choice stays empty while the account number is still shown.
void FrmBol::DeklSka(const Document& d)
{
    box.Check2 = true;
    setDeclared(true);
    box.Text7 = d.BSka;
    box.Combo2.clear();
    for (const Bank& b : m_banks)
        if (b.bic == d.BBic)
            box.Combo2 = b.bic;
}

// --- The number ----------------------------------------------------------------------

FrmBol::Outcome FrmBol::leaveNumber()
{
    // Only section 1 has a sheet number to look up; for the rest there is nothing to do here.
    if (box.Combo1 != 1)
        return Outcome::Stay;
    box.Text2 = text::toUpper(text::trim(box.Text2));
    const std::string bolNo = number();
    // The search leaves the person open, because a sheet number may not be used for two people.
    // The person's own pending sheet comes back through the same search and is loaded for editing.
    const auto found = m_register.findPending(std::nullopt, "1", box.Check1 ? "1" : "0", bolNo);
    if (!found.empty()) {
        const Document& d = found.front();
        m_found = d;
        if (d.EGN != egn()) {
            m_z->prompter().message("Въведения номeр на болничен лист вече е въведен на лице с ЕГН " + d.EGN +
                                        "! Дублиране на номера не се допуска. Отстранете проблема.",
                                    Icon::Stop, frame::TitleStrong);
        } else {
            box.Text4 = d.BolOt;
            box.Text5 = d.BolDo;
            box.Text6 = d.KdDoc;
            box.Combo3.clear();
            for (const AbsenceKind& k : m_kinds)
                if (k.code == d.OKod)
                    box.Combo3 = k.code;
        }
        if (d.DSka == 1)
            DeklSka(d);
        state.remove = true;
        if (e15())
            fillPanel();
        return Outcome::Stay;
    }
    m_found.reset();
    state.remove = false;
    // No pending sheet has this number, yet appendices may still be stored under it. They have to
    // go before a new sheet takes the number; a refusal closes the form and leaves them alone.
    const std::size_t stored = m_register.appendices(std::nullopt, bolNo).size();
    if (stored > 0) {
        const std::string what = stored > 1 ? "въведени приложения 15" : "въведено приложение 15";
        const Answer a = m_z->prompter().ask("Към този болничен има " + what +
                                                 ". Трябва да бъдат изтрити, ако желаете да продължите с въвеждането "
                                                 "на болничния лист. В противен случай ще затворя формата. Да ги "
                                                 "изтрия ли?",
                                             Answer::No, Icon::Question, frame::TitleStrong);
        if (a == Answer::No)
            return Outcome::Hide;
        m_register.removeAppendices(std::nullopt, bolNo);
    }
    return Outcome::Stay;
}

// Selects a kind only if it is in m_kinds. An unknown code leaves the choice empty and the panel
// untouched.
void FrmBol::chooseKind(std::string_view code)
{
    box.Combo3.clear();
    for (const AbsenceKind& k : m_kinds)
        if (k.code == text::trim(code))
            box.Combo3 = k.code;
    if (!box.Combo3.empty())
        fillPanel();
}

void FrmBol::leaveEndDate()
{
    // The panel's proposed dates are compared with the end date, so in this mode a new end date
    // calls for a new filling.
    if (mode2016())
        fillPanel();
}

// --- The appendix-15 panel ---------------------------------------------------------------

void FrmBol::fillPanel()
{
    // Takes its values from the first source that fits: the stored appendix for this sheet and
    // insured kind, then another kind's appendix for the same sheet, then defaults worked out from
    // the person's record. Nothing is written to the register here.
    if (!e15() || box.Combo1 != 1)
        return;
    frame::ZFormc& z = *m_z;
    const data::Record* p = person();
    // The interruption: the day after the last insured day of the month
    // that the profile's Izch left (the leaving day, or the day before an
    // unpaid leave beyond the allowance).
    Date prek;
    // A last insured day of 14 May gives 15 May as the interruption; 31 May rolls over to 1 June.
    // An endDt of 0 leaves prek empty, which below means no interruption.
    if (p && z.Doo)
        if (const int endDt = z.Doo->endDt(); endDt > 0)
            if (const std::optional<Date> last = Date::fromYmd(z.oOb->CurGod, static_cast<unsigned>(z.oOb->CurMes),
                                                                static_cast<unsigned>(endDt)))
                prek = last->addDays(1);
    state.panelEnabled = true;

    // Without a found document an empty one stands in, so the appendices are then searched under
    // an empty number.
    const Document doc = m_found.value_or(Document());
    const std::string kind = vidOsig();
    const auto apps = m_register.appendices(egn(), doc.BolNo);
    const auto own = std::find_if(apps.begin(), apps.end(), [&](const Appendix15& a) { return a.Vid_Osg == kind; });
    box.Text10 = kind;
    auto takeAppendix = [this](const Appendix15& a) {
        box.Combo4 = a.Osg_Risk;
        box.Combo5 = a.Ima_6;
        box.Text14 = a.Data_6;
        box.Combo6 = a.Ima_12;
        box.Text15 = a.Data_12;
        box.Text16 = a.Dat_Nap;
        box.Text17 = a.Dat_Prek;
        box.Text19 = a.Dat_Tust;
        box.Text20 = a.Zap_Tust;
        box.Text21 = a.Dat_Zap;
        box.Combo7 = a.Den_Chas;
        box.Text18 = a.Sr_BTV;
    };
    auto takeDocument = [this, &doc] {
        box.Text11 = doc.Dat_Izd;
        box.Text12 = doc.Vhod_Nom;
        box.Text13 = doc.Dat_Predst;
    };
    // The appendix already exists, so its own number is kept. A stored count of 0 is shown as 1,
    // since there is at least this one.
    if (own != apps.end()) {
        box.Text8 = own->PNom;
        box.Text9 = std::max(1, doc.Br15);
        takeDocument();
        takeAppendix(*own);
        return;
    }
    const int n = static_cast<int>(apps.size());
    // A new appendix takes the next number: with one stored for another insured kind, both the
    // number and the count become 2.
    box.Text8 = n + 1;
    box.Text9 = n + 1;
    // The document's dates and the first appendix's answers serve as the starting point, so the
    // user need not enter them again for a second insured kind.
    if (n > 0) {
        takeDocument();
        takeAppendix(apps.front());
        return;
    }
    box.Text11 = box.Text4;
    box.Text13 = box.Text11;
    box.Text12 = std::to_string(m_register.nextIncomingNumber());
    const double ozm = z.oSm ? z.oSm->ProcOzm : 0;
    // checks() reads 2 as insured for the risk. That needs a ProcOzm other than 0 and no
    // interruption before the sheet begins.
    box.Combo4 = ozm != 0 && (prek.isEmpty() || prek >= box.Text4) ? 2 : 1;
    // Length of service in months: 1 year and 3 months make 15.
    const int service = p ? static_cast<int>(fieldNum(*p, "zpStag_g")) * 12 + static_cast<int>(fieldNum(*p, "zpStag_m"))
                          : 0;
    const Date hired = p ? fieldDate(*p, "zpDataPost") : Date();
    auto dateAfter = [&](int months) {
        if (hired.isEmpty())
            return Date();
        Date d = addMonths(hired, months);
        // In years after 2015 the date moves back one day: hired on 10 January, six months later
        // is 10 July, and the result is 9 July.
        if (z.oOb->CurGod > 2015)
            d = d.addDays(-1);
        // The date is of use only when the required service is reached during the sheet; outside
        // the period it is left empty.
        return within(d, box.Text4, box.Text5) ? d : Date();
    };
    // Kind 183 is asked about twelve months of service, the other kinds about six. The value 3
    // marks the question that does not apply, and checks() insists that exactly one of the two is
    // 3.
    if (box.Combo3 != "183") {
        // 2 means the service is there, from 6 full months on, and 1 that it is not. A date is
        // worked out only in the second case.
        box.Combo5 = service > 5 ? 2 : 1;
        box.Text14 = box.Combo5 == 1 ? dateAfter(6) : Date();
        box.Combo6 = 3;
        box.Text15 = Date();
    } else {
        box.Combo6 = service >= 12 ? 2 : 1;
        box.Text15 = box.Combo6 == 1 ? dateAfter(12) : Date();
        box.Combo5 = 3;
        box.Text14 = Date();
    }
    const Date nap = p ? fieldDate(*p, "zpDataNap") : Date();
    // Proposes the day after zpDataNap, unless that lies past the end of the sheet: leaving on 14
    // May gives 15 May for a sheet that lasts until then or longer.
    box.Text16 = !nap.isEmpty() && !box.Text5.isEmpty() && nap.addDays(1) <= box.Text5 ? nap.addDays(1) : Date();
    box.Text17 = !prek.isEmpty() && !box.Text4.isEmpty() && prek <= box.Text4 ? prek : Date();
    box.Text19 = Date();
    box.Text20.clear();
    box.Text21 = Date();
    // 1 means average daily pay and 2 average hourly pay, as the message in checks() shows.
    box.Combo7 = 1;
    box.Text18 = 0;
}

// --- The list of possible documents --------------------------------------------------------

void FrmBol::clickDocument(int item)
{
    // The item is a position in m_offered, the list that chooseSection() filtered last, and not in
    // the whole KodDoc. The same code may be added more than once, because checks() wants one
    // "18;" for each appendix.
    if (item < 0 || item >= static_cast<int>(m_offered.size()))
        return;
    const KodDocRow& r = m_offered[static_cast<std::size_t>(item)];
    if (m_z->prompter().ask("Желаете ли " + r.longName + " да бъде включен към приложените документи?", Answer::Yes,
                            Icon::Question, TitleDocChoice) == Answer::Yes)
        box.Text6 = std::string(text::trimRight(box.Text6)) + r.code + ";";
}

void FrmBol::rightClickDocument(int item)
{
    if (item < 0 || item >= static_cast<int>(m_offered.size()))
        return;
    const KodDocRow& r = m_offered[static_cast<std::size_t>(item)];
    const std::string entry = r.code + ";";
    const auto codes = codesOf(box.Text6);
    if (std::find(codes.begin(), codes.end(), entry) == codes.end())
        return;
    if (m_z->prompter().ask("Желаете ли " + r.longName + " да бъде изключен от приложените документи?", Answer::Yes,
                            Icon::Question, TitleDocChoice) != Answer::Yes)
        return;
    // Drops every occurrence of the code, not just one: "05;18;18;" without "18;" becomes "05;".
    std::string kept;
    for (const std::string& c : codes)
        if (c != entry)
            kept += c;
    box.Text6 = kept;
}

// --- The declared account -----------------------------------------------------------------------

void FrmBol::setDeclared(bool on)
{
    // Switching on never asks, which lets DeklSka() use it while loading a document.
    if (on) {
        box.Check2 = true;
        state.account = true;
        return;
    }
    // Asks only when there is something to lose. A No puts the tick back and leaves bank and
    // account as they are.
    if (!box.Combo2.empty() || !text::trim(box.Text7).empty()) {
        if (m_z->prompter().ask(AskDropAccount, Answer::Yes, Icon::Question) == Answer::No) {
            box.Check2 = true;
            return;
        }
        box.Combo2.clear();
        box.Text7.clear();
    }
    box.Check2 = false;
    state.account = false;
}

void FrmBol::leaveIban()
{
    // Stores the account in capitals without outer spaces, since the comparisons below and save()
    // use box.Text7 directly.
    box.Text7 = text::toUpper(text::trim(box.Text7));
    // The result stays in lIban, where checks() reads it to decide whether saving may go on.
    lIban = frame::Iban_97(box.Text7, &m_z->prompter());
    if (!lIban)
        return;
    const std::filesystem::path tmpl = frame::templateFolderOf(*m_z);
    if (!data::tableExists(tmpl, "Bank_Kod"))
        return; // nothing to look the code up in
    auto t = data::openTable(tmpl, "Bank_Kod", readOnly());
    bool known = false;
    for (const data::Row& r : data::readRows(t))
        if (frame::bankCodeFit(fieldText(r.record, "B_Kod"), box.Text7) > 0) {
            known = true;
            break;
        }
    // These two messages warn without changing lIban, so an unlisted bank code, or an account that
    // does not match the chosen bank, does not stop the save. The mismatch is looked at only when
    // the code is known and a bank is chosen.
    if (!known)
        m_z->prompter().message(MsgNoBankCode, Icon::Stop);
    else if (!box.Combo2.empty() && text::substr(box.Text7, 4, 4) != text::left(box.Combo2, 4))
        m_z->prompter().message(MsgBankMismatch, Icon::Stop);
}

// --- Delete ------------------------------------------------------------------------------------

void FrmBol::eraseXml(const std::string& name)
{
    // Only a bare file name that the save wrote, inside the institute
    // program's firm folder: KdDoc is stored data and never names a path.
    const std::string upper = text::toUpper(name);
    // The name must start with P9SAVE and end with .XML, in either case of letters, and contain no
    // path parts. Any other name, or an unset institute path, ends the call without a message.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos || upper.rfind("P9SAVE", 0) != 0 || upper.size() < 4 ||
        upper.substr(upper.size() - 4) != ".XML" || !m_z->oOb || m_z->oOb->NoiPath.empty())
        return;
    // A file that is already gone or cannot be removed does not interrupt the deletion of the
    // document.
    std::error_code ec;
    std::filesystem::remove(noiFolder(*m_z, m_z->oOb->NoiPath) / name, ec);
}

FrmBol::Outcome FrmBol::remove()
{
    frame::ZFormc& z = *m_z;
    if (z.prompter().ask(AskDeleteDocument, Answer::No, Icon::Question) == Answer::No)
        return Outcome::Stay;
    // A true result means that the current user may not do this, so the form stays open and
    // nothing is deleted.
    if (frame::fZabFnk(z, frame::FnSaveMonth)) {
        z.prompter().message(frame::MsgNoRights, Icon::Stop, frame::TitleNoRights);
        return Outcome::Stay;
    }
    const std::string section = std::to_string(box.Combo1);
    const std::string dDoc = box.Check1 ? "1" : "0";
    try {
        if (box.Combo1 != 1) {
            m_register.removeDocuments(m_register.findPending(egn(), section, dDoc, std::nullopt));
        } else {
            const std::string bolNo = number();
            const auto docs = m_register.findPending(egn(), "1", dDoc, bolNo);
            std::string xml;
            if (!docs.empty()) {
                const std::string& k = docs.front().KdDoc;
                // KdDoc holds either a list of codes or the name of a saved file. A text under 30
                // characters wide with a semicolon, such as "05;18;", is a list. A longer list
                // passes as a name here, but eraseXml() turns away what does not begin with
                // P9SAVE.
                if (!k.empty() && !(text::width(k) < 30 && k.find(';') != std::string::npos))
                    xml = k;
            }
            if (e15()) {
                // A second question, because the appendices go together with the sheet. On a No
                // the document, its appendices and the file all stay, and the form still hides.
                if (z.prompter().ask(AskDeleteAllAppendices, Answer::No, Icon::Question) == Answer::Yes) {
                    // Appendices and pieces follow only if a document was really removed, so they
                    // are not taken from a sheet that stays.
                    if (m_register.removeDocuments(docs) > 0) {
                        m_register.removeAppendices(egn(), bolNo);
                        m_register.removePieces(egn(), bolNo, std::nullopt);
                    }
                    if (!xml.empty())
                        eraseXml(xml);
                }
            } else {
                m_register.removeDocuments(docs);
            }
        }
        payroll::clearArchived(z);
    } catch (const std::exception& e) {
        z.prompter().message(e.what(), Icon::Stop, frame::TitleError);
    }
    return Outcome::Hide;
}

// --- Save ------------------------------------------------------------------------------------

bool FrmBol::checks()
{
    frame::ZFormc& z = *m_z;
    // Gathers all the mistakes into one message instead of stopping at the first. It also changes
    // the form on the way: the series here, the account through leaveIban() and possibly the
    // document list in Text6.
    box.Text2 = text::toUpper(text::trim(box.Text2));
    const bool s1 = box.Combo1 == 1;
    const std::string bolNo = s1 ? number() : std::string();
    const std::string oKod = s1 ? box.Combo3 : std::string();
    std::string lines;
    auto line = [&lines](std::string_view t) {
        lines += t;
        lines += CrLf;
    };

    // The same number on the person's own pending sheet is no mistake, since save() then updates
    // that record.
    if (s1)
        for (const Document& d : m_register.findPending(std::nullopt, "1", box.Check1 ? "1" : "0", bolNo))
            if (d.EGN != egn()) {
                line("- дублиран номер на болничния лист с ЕГН " + d.EGN);
                break;
            }
    if (box.Check2) {
        // Tested again at saving, because lIban may come from an earlier text or from none at all.
        leaveIban();
        if (!lIban)
            line("- грешна сметка за деклариране");
    }
    if (s1) {
        if (box.Text1 < 1)
            line("- грешeн № на болничния лист");
        // The series is one Latin capital, with a single exception: the Cyrillic "Б" in 2011.
        if (!latinCapital(box.Text2) && !(box.Text3 == 2011 && box.Text2 == "Б"))
            line("- грешна серия на болничния лист");
        if (box.Text3 > z.oOb->CurGod || box.Text3 < 2000)
            line("- грешна година на болничния лист");
        // Reports the first mistake that applies, and reaches the month count only with both dates
        // filled. 1 January to 31 August touches 8 months and passes; one day more makes 9.
        if (box.Text4.isEmpty())
            line("- грешна дата за начало на болничния лист");
        else if (box.Text5.isEmpty())
            line("- грешна крайната дата на болничния лист");
        else if (box.Text5 < box.Text4 || monthsSpanned(box.Text4, box.Text5) > 8)
            line("- грешен период на болничния лист");
        if (lP15) {
            if (box.Check1) {
                line("- болничен лист не може да се подаде с допълнително представени приложения ");
            } else {
                // Exactly one of the two questions must carry the value 3, the mark for not
                // applicable that fillPanel() sets.
                if (box.Combo5 == 3 && box.Combo6 == 3)
                    line("- не е въведено дали лицето има или няма 6 или 12 месеца осигурителен стаж");
                else if (box.Combo5 != 3 && box.Combo6 != 3)
                    line("- въвежда се едно от двете 6 или 12 месеца осигурителен стаж");
                // The number of "18;" codes has to match the count of appendices only when no
                // institute path is set and the year is before 2016.
                if (z.oOb->NoiPath.empty() && m_today().year() < 2016) {
                    const auto codes = codesOf(box.Text6);
                    const int have = static_cast<int>(std::count(codes.begin(), codes.end(), "18;"));
                    const int diff = box.Text9 - have;
                    if (diff != 0) {
                        // On a Yes the list is repaired and no mistake is noted. With Text9 = 2,
                        // "05;18;" lacks one and becomes "05;18;18;". With Text9 = 1, "18;05;18;"
                        // has one too many: all are taken out and one is put back, giving
                        // "05;18;".
                        if (z.prompter().ask(AskFix15, Answer::Yes, Icon::Question) == Answer::Yes) {
                            std::string list;
                            if (diff > 0) {
                                list = std::string(text::trim(box.Text6));
                                for (int i = 0; i < diff; ++i)
                                    list += "18;";
                            } else {
                                for (const std::string& c : codes)
                                    if (c != "18;")
                                        list += c;
                                for (int i = 0; i < box.Text9; ++i)
                                    list += "18;";
                            }
                            box.Text6 = list;
                        } else {
                            lines += "- несъответствие между въведените приложения 15 и списъка с приложени "
                                     "документи. Ако например имате 2 приложения 15 в списъка с приложени "
                                     "документи трябва да изберете два пъти документа приложение 15 (18;18;) !";
                        }
                    }
                }
            }
        }
    }
    if (box.Combo1 == 4 && box.Text22 == 0)
        line("- не е въведен брой приложения");
    if (e15() && s1) {
        const Date last = lastDay();
        if (oKod.empty())
            line("- не е въведен вида на отсъствието");
        if (box.Text11.isEmpty())
            line("- датата на издаване е задължителна за въвеждане");
        // For insured kind "12" the incoming number and the date of presentation may stay empty.
        if (vidOsig() != "12") {
            if (text::trim(box.Text12).empty())
                line("- пропуснат входящ номер");
            if (box.Text13.isEmpty())
                line("- датата на представяне е задължителна за въвеждане");
        }
        // An empty date passes here, as the need for one is tested separately. Otherwise it must
        // lie after the year 2000 and not past the sheet's last day.
        auto badDate = [&last](Date d) { return !d.isEmpty() && ((!last.isEmpty() && d > last) || d.year() <= 2000); };
        // A person insured for the risk may have no interruption date. For one who is not, at
        // least one of the two end dates has to explain why.
        if (box.Combo4 == 2) {
            if (!box.Text17.isEmpty())
                line("- не трябва да се въвежда дата на прекъсване на осигуряването, ако лицето е осегурено за "
                     "риска");
        } else {
            if (box.Text16.isEmpty() && box.Text17.isEmpty())
                line("- поне една от датите за прекратяване на осигуряването или правоотношението трябва да е "
                     "попълнена");
            if (badDate(box.Text17))
                line("- некоректна дата на прекъсване на осигуряването");
            if (badDate(box.Text16))
                line("- некоректна дата на прекратяване на правоотношението");
        }
        // An empty date passes. A filled one must lie within the sheet, and with no start date it
        // counts as outside.
        auto outside = [&](Date d) { return !d.isEmpty() && (box.Text4.isEmpty() || d < box.Text4 || d > last); };
        // Mirrors the choice in fillPanel(): kind 183 uses the twelve-month pair and the others
        // the six-month pair. A change to one place needs the same change in the other.
        if (oKod != "183") {
            if (box.Combo5 == 2 && !box.Text14.isEmpty())
                line("- датата за 6 месеца трябва да е празна при условие, че лицето има 6 месеца стаж");
            else if (outside(box.Text14))
                line("- датата за 6 месеца трябва да е в периода на болничния лист");
            if (box.Combo6 != 3 || !box.Text15.isEmpty())
                line("- не трябва да се попълват данни за 12 месеца стаж");
        } else {
            if (box.Combo5 != 3 || !box.Text14.isEmpty())
                line("- не трябва да се попълват данни за 6 месеца стаж");
            if (box.Combo6 == 2 && !box.Text15.isEmpty())
                line("- датата за 12 месеца трябва да е празна при условие, че лицето има 12 месеца стаж");
            else if (outside(box.Text15))
                line("- датата за 12 месеца трябва да е в периода на болничния лист");
        }
        // The reassignment data go together: without its date the order's number, the order's date
        // and the pay must be empty, and with it all three are required.
        if (box.Text19.isEmpty()) {
            if (!text::trim(box.Text20).empty() || !box.Text21.isEmpty() || box.Text18 != 0)
                line("- не е попълнена датата на трудоустрояване");
        } else {
            if (text::trim(box.Text20).empty())
                line("- не е попълнен номера на заповедта за трудоустрояване");
            if (box.Text21.isEmpty())
                line("- не е попълнена датата на заповедта за трудоустрояване");
            if (box.Text18 == 0)
                line(std::string("- не е попълнено ") + (box.Combo7 == 2 ? "средночасово" : "среднодневно") +
                     " брутно трудово възнаграждение");
        }
    }
    if (lines.empty())
        return true;
    z.prompter().message(std::string("При опита за въвеждане на описа има допуснати следните грешки:") +
                             std::string(CrLf) + lines + "Отстранете проблемите и опитайте записа отново.",
                         Icon::Stop);
    return false;
}

FrmBol::Outcome FrmBol::save()
{
    frame::ZFormc& z = *m_z;
    if (box.Combo1 < 1 || !z.oOb)
        return Outcome::Stay;
    // Runs before the record is built, because checks() may still correct the series, the account
    // and the document list.
    if (!checks())
        return Outcome::Stay;
    if (frame::fZabFnk(z, frame::FnSaveMonth)) {
        z.prompter().message(frame::MsgNoRights, Icon::Stop, frame::TitleNoRights);
        return Outcome::Stay;
    }
    const bool s1 = box.Combo1 == 1;
    Document d;
    d.God = std::to_string(z.oOb->CurGod);
    d.Mes = text::padLeft(std::to_string(z.oOb->CurMes), 2);
    d.EGN = egn();
    d.VDoc = std::to_string(box.Combo1);
    d.DDoc = box.Check1 ? "1" : "0";
    d.BolNo = s1 ? number() : std::string();
    d.KdDoc = box.Combo1 == 4 ? std::string() : std::string(text::trim(box.Text6));
    // Each code takes three characters, so "05;18;18;" counts as 3 documents. Section 4 stores the
    // typed count instead.
    d.BrDoc = box.Combo1 == 4 ? box.Text22 : static_cast<int>(text::width(d.KdDoc) / 3);
    d.BolOt = s1 ? box.Text4 : Date();
    d.BolDo = s1 ? box.Text5 : Date();
    // Without a declared account the bank and account fields are stored empty, so an update also
    // wipes earlier values.
    d.DSka = box.Check2 ? 1 : 0;
    d.BBic = box.Check2 ? box.Combo2 : std::string();
    d.BSka = box.Check2 ? box.Text7 : std::string();
    d.OKod = s1 ? box.Combo3 : std::string();
    if (s1) {
        d.Dat_Izd = box.Text11;
        d.Vhod_Nom = std::string(text::trim(box.Text12));
        d.Dat_Predst = box.Text13;
        d.Br15 = box.Text9;
    }
    Make_4();

    Appendix15 a;
    a.Egn = d.EGN;
    a.BolNo = d.BolNo;
    a.Vid_Osg = vidOsig();
    a.PNom = box.Text8;
    a.Osg_Risk = box.Combo4;
    a.Ima_6 = box.Combo5;
    a.Data_6 = box.Text14;
    a.Ima_12 = box.Combo6;
    a.Data_12 = box.Text15;
    a.Dat_Nap = box.Text16;
    a.Dat_Prek = box.Text17;
    a.Dat_Tust = box.Text19;
    a.Zap_Tust = std::string(text::trim(box.Text20));
    a.Dat_Zap = box.Text21;
    a.Den_Chas = box.Combo7;
    a.Sr_BTV = box.Text18;

    // An appendix is written only for section 1 with e15() on; otherwise the document is stored
    // alone.
    const bool withAppendix = e15() && s1;
    bool isNew = false, appendixInserted = false;
    // Passed to every write below, so that a failure in any of them can be rolled back as a whole.
    WriteUnit unit;
    try {
        // An update that touches no record means that the document is new and has to be inserted.
        isNew = m_register.updateDocument(d, unit) == 0;
        if (isNew)
            m_register.insertDocument(d, unit);
        // A new document goes straight to the insert; for an existing one the update is tried
        // first, and the insert follows when this insured kind had no appendix yet.
        if (withAppendix && (isNew || m_register.updateAppendix(a, unit) == 0)) {
            m_register.insertAppendix(a, unit);
            appendixInserted = true;
        }
        if (withAppendix) {
            // The old pieces go before the current ones are written, so a shorter set leaves no
            // rows behind.
            m_register.removePieces(d.EGN, d.BolNo, a.Vid_Osg, &unit);
            // At most eight pieces are stored. Each is cut from a row of fixed columns, 13
            // characters in all, and blank columns read as 0. A row under 12 characters makes
            // substr throw, which leads to the rollback below.
            for (int j = 0; j < std::min(Br4, 8); ++j) {
                const std::string& r = R4[static_cast<std::size_t>(j)];
                auto num = [&r](std::size_t at, std::size_t n) { return std::atoi(r.substr(at, n).c_str()); };
                m_register.insertPiece(d.EGN, d.BolNo, a.Vid_Osg,
                                       {num(0, 2), num(2, 4), num(6, 2), num(8, 2), num(10, 2), num(12, 1)}, unit);
            }
        }
        payroll::clearArchived(z);
    } catch (const std::exception& e) {
        unit.rollback();
        z.prompter().message(e.what(), Icon::Stop, frame::TitleError);
        return Outcome::Stay;
    }
    // Absences are generated when the document or the appendix is new, so saving the same sheet
    // again does not generate them a second time.
    if (s1 && !d.OKod.empty() && (isNew || appendixInserted))
        generateAbsences(box.Text4, lastDay());

    // The institute's files come after the records are stored. Their outcome can keep the form
    // open, but it does not undo the save.
    InstituteFiles::Outcome files;
    if (mode2016() && s1 && m_files)
        files = m_files->written(*this, d);
    return files.keepOpen ? Outcome::Stay : Outcome::Hide;
}

} // namespace kb::benefits

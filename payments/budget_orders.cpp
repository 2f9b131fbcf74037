/*
 * Turns a month's payroll into budget payment orders and payment requests in another program's
 * tables, then hands the orders on for an e-banking file. runBudgetOrders drives the steps over
 * one shared BudgetRun: settings and lists are read, a dialog chooses the accounts, the persons
 * are walked, the sums become orders, and the rows are appended in one call. The steps depend on
 * their sequence, because numbers are given out as orders arise: self-insured persons' during the
 * walk, then the contribution groups', then the taxes', which may join a contribution order. No
 * order or request row is appended before writeRows, but the settings of the dialog are saved
 * earlier and survive a refusal.
 */
#include "payments/budget_orders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>

#include "data/table_access.h"
#include "frame/contribution_profile.h"
#include "frame/currency.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/mass_payment.h"
#include "payroll/obst_sum.h"
#include "payroll/unit_transfer.h"
#include "platform/dbf/dbf_error.h"
#include "platform/number.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::payments {

namespace {

using text::toUpper;

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

std::string amount2(double v) { return std::string(text::trim(formatFixed(v, 20, 2).value_or("0.00"))); }

// Halves go away from zero: 0.125 gives 0.13 and -0.125 gives -0.13.
double round2(double v) { return roundHalfAway(v, 2); }

// The kind decides how orderRow fills the recipient and whether texts go in upper case. It also
// keeps addToOrder from merging, say, a contribution into a self-insured person's order.
enum class OrderKind { SelfInsured, Contribution, Tax, Civil, OtherAccount };

// An order as it is gathered. Its amount grows unrounded while persons and groups are added and is
// rounded when the row is written.
struct Order {
    OrderKind kind = OrderKind::Contribution;
    long number = 0;
    std::string code;     // the budget payment code of the order
    std::string name, bank, account; // the recipient
    std::optional<PeerRecipient> row; // the FirmiPnb row (of the code for a self-insured order)
    double amount = 0;
    std::string reason;
    std::string vidNomer;
    std::string egn, ln4, personName; // a self-insured order's obliged person
};

// A payment request; it keeps its own copy of the recipient's row and is numbered separately from
// the orders.
struct Request {
    long number = 0;
    PeerRecipient to;
    double amount = 0;
    std::string reason, more;
};

struct OtherEntry {
    // The parts are cut or filled to their widths, so the key is always 30 characters long and can
    // be taken apart by position.
    std::string key; // account (22) and bank code (8)
    double sum = 0;
    // Set by the person who opens the entry; later persons add to the sum alone.
    std::string docKind;
};

// The pointer leads into the caller's list and holds while that list is unchanged. When several
// rows have the code the first is taken; null means that there is none.
const PeerRecipient* firstOfCode(const std::vector<PeerRecipient>& rows, std::string_view code)
{
    for (const PeerRecipient& r : rows)
        if (r.Par_Noi == text::trim(code))
            return &r;
    return nullptr;
}

std::filesystem::path firmFile(const frame::ZFormc& z, std::string_view name) { return z.firmFolder / std::string(name); }

bool fileExists(const frame::ZFormc& z, std::string_view name)
{
    std::error_code ec;
    return std::filesystem::exists(firmFile(z, name), ec);
}

std::string columnText(const payroll::Line& l, int c)
{
    const data::Value& v = l(c);
    return v.isText() ? v.asText() : std::string();
}

// SeekKod counts from 1, hence the step back; a result of 0 or less means an unknown code and
// gives an empty kind.
std::string stdKind(const frame::ZFormc& z, const payroll::Line& l)
{
    const frame::RekU& u = *z.oU;
    const int k = u.SeekKod(l.code());
    return k > 0 ? u.Vid[static_cast<std::size_t>(k - 1)] : std::string();
}

// The day is filled with a blank to two places and the month is its name in lower case, so the 5th
// starts as " 5-". An empty date gives an empty text.
std::string dateText(const frame::ZPbl& ob, const Date& d)
{
    if (d.isEmpty())
        return {};
    return text::padLeft(std::to_string(d.day()), 2) + "-" + text::toLower(ob.Mesec[d.month() - 1]) + "-" +
           std::to_string(d.year());
}

} // namespace

std::string plNrLabel(const frame::ZFormc& z)
{
    const frame::ZPbl& ob = *z.oOb;
    return "Предаване на данни за бюджетни платежни нареждания за осигуровки и ДОД при изпла- щане на заплати"
           "те за " +
           ob.Mesec[static_cast<std::size_t>(ob.CurMes - 1)] + " " + std::to_string(ob.CurGod) + "г.";
}

namespace {

// What the steps of one run share: the context, the product's tables and
// lists, the dialog's choice and what follows from it, the orders and
// requests gathered and the sums the tax orders take.
struct BudgetRun {
    // The payroll year fixes which rules hold for the whole run, so the flags are worked out once
    // here and are constant afterwards.
    explicit BudgetRun(frame::ZFormc& zc)
        : z(zc), ob(*zc.oOb), pr(zc.prompter()), year(ob.CurGod), era(year > 2012), obob(year >= 2010),
          poF(zc.Doo && zc.Doo->poFondove())
    {}

    frame::ZFormc& z;
    frame::ZPbl& ob;
    frame::Prompter& pr;
    // Members are initialised in the order of their declaration, so `year` has to stay above the
    // two flags that are computed from it.
    const int year;
    // True from 2013 on: taxes may then join the order of the code 111111, and self-insured
    // persons pay to their district's revenue office.
    const bool era;
    // True from 2010 on: contributions are then grouped by VidPlast instead of Paragraf, and
    // self-insured persons get orders of their own.
    const bool obob;
    const bool poF;

    std::filesystem::path trnFile;
    SettingsFile trn;
    std::unique_ptr<DorsekTables> peer; // held to the end of the run
    std::optional<PeerConfig> cnfg;
    std::vector<PeerAccount> banki;
    std::vector<PeerRecipient> firmiPnb, firmiPn, taxRows;
    // The civil contracts' list is the tax list.
    const std::vector<PeerRecipient>& civilRows() const { return taxRows; }

    std::filesystem::path plNrFile;
    // Positions in the lists above. They start from the saved choice, or from the first row when
    // nothing saved was found.
    int payerCur = 0, taxCur = 0, civilCur = 0;
    PlNrChoice ch;
    std::string folderText;
    PeerAccount payer;
    // This and civilRow point into taxRows, so that list must not change once takeChosenRows has
    // set them. Null means that the list was empty.
    const PeerRecipient* taxRow = nullptr;
    const PeerRecipient* civilRow = nullptr;
    std::string payerName;
    std::string depBank, depAccount, depSystem, depFee; // blank with "Вносна бележка"
    // 0 builds the reason of an order from the fund, its name and, where it applies, the
    // percentage; 1 takes a fixed text for the code.
    int reasonChoice = 0;
    bool civilIn = true;
    std::string expanded; // the e-banking file's name
    Date orderDate, today;

    // The first numbers stay as read and the next ones move with each new order or request, so the
    // last number used is always one less than the next.
    long firstRequest = 0, firstOrder = 0, nextOrder = 0, nextRequest = 0;
    // Both stay empty from 2013 on unless the dialog asked for the period, and the orders then
    // carry no period.
    Date periodFrom, periodTo;
    std::string docDate;
    const frame::Currency* currency = nullptr;

    std::string unit;
    std::vector<Order> orders;
    std::vector<Request> requests;
    std::vector<OtherEntry> others;
    // Unrounded sums over the persons. civ1, civ2 and otherTotal are later taken off the tax and
    // paid by other orders.
    double tax = 0, civ1 = 0, civ2 = 0, otherTotal = 0;
    std::vector<RevenueOffice> offices;
    BankCodes bankCodes;
    // These run parallel to `entries`, position by position, which holds only as long as every
    // person's profile lists the same rows in the same order.
    std::vector<double> gEr, gEe, gPct; // the group sums of the profile rows
    std::vector<frame::ProfileEntry> entries; // the last person's
    // The number of the order that takes the taxes; 0 means that there is none.
    long singleOrder = 0;
    std::string taxReason;
    double ordersTotal = 0, requestsTotal = 0;
};

// Trn_Pl.MEM, made with its starting values when it is missing.
void readTransferSettings(BudgetRun& run)
{
    run.trnFile = firmFile(run.z, TrnPlSettingsFile);
    run.trn = SettingsFile::read(run.trnFile);
    // The zeros for year and month match no payroll month, so a first run isn't taken for a
    // repeat, and GrDog starts at 1 so that civil contracts are included.
    if (!std::filesystem::exists(run.trnFile)) {
        for (const char* k : {"PnFirst", "PnLast", "God", "Mes", "PiFirst", "PiLast"})
            run.trn.set(k, 0.0);
        run.trn.set("TxtVid", 0.0);
        run.trn.set("GrDog", 1.0);
        run.trn.write(run.trnFile);
    }
}

// The busy test holds the product's tables to the end of the run.
bool holdPeerTables(BudgetRun& run, const BudgetRunOptions& options)
{
    // An unknown folder and tables that can't be held end alike: no tables, the busy message and
    // the end of the run.
    const auto folder = dorsekFolder(run.z);
    run.peer = folder ? DorsekTables::hold(*folder, options.peerIo) : nullptr;
    if (!run.peer) {
        run.pr.message(MsgPeerBusy, frame::Icon::Stop, frame::TitleStrong);
        return false;
    }
    // This has to come before the lists are read, so that the recipients chosen from are those
    // after the migration.
    if (run.poF)
        migrateBudgetAccounts(run.z, *run.peer);
    run.cnfg = run.peer->config();
    return run.cnfg.has_value();
}

void readPeerLists(BudgetRun& run)
{
    run.banki = run.peer->accounts();
    run.firmiPnb = run.peer->recipients("FirmiPnb");
    run.firmiPn = run.peer->recipients("FirmiPn");
    // Up to 2012 every budget recipient can be chosen for the taxes. Later just the rows of one
    // code remain, 110000 when paying by fund and 111111 otherwise.
    for (const PeerRecipient& r : run.firmiPnb)
        if (!run.era || r.Par_Noi == (run.poF ? "110000" : "111111"))
            run.taxRows.push_back(r);
}

// The rows of the lists that Tr_PlNr.MEM saved as chosen.
void findSavedChoices(BudgetRun& run, const SettingsFile& plNr, PlNrPresets& pre)
{
    const auto same = [](std::string_view a, std::string_view b) { return text::trim(a) == text::trim(b); };
    // A saved choice is recognised by its contents, not its position, because the list may have
    // changed since. The loop condition stops it at the first match and relies on payerRow
    // starting below zero.
    for (std::size_t i = 0; i < run.banki.size() && pre.payerRow < 0; ++i)
        if (same(run.banki[i].Smetka, plNr.text("PlNr_SkaFr")) && same(run.banki[i].Banka, plNr.text("PlNr_BnkFr")) &&
            same(run.banki[i].Ime_Banka, plNr.text("PlNr_ImeFr")))
            pre.payerRow = static_cast<int>(i);
    const auto findRow = [&](const std::vector<PeerRecipient>& rows, const char* suffix) {
        const std::string s(suffix);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (same(rows[i].Smetka, plNr.text("PlNr_Ska" + s)) && same(rows[i].Bin, plNr.text("PlNr_Bin" + s)) &&
                same(rows[i].Ime_Firma, plNr.text("PlNr_Ime" + s)) &&
                same(rows[i].Ime_Banka, plNr.text("PlNr_NmF" + s)))
                return static_cast<int>(i);
        return -1;
    };
    pre.taxRow = findRow(run.taxRows, "DT");
    pre.civilRow = findRow(run.civilRows(), "DG");
    // The run's positions fall back to the first row, while the presets keep -1 for "not found",
    // which presetsOfSavedChoices needs to decide whether the dialog may be finished at once.
    run.payerCur = std::max(pre.payerRow, 0);
    run.taxCur = std::max(pre.taxRow, 0);
    run.civilCur = std::max(pre.civilRow, 0);
}

// The folder of the last present Tele*.MEM, blank-filled to 50.
std::string teleFolder(const frame::ZFormc& z)
{
    std::string teleFile;
    for (std::string_view t : TeleFiles)
        if (fileExists(z, t))
            teleFile = SettingsFile::read(firmFile(z, t)).text("TeleFile");
    // Filled to 50 but never cut: a folder of 30 characters gets 20 blanks, one of 60 stays as it
    // is.
    return text::padRight(teleFile, std::max<std::size_t>(50, text::width(teleFile)));
}

// Besides building the dialog's starting state this sets run.plNrFile, which saveChoices writes
// to, and through findSavedChoices the run's list positions.
PlNrPresets presetsOfSavedChoices(BudgetRun& run)
{
    PlNrPresets pre;
    pre.label = plNrLabel(run.z);
    pre.banki = run.banki;
    pre.taxRows = run.taxRows;
    pre.civilRows = run.civilRows();
    run.plNrFile = firmFile(run.z, PlNrSettingsFile);
    const bool havePlNr = std::filesystem::exists(run.plNrFile);
    const SettingsFile plNr = SettingsFile::read(run.plNrFile);
    if (havePlNr)
        findSavedChoices(run, plNr, pre);
    // From 2013 on the tax and civil rows aren't taken from the dialog, so a known payer is
    // enough; before that all three rows must have been found again.
    pre.finishEnabled = pre.payerRow >= 0 && (run.era || (pre.taxRow >= 0 && pre.civilRow >= 0));
    pre.reasonTexts = run.era || run.trn.number("TxtVid") == 1;
    pre.budgetEra = run.era;
    // From 2013 the box repeats the last run's choice, ticked when none is stored; earlier years
    // always include the civil contracts.
    pre.civil = run.era ? run.trn.number("GrDog", 1) == 1 : true;
    pre.period = run.era && plNr.number("PlNr_Per") == 1;
    pre.folder = teleFolder(run.z);
    pre.today = run.ob.now().date;
    return pre;
}

// The folder into every present Tele*.MEM, confirmed or not.
void saveFolderInTeleFiles(BudgetRun& run)
{
    run.folderText = trimmed(run.ch.folder);
    for (std::string_view t : TeleFiles)
        if (fileExists(run.z, t)) {
            // Each file is read again before it is written, so its other settings are kept.
            SettingsFile s = SettingsFile::read(firmFile(run.z, t));
            s.set("TeleFile", run.folderText);
            s.write(firmFile(run.z, t));
        }
}

// The payer's account and the recipients' rows the dialog left chosen.
bool takeChosenRows(BudgetRun& run)
{
    // The orders' document date (the dialog's date box always holds one).
    if (!requireDate(run.pr, run.ch.date, "Дата платежно"))
        return false;
    // A negative row means that nothing was chosen, and the position found from the saved choice
    // stays. For the tax and civil rows a choice counts up to 2012 only.
    if (run.ch.payerRow >= 0)
        run.payerCur = run.ch.payerRow;
    if (!run.era && run.ch.taxRow >= 0)
        run.taxCur = run.ch.taxRow;
    if (!run.era && run.ch.civilRow >= 0)
        run.civilCur = run.ch.civilRow;
    if (run.banki.empty() || static_cast<std::size_t>(run.payerCur) >= run.banki.size()) {
        run.pr.message("Няма избрана сметка на фирмата.", frame::Icon::Stop);
        return false;
    }
    run.payer = run.banki[static_cast<std::size_t>(run.payerCur)];
    // With an empty list position 0 is already past the end, which gives null; the tax order then
    // goes out with a blank recipient.
    run.taxRow = run.taxCur < static_cast<int>(run.taxRows.size()) ? &run.taxRows[run.taxCur] : nullptr;
    run.civilRow = run.civilCur < static_cast<int>(run.civilRows().size()) ? &run.civilRows()[run.civilCur] : nullptr;
    run.payerName = run.payer.Firma.empty() ? run.ob.FirmNm : run.payer.Firma;
    return true;
}

// Tr_PlNr.MEM: the rows chosen and the period box, for the next run's dialog.
void saveChoices(const BudgetRun& run)
{
    // Starting from empty settings makes this a full replacement: a row that is missing this time
    // is saved as blanks, and nothing of the earlier choice remains.
    SettingsFile s;
    s.set("PlNr_SkaFr", run.payer.Smetka);
    s.set("PlNr_BnkFr", run.payer.Banka);
    s.set("PlNr_ImeFr", run.payer.Ime_Banka);
    const PeerRecipient blank;
    const PeerRecipient& t = run.taxRow ? *run.taxRow : blank;
    const PeerRecipient& c = run.civilRow ? *run.civilRow : blank;
    s.set("PlNr_SkaDT", t.Smetka);
    s.set("PlNr_BinDT", t.Bin);
    s.set("PlNr_ImeDT", t.Ime_Firma);
    s.set("PlNr_NmFDT", t.Ime_Banka);
    s.set("PlNr_SkaDG", c.Smetka);
    s.set("PlNr_BinDG", c.Bin);
    s.set("PlNr_ImeDG", c.Ime_Firma);
    s.set("PlNr_NmFDG", c.Ime_Banka);
    s.set("PlNr_Per", run.ch.period ? 1.0 : 0.0);
    s.write(run.plNrFile);
}

void takeChosenOptions(BudgetRun& run)
{
    // A deposit slip blanks the payer's bank, account, payment system and fee in the orders and in
    // the bank file. run.payer itself stays whole, because the payment requests still need it.
    const bool deposit = run.ch.deposit;
    run.depBank = deposit ? std::string() : run.payer.Banka;
    run.depAccount = deposit ? std::string() : run.payer.Smetka;
    run.depSystem = deposit ? std::string() : run.cnfg->paymentSystem();
    run.depFee = deposit ? std::string() : run.cnfg->fee();
    // From 2013 on the fixed texts are used whatever the dialog says.
    run.reasonChoice = run.era ? 1 : (run.ch.reasonTexts ? 1 : 0);
    run.civilIn = run.era ? run.ch.civil : true;
}

void nameBankFile(BudgetRun& run)
{
    const bool citi = fileExists(run.z, "TeleCiti.MEM");
    run.expanded = run.ob.StrModi(run.folderText, citi ? "" : "_");
    // An underscore at the beginning of a file name is dropped: "C:\BANK\_PAY" becomes
    // "C:\BANK\PAY". Searching again after each replacement also clears several in a row, and
    // since the text gets shorter every time the loop ends.
    for (std::size_t at; (at = run.expanded.find("\\_")) != std::string::npos;)
        run.expanded.replace(at, 2, "\\");
    run.orderDate = run.ch.date;
    run.today = run.ob.now().date;
}

bool confirmRun(BudgetRun& run)
{
    const std::string monthName = run.ob.Mesec[static_cast<std::size_t>(run.ob.CurMes - 1)];
    // Trn_Pl.MEM keeps the month of the last run whose rows were written. The same month again
    // asks with No as the default, because going on appends another set of orders; a new month
    // defaults to Yes.
    const bool repeat =
        static_cast<int>(run.trn.number("God")) == run.year && static_cast<int>(run.trn.number("Mes")) == run.ob.CurMes;
    const frame::Answer yes =
        repeat ? run.pr.ask(AskRepeatRun, frame::Answer::No, frame::Icon::Question, frame::TitleStrong)
               : run.pr.ask("Ще предавате данни за бюджетни платежни за " + monthName +
                                text::padLeft(std::to_string(run.year), 5) + ".\r\nЩе продължите ли ?",
                            frame::Answer::Yes, frame::Icon::Question);
    return yes == frame::Answer::Yes;
}

// The first numbers of the product, the period of the orders, their date and currency.
void numberAndDate(BudgetRun& run)
{
    // The numbers must be known before the persons are walked, since the self-insured persons'
    // orders take theirs during the walk.
    run.firstRequest = run.peer->nextNumber("Pi");
    run.firstOrder = run.peer->nextNumber("Pnb");
    run.nextOrder = run.firstOrder;
    run.nextRequest = run.firstRequest;
    if (!run.era || run.ch.period) {
        run.periodFrom = run.ob.BegDat;
        run.periodTo = run.ob.EndDat;
    }
    run.docDate = dateText(run.ob, run.orderDate);
    // The orders pay in the currency of their date, whatever month they pay for.
    run.currency = &frame::currencyOf(run.orderDate.isEmpty() ? run.today : run.orderDate);
}

// The unit the run is narrowed to, and the lists the persons' orders look up.
void prepareWalk(BudgetRun& run)
{
    // Without the table the unit stays empty, and inUnit then lets everyone through.
    if (data::tableExists(run.z.firmFolder, "DAN_EMI"))
        run.unit = trimmed(payroll::FDanEmi(run.z));
    if (run.z.Doo)
        run.z.Doo->NulObN();
    if (run.era)
        run.offices = readRevenueOffices(frame::templateFolderOf(run.z));
    run.bankCodes = BankCodes::load(run.z);
}

bool inUnit(const BudgetRun& run, const data::Record& row)
{
    if (run.unit.empty())
        return true;
    // The codes are compared over the length of the shorter one. For the unit "0102" a person
    // under "010203" belongs, and so does one under "01" or with no code, while "0103" doesn't.
    const std::string key = frame::trimmedOf(row, "zpParent");
    const std::size_t n = std::min(key.size(), run.unit.size());
    return key.substr(0, n) == run.unit.substr(0, n);
}

// The income tax and the civil contracts' tax of the person.
void addTaxSums(BudgetRun& run, const std::string& kind)
{
    // Kind 14 is left out entirely when the dialog excluded the civil contracts.
    if (!run.civilIn && kind == "14")
        return;
    const payroll::ObstSum& sm = *run.z.oSm;
    // The full tax goes into `tax`, and the civil part is counted again in civ1 and civ2.
    // addTaxOrder subtracts that part and addCivilOrder pays it, so it is paid once.
    run.tax += sm.IzDod + sm.RzDod;
    if (kind != "90")
        run.civ1 += sm.GrDogDod;
    // It_VidU counts from 1 and gives 0 when there is no such line, hence the test and the step
    // back.
    if (const int k = sm.It_VidU(" 95"); k > 0)
        run.civ2 += sm.Aku[static_cast<std::size_t>(k - 1)].amount();
}

// The deductions paid to other accounts, summed by account and bank code.
void addOtherAccountSums(BudgetRun& run)
{
    // All of a person's deductions of these kinds go to a single account, that of one chosen line.
    // With 20 under "004" and 30 under " 99" the whole 50 goes to the account of the " 99" line.
    double sum = 0;
    const payroll::Line *l97 = nullptr, *l99 = nullptr, *l004 = nullptr;
    for (const payroll::Line& l : run.z.oSm->Aku) {
        const std::string v = stdKind(run.z, l);
        if (v == " 97" && !run.civilIn)
            continue;
        if (v == "004" || v == " 97" || v == " 99") {
            sum += l.amount();
            // `first` is a reference to one of the three pointers, so setting it remembers the
            // earliest line of that kind.
            const payroll::Line*& first = v == "004" ? l004 : v == " 97" ? l97 : l99;
            if (!first)
                first = &l;
        }
    }
    // Past this point the sum isn't zero, so at least one line was met and `chosen` below can't be
    // null.
    if (sum == 0)
        return;
    run.otherTotal += sum;
    // The order of preference is " 97", then " 99", then "004".
    const payroll::Line* chosen = l97 ? l97 : l99 ? l99 : l004;
    const std::string kindDoc = (chosen == l97 && !run.era) ? "4" : "9";
    const std::string key = text::padRight(text::left(columnText(*chosen, 7), 22), 22) +
                            text::padRight(text::left(columnText(*chosen, 8), 8), 8);
    OtherEntry* e = nullptr;
    for (OtherEntry& o : run.others)
        if (o.key == key)
            e = &o;
    // The new entry starts at zero because the line below adds the sum for new and known entries
    // alike.
    if (!e)
        e = &run.others.emplace_back(OtherEntry{key, 0, kindDoc});
    e->sum += sum;
}

// The amount added to the last order `same` takes; false when it takes none.
template <class Same>
bool addToOrder(BudgetRun& run, double amount, Same same)
{
    // The search runs from the back, so the latest matching order takes the amount.
    for (auto it = run.orders.rbegin(); it != run.orders.rend(); ++it)
        if (same(*it)) {
            it->amount += amount;
            return true;
        }
    return false;
}

// Fields left blank mean that nothing was found; the order is made all the same.
struct SelfRecipient {
    std::string name, bank, account;
};

// Before 2013 the product's row of the code; after, the revenue office of
// the person's district (the funds' accounts when it pays by fund), warned
// about once a person when no account is found.
SelfRecipient selfInsuredRecipient(const BudgetRun& run, const data::Record& row, const std::string& target,
                                   bool& warned)
{
    SelfRecipient to;
    // Up to 2012 the recipient depends on the code alone, and an unknown code gives a blank one
    // without a warning.
    if (!run.era) {
        if (const PeerRecipient* r = firstOfCode(run.firmiPnb, target)) {
            to.name = toUpper(r->Ime_Firma);
            to.bank = r->Banka;
            to.account = r->Smetka;
        }
        return to;
    }
    const std::string okr = frame::trimmedOf(row, "zkOkrag"), ofis = frame::trimmedOf(row, "NapKod");
    const RevenueOffice* office = nullptr;
    // District and office must both match. When paying by fund, rows up to 2013 are passed over;
    // God is text, and comparing it as text works for years of four digits.
    for (const RevenueOffice& o : run.offices)
        if (o.KodOkr == okr && o.KodOfis == ofis && (!run.poF || o.God > "2013")) {
            office = &o;
            break;
        }
    if (office) {
        if (run.poF) {
            // Three codes have an account of their own at the office; the rest, 111111 among them,
            // goes to SkaRB.
            to.account = target == "581111"   ? office->SkaDzpo
                         : target == "561111" ? office->SkaNzok
                         : target == "551111" ? office->SkaDoo
                                              : office->SkaRB;
            to.name = office->Ime;
            // For the separate funds the name comes from the district's row without an office code
            // when there is one; otherwise the office's own name stays.
            if (target != "111111")
                for (const RevenueOffice& o : run.offices)
                    if (o.KodOkr == okr && o.KodOfis.empty() && o.God > "2013") {
                        to.name = o.Ime;
                        break;
                    }
        } else {
            to.account = target == "581111" ? office->SkaDzpo : office->SkaRB;
            to.name = office->Ime;
        }
        // The bank code is derived from the account. An account whose bank isn't known leaves it
        // empty, and that also leads to the warning below.
        if (const BankBranch* b = run.bankCodes.byIban(to.account))
            to.bank = b->bic;
        to.name = toUpper(trimmed(to.name));
    }
    // `warned` belongs to the caller and lives through all of a person's codes, so several orders
    // without an account give one message.
    if ((to.bank.empty() || to.account.empty()) && !warned) {
        warned = true;
        run.pr.message("На самоосигуряващото се лице " + trimmed(frame::trimmedOf(row, "zkName") + " " +
                                                                 frame::trimmedOf(row, "zkTate") + " " +
                                                                 frame::trimmedOf(row, "zkFamil")) +
                           " не е намерена банковата сметка по местоживеене, която се настройва в "
                           "зависимаст от въведения окръг от кадрови данни. Ще пусна платежното с празна "
                           "сметка.",
                       frame::Icon::None);
    }
    return to;
}

// A self-insured person's profile row as an order of its own, added to the
// order of the same code, person and account when there is one.
void addSelfInsuredOrder(BudgetRun& run, const data::Record& row, const frame::ProfileEntry& e,
                         const std::string& target, SelfRecipient to, double amount)
{
    const std::string egn = frame::trimmedOf(row, "zpEgn");
    // The account is part of the comparison, so the same code paid to another account gets its own
    // order. Merging before a number is taken also leaves no gaps in the numbering.
    if (addToOrder(run, amount, [&](const Order& o) {
            return o.kind == OrderKind::SelfInsured && o.code == target && o.egn == egn && o.account == to.account;
        }))
        return;
    Order o;
    o.kind = OrderKind::SelfInsured;
    o.number = run.nextOrder++;
    o.code = target;
    o.name = std::move(to.name);
    o.bank = std::move(to.bank);
    o.account = std::move(to.account);
    // The product's row still supplies the payment code and the bank's name, though the
    // recipient's own name, bank and account come from `to`.
    if (const PeerRecipient* r = firstOfCode(run.firmiPnb, target))
        o.row = *r;
    o.egn = egn;
    // A foreigner's number is kept in both fields; orderRow then writes it to Ln4 and leaves
    // Egen_Zl empty.
    o.ln4 = frame::logicalOf(row, "zkLnch") ? egn : std::string();
    o.personName = toUpper(trimmed(frame::trimmedOf(row, "zkName") + " " + frame::trimmedOf(row, "zkTate") + " " +
                                   frame::trimmedOf(row, "zkFamil")));
    // With a percentage of 12.8 the text ends in "12.80%". The fixed texts below depend on the
    // code first and on paying by fund second.
    if (run.reasonChoice == 0) {
        o.reason = trimmed(e.Fond) + " " + trimmed(e.Ime) + " " + amount2(e.Procent) + "%";
    } else {
        o.reason = target == "111111"   ? "Задължения към ЦБ НОИ НЗОК"
                   : target == "581111" ? "Осигурителни вноски ДЗПО"
                   : run.poF            ? "Осигурителни вноски " + trimmed(e.Fond)
                                        : (o.row ? o.row->Ime_Firma : std::string());
    }
    o.reason = toUpper(o.reason);
    o.vidNomer = run.era ? "9" : "4";
    o.amount = amount;
    run.orders.push_back(std::move(o));
}

// The self-insured person's own contributions, by the codes of SelfCodes;
// the profile rows taken are left out of the group sums.
void addSelfInsuredOrders(BudgetRun& run, const data::Record& row, std::vector<bool>& taken)
{
    static const char* SelfCodes[] = {"550401", "550441", "550402", "550442", "580123", "560402", "560AAA"};
    bool warned = false;
    // The order of SelfCodes is the order in which a person's orders get their numbers. A code
    // matches the beginning of Paragraf, and the first profile row that fits is taken.
    for (const char* code : SelfCodes) {
        std::size_t at = run.entries.size();
        for (std::size_t k = 0; k < run.entries.size(); ++k)
            if (run.entries[k].Paragraf.rfind(code, 0) == 0) {
                at = k;
                break;
            }
        if (at == run.entries.size())
            continue;
        // The reference stays good for the whole step because nothing below changes run.entries.
        const frame::ProfileEntry& e = run.entries[at];
        const double amount = e.erAmt + e.eeAmt;
        // Skipping a zero amount before the recipient is looked up also spares the person a
        // needless warning about the account.
        if (amount == 0)
            continue;
        // The order is made out to VidPlast, not to the matched paragraph, so two paragraphs with
        // the same VidPlast and account end up in one order.
        const std::string target = trimmed(e.VidPlast);
        addSelfInsuredOrder(run, row, e, target, selfInsuredRecipient(run, row, target, warned), amount);
        taken[at] = true;
    }
}

void addGroupSums(BudgetRun& run, const std::vector<bool>& taken)
{
    for (std::size_t k = 0; k < run.entries.size(); ++k) {
        // The amounts of a taken row are already in the person's own order and would be paid twice
        // if they entered the group as well.
        if (!taken[k]) {
            run.gEr[k] += run.entries[k].erAmt;
            run.gEe[k] += run.entries[k].eeAmt;
        }
        run.gPct[k] += run.entries[k].erPct;
    }
}

// One person computed and the sums and the self-insured orders added; a
// person without earnings, not self-insured, adds nothing.
void addPerson(BudgetRun& run, std::size_t i, const std::string& yearText)
{
    const data::Record& row = (*run.z.wzPerson)[i];
    const std::string kind = frame::trimmedOf(row, "zpVidOsig");
    if (!inUnit(run, row))
        return;
    payroll::ObstSum& sm = *run.z.oSm;
    // The computing calls below are given no person, so the current row has to be set before them.
    run.z.wzPersonRow = i;
    sm.SumD();
    sm.SumA();
    // A failed calculation ends the run with the person's name and number. This happens before
    // writeRows, so no order has been written for anyone.
    if (!sm.failure().empty())
        throw std::runtime_error(personName(row) + " (" + frame::trimmedOf(row, "zpEgn") + "): " + sm.failure());
    // Kind 12, the self-insured, goes on without payroll lines, because contributions can be due
    // without earnings.
    if (sm.Akn.empty() && kind != "12")
        return;
    run.z.Doo->Izch(yearText);
    run.entries = run.z.Doo->entries();
    // resize keeps the sums gathered so far and adds zeros for new positions; for the first person
    // it creates the lists.
    run.gEr.resize(run.entries.size(), 0.0);
    run.gEe.resize(run.entries.size(), 0.0);
    run.gPct.resize(run.entries.size(), 0.0);

    addTaxSums(run, kind);
    addOtherAccountSums(run);
    // For everyone else nothing gets marked, and all their amounts go into the group sums.
    std::vector<bool> taken(run.entries.size(), false);
    if (run.obob && kind == "12")
        addSelfInsuredOrders(run, row, taken);
    addGroupSums(run, taken);
}

void walkPersons(BudgetRun& run)
{
    const std::string yearText = std::to_string(run.year);
    for (std::size_t i = 0; run.z.wzPerson && i < run.z.wzPerson->size(); ++i)
        addPerson(run, i, yearText);
}

void msgParagraphMissing(const BudgetRun& run, const std::string& code)
{
    run.pr.message("Параграф № " + code + " не е въведен в програмата за платежни нареждания. Пропускам го!",
                   frame::Icon::Exclamation, frame::TitleStrong);
}

// A contribution group's order, added to the order of the same code and
// account when there is one; the first of the code 111111 takes the tax
// after 2012.
void addContributionOrder(BudgetRun& run, const frame::ProfileEntry& e, double amount)
{
    // From 2010 several profile rows can share a VidPlast and therefore one order; before that
    // each paragraph counts by itself.
    const std::string code = trimmed(run.obob ? e.VidPlast : e.Paragraf);
    const PeerRecipient* r = firstOfCode(run.firmiPnb, code);
    // Without a recipient's row there is nowhere to pay, so the group's amount is left out of the
    // orders after the message.
    if (!r) {
        msgParagraphMissing(run, code);
        return;
    }
    // A merged group adds its amount only; the reason of the group that opened the order stays.
    if (addToOrder(run, amount, [&](const Order& o) {
            return o.kind == OrderKind::Contribution && o.code == code && o.account == r->Smetka;
        }))
        return;
    Order o;
    o.kind = OrderKind::Contribution;
    o.number = run.nextOrder++;
    o.code = code;
    o.row = *r;
    o.name = r->Ime_Firma;
    o.bank = r->Banka;
    o.account = r->Smetka;
    o.amount = amount;
    if (run.reasonChoice == 0) {
        // The percentage is added up to 2009, when a paragraph has an order to itself, for
        // instance " - 12.80%".
        o.reason = trimmed(e.Fond) + " " + trimmed(e.Ime);
        if (run.year < 2010)
            o.reason += " - " + amount2(e.Procent) + "%";
    } else {
        o.reason = code == "111111"   ? "Задължения към ЦБ НОИ НЗОК"
                   : code == "581111" ? "Осигурителни вноски ДЗПО"
                   : run.poF          ? "Осигурителни вноски " + trimmed(e.Fond)
                                      : r->Ime_Firma;
    }
    o.reason = toUpper(o.reason);
    o.vidNomer = run.era ? "9" : "1";
    // Later groups of the same code leave the number alone. It is noted in every year, but the tax
    // steps use it from 2013 on.
    if (std::atol(code.c_str()) == 111111 && run.singleOrder == 0)
        run.singleOrder = o.number;
    run.orders.push_back(std::move(o));
}

// A group the funds pay on the employer's behalf, as a payment request.
void addRequest(BudgetRun& run, const frame::ProfileEntry& e, std::size_t k)
{
    const std::string code = trimmed(e.Paragraf);
    const PeerRecipient* r = firstOfCode(run.firmiPn, code);
    if (!r) {
        msgParagraphMissing(run, code);
        return;
    }
    Request q;
    q.number = run.nextRequest++;
    q.to = *r;
    // The request covers the employer's side of the group alone.
    q.amount = run.gEr[k];
    q.reason = run.ob.Bulstat + "   " + code;
    const Date start = run.periodFrom.isEmpty() ? run.ob.BegDat : run.periodFrom;
    // March 2024 gives "032024". Without a period in the orders the month is that of the payroll.
    const std::string my = zeroFilled(start.month(), 2) + std::to_string(start.year());
    // The month stands twice, as beginning and end, followed by the summed percentage as a whole
    // number of five digits: 12.6 gives "00013".
    q.more = my + "   " + my + "     " + zeroFilled(std::llround(run.gPct[k]), 5);
    run.requests.push_back(std::move(q));
}

void addGroupOrders(BudgetRun& run)
{
    // More tax given back than withheld over the whole run counts as none, so no negative total
    // reaches the tax orders.
    run.tax = std::max(run.tax, 0.0);
    for (std::size_t k = 0; k < run.entries.size(); ++k) {
        const frame::ProfileEntry& e = run.entries[k];
        // Kind "0" is paid by the firm, employer's and persons' parts together; other kinds become
        // requests and need an employer's sum that isn't zero.
        if (trimmed(e.Vid) == "0") {
            const double amount = run.gEr[k] + run.gEe[k];
            if (amount != 0)
                addContributionOrder(run, e, amount);
        } else if (run.gEr[k] != 0) {
            addRequest(run, e, k);
        }
    }
}

// The pointer is good until another order is appended, as the list may then move; the callers use
// it at once.
Order* orderOf(BudgetRun& run, long number)
{
    for (Order& o : run.orders)
        if (o.number == number)
            return &o;
    return nullptr;
}

long addTaxKindOrder(BudgetRun& run, OrderKind kind, const PeerRecipient& r, double amount, std::string reason,
                     std::string vid)
{
    // These orders are never merged. The number is returned so that taxAsDeclared can find the
    // order again, and from 2013 the document kind is "9" whatever the caller passes.
    Order o;
    o.kind = kind;
    o.number = run.nextOrder++;
    o.code = r.Par_Noi;
    o.row = r;
    o.name = r.Ime_Firma;
    o.bank = r.Banka;
    o.account = r.Smetka;
    o.amount = amount;
    o.reason = std::move(reason);
    o.vidNomer = run.era ? "9" : std::move(vid);
    run.orders.push_back(std::move(o));
    return run.orders.back().number;
}

// The tax left after the civil contracts and the other accounts: an order
// of its own, or after 2012 added to the single order when there is one.
// The number of its own order, or 0.
long addTaxOrder(BudgetRun& run)
{
    // With a tax of 500, civil parts of 40 and 10 and 50 for other accounts, 400 is left. When
    // nothing is left no order is made.
    const double taxLeft = run.tax - run.civ1 - run.civ2 - run.otherTotal;
    if (taxLeft <= 0)
        return 0;
    if (!run.era || run.singleOrder == 0) {
        // Without an account row the order goes out with a blank recipient.
        return addTaxKindOrder(run, OrderKind::Tax, run.taxRow ? *run.taxRow : PeerRecipient(), taxLeft,
                               run.taxReason, "1");
    }
    orderOf(run, run.singleOrder)->amount += taxLeft;
    // 0 tells addTaxOrders that the tax sits in a shared order, whose amount must not be replaced
    // by the declared tax alone.
    return 0;
}

// Pay made in the next month, to the day of the period's end: the tax of the
// one declared row of that day in Zap_Dek6D.
void taxAsDeclared(BudgetRun& run, long separateTax)
{
    const auto izpl = firmFile(run.z, "IZPL_ZAP.MEM");
    // Without a saved pay date, today counts as the day of payment.
    const Date paid =
        std::filesystem::exists(izpl) ? SettingsFile::read(izpl).date("dDatIzpl", run.today) : run.today;
    const Date end = run.ob.EndDat;
    unsigned m = end.month() + 1;
    int y = end.year();
    // A period ending in December has its limit in January of the next year.
    if (m > 12) {
        m = 1;
        ++y;
    }
    // The limit is the same day a month later. Where that day doesn't exist the loop steps back:
    // 31 January 2023 tries the 31st, 30th and 29th of February and ends at the 28th.
    std::optional<Date> limit = Date::fromYmd(y, m, end.day());
    for (unsigned d = end.day(); !limit && d > 27; --d)
        limit = Date::fromYmd(y, m, d - 1);
    if (paid > end && limit && paid <= *limit && data::tableExists(run.z.firmFolder, "Zap_Dek6D")) {
        auto t = data::openTable(run.z.firmFolder, "Zap_Dek6D", frame::readOnlyOpen());
        std::vector<double> found;
        for (const data::Row& r : data::readRows(t))
            if (r.record.get("DatPlDod").isDate() && r.record.get("DatPlDod").asDate() == end)
                found.push_back(frame::numericOf(r.record, "Dan38Dod"));
        // Replaces the computed tax only when the match is unambiguous; with no row or several the
        // computed amount stays.
        if (found.size() == 1)
            orderOf(run, separateTax)->amount = found.front();
    }
}

void addCivilOrder(BudgetRun& run)
{
    // The same two sums were taken off in addTaxOrder, so this order, or the addition to the
    // single order, puts them back into what is paid.
    if (run.civ1 + run.civ2 <= 0)
        return;
    if (!run.era || run.singleOrder == 0) {
        addTaxKindOrder(run, OrderKind::Civil, run.civilRow ? *run.civilRow : PeerRecipient(), run.civ1 + run.civ2,
                        run.era ? run.taxReason : "ВНОСКИ ПО ГР. ДОГОВОРИ", "4");
    } else {
        orderOf(run, run.singleOrder)->amount += run.civ1 + run.civ2;
    }
}

// An order to each other account the product knows; the sum of one it does
// not know is told.
void addOtherAccountOrders(BudgetRun& run)
{
    if (run.otherTotal == 0)
        return;
    for (const OtherEntry& e : run.others) {
        const std::string account = trimmed(e.key.substr(0, 22));
        const PeerRecipient* r = nullptr;
        // The comparison is by account alone; the bank code in the key is used for the message.
        for (const PeerRecipient& c : run.civilRows())
            if (c.Smetka == account) {
                r = &c;
                break;
            }
        if (r)
            addTaxKindOrder(run, OrderKind::OtherAccount, *r, e.sum, run.era ? run.taxReason : r->Ime_Firma,
                            e.docKind);
        else
            run.pr.message("Сметка " + e.key.substr(0, 22) + " с БИН " + e.key.substr(22, 8) +
                               " не е въведена в програмата за платежни нареждания! Сумата за превеждане е " +
                               amount2(e.sum) + " " + std::string(run.currency->label),
                           frame::Icon::Information);
    }
}

void addTaxOrders(BudgetRun& run)
{
    // The text has to be set first because all three kinds of order below may use it.
    run.taxReason = run.era ? std::string("Задължения към ЦБ") + (run.poF ? "" : " НОИ НЗОК")
                            : std::string(" Данък Общ Доход");
    const long separateTax = addTaxOrder(run);
    // The declared tax is applied from 2016, when civil contracts are left out and the tax has an
    // order of its own.
    if (run.year > 2015 && !run.civilIn && separateTax != 0)
        taxAsDeclared(run, separateTax);
    addCivilOrder(run);
    addOtherAccountOrders(run);
}

PeerFields orderRow(const BudgetRun& run, const Order& o, double amount)
{
    // Self-insured and contribution orders go out in upper case and with a currency code; the tax
    // orders keep the texts as entered.
    const bool upper = o.kind == OrderKind::SelfInsured || o.kind == OrderKind::Contribution;
    const auto up = [&](const std::string& s) { return upper ? toUpper(s) : s; };
    const PeerAccount& payer = run.payer;
    // Stands in when the order has no row, so the recipient's fields are written blank.
    const PeerRecipient blank;
    const PeerRecipient& r = o.row ? *o.row : blank;
    // PnData is today's date, and crTxtFile reads it back as the payment's date; the date chosen
    // in the dialog goes into DataDoc. A self-insured order takes the recipient from the order
    // itself, the others from the stored row.
    PeerFields f{{"PnNbr", std::to_string(o.number)},
                 {"PnData", run.today},
                 {"BankaKod", run.depBank},
                 {"BankaSmka", run.depAccount},
                 {"BankaBin", payer.Bin},
                 {"Do", up(payer.Ime_Banka)},
                 {"Klon", up(payer.Klon)},
                 {"Adres", up(payer.Adres)},
                 {"Ime_Poluch", o.kind == OrderKind::SelfInsured ? o.name : up(r.Ime_Firma)},
                 {"Bka_Poluch", o.kind == OrderKind::SelfInsured ? o.bank : r.Banka},
                 {"Ska_Poluch", o.kind == OrderKind::SelfInsured ? o.account : r.Smetka},
                 {"Noi_Poluch", r.Par_Noi},
                 {"Bin_Poluch", r.Bin},
                 {"ImeBan_Pol", up(r.Ime_Banka)}};
    if (upper)
        f.emplace_back("Vid_Val", std::string(run.currency->code));
    f.emplace_back("Pay_osn", o.reason);
    f.emplace_back("Suma", amount);
    f.emplace_back("Vid_Nomer", o.vidNomer);
    f.emplace_back("Data_Ot", run.periodFrom);
    f.emplace_back("Data_Do", run.periodTo);
    f.emplace_back("Zad_Lice", o.kind == OrderKind::SelfInsured ? o.personName : up(run.ob.FirmNm));
    if (o.kind == OrderKind::SelfInsured) {
        // One of the two columns is filled, the other stays empty, and crTxtFile relies on that
        // when it picks the person's number.
        f.emplace_back("Egen_Zl", o.ln4.empty() ? o.egn : std::string());
        f.emplace_back("Ln4", o.ln4);
    } else {
        f.emplace_back("BulStat_Zl", run.ob.Bulstat);
    }
    f.emplace_back("No_Ndr_Zl", up(run.payerName));
    // The payer's details are repeated for the ordering party, and both places are blank with a
    // deposit slip.
    f.emplace_back("Ska_Nar", run.depAccount);
    f.emplace_back("Kod_b_Nar", run.depBank);
    f.emplace_back("Bin_Nar", payer.Bin);
    f.emplace_back("DataDoc", run.docDate);
    f.emplace_back("Miast", up(run.cnfg->c_Addres));
    f.emplace_back("PlSys", run.depSystem);
    f.emplace_back("Tax", run.depFee);
    return f;
}

PeerFields requestRow(const BudgetRun& run, const Request& q, double amount)
{
    // Requests use the payer's own bank and account, so the deposit slip choice doesn't blank them
    // as it does in orderRow.
    const PeerAccount& payer = run.payer;
    return {{"PnNbr", std::to_string(q.number)},
            {"PnData", run.today},
            {"BankaBin", q.to.Bin},
            {"Do", payer.Ime_Banka},
            {"Klon", payer.Klon},
            {"Adres", payer.Adres},
            {"Bankakod", payer.Banka},
            {"Bankasmka", payer.Smetka},
            {"Vid_Val", std::string(run.currency->code)},
            {"Zad_Lice", run.ob.FirmNm},
            {"Kod_B_Nar", payer.Banka},
            {"Tax", trimmed(run.cnfg->fee())},
            {"dNar", std::string("1")},
            {"dPol", std::string("1")},
            {"Ime_Poluch", q.to.Ime_Firma},
            {"Bka_Poluch", q.to.Banka},
            {"Ska_Poluch", q.to.Smetka},
            {"ImeBan_Pol", q.to.Ime_Banka},
            {"Pay_osn", q.reason},
            {"Suma", amount},
            {"More", q.more},
            {"Ska_Nar", payer.Smetka},
            {"DataDoc", run.docDate},
            {"Miast", run.cnfg->c_Addres},
            {"PlSys", run.cnfg->paymentSystem()}};
}

// The orders' and the requests' rows into the product's tables, each amount
// rounded once; false after the message of a refusal.
bool writeRows(BudgetRun& run)
{
    std::vector<PeerFields> pnbRows, piRows;
    for (const Order& o : run.orders) {
        // The totals add the rounded amounts, so they agree with the rows: two orders of 10.004
        // are written as 10.00 each and total 20.00, where rounding the sum would give 20.01.
        const double amount = round2(o.amount);
        run.ordersTotal += amount;
        pnbRows.push_back(orderRow(run, o, amount));
    }
    for (const Request& q : run.requests) {
        const double amount = round2(q.amount);
        run.requestsTotal += amount;
        piRows.push_back(requestRow(run, q, amount));
    }
    try {
        // Orders and requests go in one call. A refusal ends the run before Trn_Pl.MEM is updated,
        // so the next attempt isn't taken for a repeat because of it.
        run.peer->appendAll(pnbRows, piRows);
    } catch (const std::exception& e) {
        run.pr.message(e.what(), frame::Icon::Stop, frame::TitleStrong);
        return false;
    }
    return true;
}

// Trn_Pl.MEM: the numbers and the month written, for the repeat question.
void saveTransferSettings(BudgetRun& run, const BudgetRunResult& result)
{
    // Called after the rows are written. The two choices saved here, TxtVid and GrDog, are the
    // dialog's starting values next time.
    run.trn.set("PnFirst", double(run.firstOrder));
    run.trn.set("PnLast", double(result.lastOrder));
    run.trn.set("God", double(run.year));
    run.trn.set("Mes", double(run.ob.CurMes));
    run.trn.set("TxtVid", double(run.reasonChoice));
    run.trn.set("GrDog", run.civilIn ? 1.0 : 0.0);
    run.trn.set("PiFirst", double(run.firstRequest));
    run.trn.set("PiLast", double(result.lastRequest));
    run.trn.write(run.trnFile);
}

// The e-banking file, when a Tele*.MEM is present.
std::filesystem::path bankFileOfRun(BudgetRun& run, const BudgetRunResult& result)
{
    bool anyTele = false;
    for (std::string_view t : TeleFiles)
        anyTele = anyTele || fileExists(run.z, t);
    if (!anyTele)
        return {};
    BankFileInput in;
    // The number range is how writeBankFile finds the run's orders in the table, so the rows must
    // already be there.
    in.firstOrder = run.firstOrder;
    in.lastOrder = result.lastOrder;
    in.runTotal = run.ordersTotal;
    // These are the values that a deposit slip blanks, while in.payer keeps the full account for
    // the mass-order form.
    in.payerBank = run.depBank;
    in.payerAccount = run.depAccount;
    in.paymentSystem = run.depSystem;
    in.orderDate = run.orderDate;
    in.teleFile = run.expanded;
    in.payer = run.payer;
    in.taxRows = run.taxRows;
    in.config = *run.cnfg;
    return writeBankFile(run.z, *run.peer, in);
}

void reportRun(const BudgetRun& run, const BudgetRunResult& result)
{
    const std::string label(run.currency->label);
    std::string msg = "Пуснати са " + std::to_string(run.orders.size()) +
                      " броя бюджетни платежни нареждания с поредни номера от " + std::to_string(run.firstOrder) +
                      " до " + std::to_string(result.lastOrder) + ", от които общата сума за внасяне е " +
                      amount2(run.ordersTotal) + " " + label;
    // The part about requests appears only when there are some; otherwise their last number would
    // lie below the first.
    if (!run.requests.empty())
        msg += " и " + std::to_string(run.requests.size()) + " броя платежни искания с номера от " +
               std::to_string(run.firstRequest) + " до " + std::to_string(result.lastRequest) + " на обща стойност " +
               amount2(run.requestsTotal) + " " + label;
    run.pr.message(msg, frame::Icon::Information, TitleTransferOk);
}

} // namespace

BudgetRunResult runBudgetOrders(frame::ZFormc& z, const PlNrDialog& dialog, const BudgetRunOptions& options)
{
    // Locals are destroyed in reverse order, so this must stay declared above `run` to act after
    // the tables held by it.
    ReselectAfter reselect(z); // whatever happens, after the product's tables are let go
    BudgetRunResult result;
    BudgetRun run(z);
    readTransferSettings(run);
    if (!holdPeerTables(run, options))
        return result;
    readPeerLists(run);
    run.ch = dialog(presetsOfSavedChoices(run));
    // Stands before the test of lRet on purpose of order: the folder is kept even when the dialog
    // is cancelled.
    saveFolderInTeleFiles(run);
    if (!run.ch.lRet || !takeChosenRows(run))
        return result;
    saveChoices(run);
    takeChosenOptions(run);
    nameBankFile(run);
    if (!confirmRun(run))
        return result;
    numberAndDate(run);
    prepareWalk(run);
    walkPersons(run);
    addGroupOrders(run);
    addTaxOrders(run);
    if (!writeRows(run))
        return result;
    result.written = true;
    result.firstOrder = run.firstOrder;
    // With a first number of 101 and three orders the next is 104 and the last 103. Without orders
    // the last is one below the first, an empty range.
    result.lastOrder = run.nextOrder - 1;
    result.firstRequest = run.firstRequest;
    result.lastRequest = run.nextRequest - 1;
    result.ordersTotal = run.ordersTotal;
    result.requestsTotal = run.requestsTotal;
    // Saved before the bank file is made, so a failure there still leaves the month marked as done
    // and the next run asks about a repeat.
    saveTransferSettings(run, result);
    result.bankFile = bankFileOfRun(run, result);
    reportRun(run, result);
    // The bank file reads the orders through these tables, so they can't be let go any earlier.
    run.peer.reset();
    z.Doo->NulObN();
    return result;
}

} // namespace kb::payments

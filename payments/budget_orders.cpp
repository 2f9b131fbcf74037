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

double round2(double v) { return roundHalfAway(v, 2); }

enum class OrderKind { SelfInsured, Contribution, Tax, Civil, OtherAccount };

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

struct Request {
    long number = 0;
    PeerRecipient to;
    double amount = 0;
    std::string reason, more;
};

struct OtherEntry {
    std::string key; // account (22) and bank code (8)
    double sum = 0;
    std::string docKind;
};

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

std::string stdKind(const frame::ZFormc& z, const payroll::Line& l)
{
    const frame::RekU& u = *z.oU;
    const int k = u.SeekKod(l.code());
    return k > 0 ? u.Vid[static_cast<std::size_t>(k - 1)] : std::string();
}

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

BudgetRunResult runBudgetOrders(frame::ZFormc& z, const PlNrDialog& dialog, const BudgetRunOptions& options)
{
    ReselectAfter reselect(z); // step 22, whatever happens
    BudgetRunResult result;
    frame::ZPbl& ob = *z.oOb;
    frame::Prompter& pr = z.prompter();
    const int year = ob.CurGod;
    const bool era = year > 2012;
    const bool obob = year >= 2010;
    const bool poF = z.Doo && z.Doo->poFondove();

    // Trn_Pl.MEM
    const auto trnFile = firmFile(z, TrnPlSettingsFile);
    SettingsFile trn = SettingsFile::read(trnFile);
    if (!std::filesystem::exists(trnFile)) {
        for (const char* k : {"PnFirst", "PnLast", "God", "Mes", "PiFirst", "PiLast"})
            trn.set(k, 0.0);
        trn.set("TxtVid", 0.0);
        trn.set("GrDog", 1.0);
        trn.write(trnFile);
    }

    // The busy test holds the product's tables to the end of the run.
    const auto folder = dorsekFolder(z);
    std::unique_ptr<DorsekTables> peer = folder ? DorsekTables::hold(*folder, options.peerIo) : nullptr;
    if (!peer) {
        pr.message(MsgPeerBusy, frame::Icon::Stop, frame::TitleStrong);
        return result;
    }
    if (poF)
        migrateBudgetAccounts(z, *peer);

    const std::optional<PeerConfig> cnfg = peer->config();
    if (!cnfg)
        return result;
    const std::vector<PeerAccount> banki = peer->accounts();
    const std::vector<PeerRecipient> firmiPnb = peer->recipients("FirmiPnb");
    const std::vector<PeerRecipient> firmiPn = peer->recipients("FirmiPn");
    std::vector<PeerRecipient> taxRows;
    for (const PeerRecipient& r : firmiPnb)
        if (!era || r.Par_Noi == (poF ? "110000" : "111111"))
            taxRows.push_back(r);
    const std::vector<PeerRecipient>& civilRows = taxRows;

    // Saved choices.
    PlNrPresets pre;
    pre.label = plNrLabel(z);
    pre.banki = banki;
    pre.taxRows = taxRows;
    pre.civilRows = civilRows;
    const auto plNrFile = firmFile(z, PlNrSettingsFile);
    int payerCur = 0, taxCur = 0, civilCur = 0;
    const bool havePlNr = std::filesystem::exists(plNrFile);
    const SettingsFile plNr = SettingsFile::read(plNrFile);
    if (havePlNr) {
        const auto same = [](std::string_view a, std::string_view b) { return text::trim(a) == text::trim(b); };
        for (std::size_t i = 0; i < banki.size() && pre.payerRow < 0; ++i)
            if (same(banki[i].Smetka, plNr.text("PlNr_SkaFr")) && same(banki[i].Banka, plNr.text("PlNr_BnkFr")) &&
                same(banki[i].Ime_Banka, plNr.text("PlNr_ImeFr")))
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
        pre.taxRow = findRow(taxRows, "DT");
        pre.civilRow = findRow(civilRows, "DG");
        payerCur = std::max(pre.payerRow, 0);
        taxCur = std::max(pre.taxRow, 0);
        civilCur = std::max(pre.civilRow, 0);
    }
    pre.finishEnabled = pre.payerRow >= 0 && (era || (pre.taxRow >= 0 && pre.civilRow >= 0));
    pre.reasonTexts = era || trn.number("TxtVid") == 1;
    pre.budgetEra = era;
    pre.civil = era ? trn.number("GrDog", 1) == 1 : true;
    pre.period = era && plNr.number("PlNr_Per") == 1;
    std::string teleFile;
    for (std::string_view t : TeleFiles)
        if (fileExists(z, t))
            teleFile = SettingsFile::read(firmFile(z, t)).text("TeleFile");
    pre.folder = text::padRight(teleFile, std::max<std::size_t>(50, text::width(teleFile)));

    pre.today = ob.now().date;
    const PlNrChoice ch = dialog(pre);

    // Step 8: the folder into every present Tele*.MEM, confirmed or not.
    const std::string folderText = trimmed(ch.folder);
    for (std::string_view t : TeleFiles)
        if (fileExists(z, t)) {
            SettingsFile s = SettingsFile::read(firmFile(z, t));
            s.set("TeleFile", folderText);
            s.write(firmFile(z, t));
        }
    if (!ch.lRet)
        return result;
    // The orders' document date (the dialog's date box always holds one).
    if (!requireDate(pr, ch.date, "Дата платежно"))
        return result;
    if (ch.payerRow >= 0)
        payerCur = ch.payerRow;
    if (!era && ch.taxRow >= 0)
        taxCur = ch.taxRow;
    if (!era && ch.civilRow >= 0)
        civilCur = ch.civilRow;
    if (banki.empty() || static_cast<std::size_t>(payerCur) >= banki.size()) {
        pr.message("Няма избрана сметка на фирмата.", frame::Icon::Stop);
        return result;
    }
    const PeerAccount payer = banki[static_cast<std::size_t>(payerCur)];
    const PeerRecipient* taxRow = taxCur < static_cast<int>(taxRows.size()) ? &taxRows[taxCur] : nullptr;
    const PeerRecipient* civilRow = civilCur < static_cast<int>(civilRows.size()) ? &civilRows[civilCur] : nullptr;
    const std::string payerName = payer.Firma.empty() ? ob.FirmNm : payer.Firma;
    {
        SettingsFile s;
        s.set("PlNr_SkaFr", payer.Smetka);
        s.set("PlNr_BnkFr", payer.Banka);
        s.set("PlNr_ImeFr", payer.Ime_Banka);
        const PeerRecipient blank;
        const PeerRecipient& t = taxRow ? *taxRow : blank;
        const PeerRecipient& c = civilRow ? *civilRow : blank;
        s.set("PlNr_SkaDT", t.Smetka);
        s.set("PlNr_BinDT", t.Bin);
        s.set("PlNr_ImeDT", t.Ime_Firma);
        s.set("PlNr_NmFDT", t.Ime_Banka);
        s.set("PlNr_SkaDG", c.Smetka);
        s.set("PlNr_BinDG", c.Bin);
        s.set("PlNr_ImeDG", c.Ime_Firma);
        s.set("PlNr_NmFDG", c.Ime_Banka);
        s.set("PlNr_Per", ch.period ? 1.0 : 0.0);
        s.write(plNrFile);
    }
    const bool deposit = ch.deposit;
    const std::string depBank = deposit ? std::string() : payer.Banka;
    const std::string depAccount = deposit ? std::string() : payer.Smetka;
    const std::string depSystem = deposit ? std::string() : cnfg->paymentSystem();
    const std::string depFee = deposit ? std::string() : cnfg->fee();
    const int reasonChoice = era ? 1 : (ch.reasonTexts ? 1 : 0);
    const bool civilIn = era ? ch.civil : true;

    // Step 9: the e-banking file's name.
    const bool citi = fileExists(z, "TeleCiti.MEM");
    std::string expanded = ob.StrModi(folderText, citi ? "" : "_");
    for (std::size_t at; (at = expanded.find("\\_")) != std::string::npos;)
        expanded.replace(at, 2, "\\");
    const Date orderDate = ch.date;
    const Date today = ob.now().date;

    // Step 10.
    const std::string monthName = ob.Mesec[static_cast<std::size_t>(ob.CurMes - 1)];
    const bool repeat = static_cast<int>(trn.number("God")) == year && static_cast<int>(trn.number("Mes")) == ob.CurMes;
    const frame::Answer yes =
        repeat ? pr.ask(AskRepeatRun, frame::Answer::No, frame::Icon::Question, frame::TitleStrong)
               : pr.ask("Ще предавате данни за бюджетни платежни за " + monthName +
                            text::padLeft(std::to_string(year), 5) + ".\r\nЩе продължите ли ?",
                        frame::Answer::Yes, frame::Icon::Question);
    if (yes != frame::Answer::Yes)
        return result;

    // Steps 11 and 12.
    const long firstRequest = peer->nextNumber("Pi");
    const long firstOrder = peer->nextNumber("Pnb");
    long nextOrder = firstOrder, nextRequest = firstRequest;
    Date periodFrom, periodTo;
    if (!era || ch.period) {
        periodFrom = ob.BegDat;
        periodTo = ob.EndDat;
    }
    const std::string docDate = dateText(ob, orderDate);
    // The orders pay in the currency of their date, whatever month they pay for.
    const frame::Currency& currency = frame::currencyOf(orderDate.isEmpty() ? today : orderDate);

    // Step 13.
    std::string unit;
    if (data::tableExists(z.firmFolder, "DAN_EMI"))
        unit = trimmed(payroll::FDanEmi(z));
    if (z.Doo)
        z.Doo->NulObN();

    std::vector<Order> orders;
    std::vector<Request> requests;
    std::vector<OtherEntry> others;
    double tax = 0, civ1 = 0, civ2 = 0, otherTotal = 0;
    const std::vector<RevenueOffice> offices =
        era ? readRevenueOffices(frame::templateFolderOf(z)) : std::vector<RevenueOffice>();
    const BankCodes bankCodes = BankCodes::load(z);
    std::vector<double> gEr, gEe, gPct; // the group sums of the profile rows
    std::vector<frame::ProfileEntry> entries;

    static const char* SelfCodes[] = {"550401", "550441", "550402", "550442", "580123", "560402", "560AAA"};
    payroll::ObstSum& sm = *z.oSm;
    const std::string yearText = std::to_string(year);
    for (std::size_t i = 0; z.wzPerson && i < z.wzPerson->size(); ++i) {
        const data::Record& row = (*z.wzPerson)[i];
        const std::string kind = frame::trimmedOf(row, "zpVidOsig");
        if (!unit.empty()) {
            const std::string key = frame::trimmedOf(row, "zpParent");
            const std::size_t n = std::min(key.size(), unit.size());
            if (key.substr(0, n) != unit.substr(0, n))
                continue;
        }
        z.wzPersonRow = i;
        sm.SumD();
        sm.SumA();
        if (!sm.failure().empty())
            throw std::runtime_error(personName(row) + " (" + frame::trimmedOf(row, "zpEgn") + "): " + sm.failure());
        if (sm.Akn.empty() && kind != "12")
            continue;
        z.Doo->Izch(yearText);
        entries = z.Doo->entries();
        gEr.resize(entries.size(), 0.0);
        gEe.resize(entries.size(), 0.0);
        gPct.resize(entries.size(), 0.0);

        // 14.2
        if (!(!civilIn && kind == "14")) {
            tax += sm.IzDod + sm.RzDod;
            if (kind != "90")
                civ1 += sm.GrDogDod;
            if (const int k = sm.It_VidU(" 95"); k > 0)
                civ2 += sm.Aku[static_cast<std::size_t>(k - 1)].amount();
        }
        // 14.3
        double sum = 0;
        const payroll::Line *l97 = nullptr, *l99 = nullptr, *l004 = nullptr;
        for (const payroll::Line& l : sm.Aku) {
            const std::string v = stdKind(z, l);
            if (v == " 97" && !civilIn)
                continue;
            if (v == "004" || v == " 97" || v == " 99") {
                sum += l.amount();
                const payroll::Line*& first = v == "004" ? l004 : v == " 97" ? l97 : l99;
                if (!first)
                    first = &l;
            }
        }
        if (sum != 0) {
            otherTotal += sum;
            const payroll::Line* chosen = l97 ? l97 : l99 ? l99 : l004;
            const std::string kindDoc = (chosen == l97 && !era) ? "4" : "9";
            const std::string key = text::padRight(text::left(columnText(*chosen, 7), 22), 22) +
                                    text::padRight(text::left(columnText(*chosen, 8), 8), 8);
            OtherEntry* e = nullptr;
            for (OtherEntry& o : others)
                if (o.key == key)
                    e = &o;
            if (!e)
                e = &others.emplace_back(OtherEntry{key, 0, kindDoc});
            e->sum += sum;
        }
        // 14.4
        std::vector<bool> taken(entries.size(), false);
        if (obob && kind == "12") {
            const std::string egn = frame::trimmedOf(row, "zpEgn");
            const bool foreigner = frame::logicalOf(row, "zkLnch");
            const std::string names = toUpper(trimmed(frame::trimmedOf(row, "zkName") + " " +
                                                      frame::trimmedOf(row, "zkTate") + " " +
                                                      frame::trimmedOf(row, "zkFamil")));
            bool warned = false;
            for (const char* code : SelfCodes) {
                std::size_t at = entries.size();
                for (std::size_t k = 0; k < entries.size(); ++k)
                    if (entries[k].Paragraf.rfind(code, 0) == 0) {
                        at = k;
                        break;
                    }
                if (at == entries.size())
                    continue;
                const frame::ProfileEntry& e = entries[at];
                const double amount = e.erAmt + e.eeAmt;
                if (amount == 0)
                    continue;
                const std::string target = trimmed(e.VidPlast);
                std::string rName, rBank, rAccount;
                if (!era) {
                    if (const PeerRecipient* r = firstOfCode(firmiPnb, target)) {
                        rName = toUpper(r->Ime_Firma);
                        rBank = r->Banka;
                        rAccount = r->Smetka;
                    }
                } else {
                    const std::string okr = frame::trimmedOf(row, "zkOkrag"), ofis = frame::trimmedOf(row, "NapKod");
                    const RevenueOffice* office = nullptr;
                    for (const RevenueOffice& o : offices)
                        if (o.KodOkr == okr && o.KodOfis == ofis && (!poF || o.God > "2013")) {
                            office = &o;
                            break;
                        }
                    if (office) {
                        if (poF) {
                            rAccount = target == "581111"   ? office->SkaDzpo
                                       : target == "561111" ? office->SkaNzok
                                       : target == "551111" ? office->SkaDoo
                                                            : office->SkaRB;
                            rName = office->Ime;
                            if (target != "111111")
                                for (const RevenueOffice& o : offices)
                                    if (o.KodOkr == okr && o.KodOfis.empty() && o.God > "2013") {
                                        rName = o.Ime;
                                        break;
                                    }
                        } else {
                            rAccount = target == "581111" ? office->SkaDzpo : office->SkaRB;
                            rName = office->Ime;
                        }
                        if (const BankBranch* b = bankCodes.byIban(rAccount))
                            rBank = b->bic;
                        rName = toUpper(trimmed(rName));
                    }
                    if ((rBank.empty() || rAccount.empty()) && !warned) {
                        warned = true;
                        pr.message("На самоосигуряващото се лице " + trimmed(frame::trimmedOf(row, "zkName") + " " +
                                                                              frame::trimmedOf(row, "zkTate") + " " +
                                                                              frame::trimmedOf(row, "zkFamil")) +
                                       " не е намерена банковата сметка по местоживеене, която се настройва в "
                                       "зависимаст от въведения окръг от кадрови данни. Ще пусна платежното с празна "
                                       "сметка.",
                                   frame::Icon::None);
                    }
                }
                Order* found = nullptr;
                for (Order& o : orders)
                    if (o.kind == OrderKind::SelfInsured && o.code == target && o.egn == egn && o.account == rAccount)
                        found = &o;
                if (found) {
                    found->amount += amount;
                } else {
                    Order o;
                    o.kind = OrderKind::SelfInsured;
                    o.number = nextOrder++;
                    o.code = target;
                    o.name = rName;
                    o.bank = rBank;
                    o.account = rAccount;
                    if (const PeerRecipient* r = firstOfCode(firmiPnb, target))
                        o.row = *r;
                    o.egn = egn;
                    o.ln4 = foreigner ? egn : std::string();
                    o.personName = names;
                    if (reasonChoice == 0) {
                        o.reason = trimmed(e.Fond) + " " + trimmed(e.Ime) + " " + amount2(e.Procent) + "%";
                    } else {
                        o.reason = target == "111111"   ? "Задължения към ЦБ НОИ НЗОК"
                                   : target == "581111" ? "Осигурителни вноски ДЗПО"
                                   : poF                ? "Осигурителни вноски " + trimmed(e.Fond)
                                                        : (o.row ? o.row->Ime_Firma : std::string());
                    }
                    o.reason = toUpper(o.reason);
                    o.vidNomer = era ? "9" : "4";
                    o.amount = amount;
                    orders.push_back(std::move(o));
                }
                taken[at] = true;
            }
        }
        // 14.5
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (!taken[k]) {
                gEr[k] += entries[k].erAmt;
                gEe[k] += entries[k].eeAmt;
            }
            gPct[k] += entries[k].erPct;
        }
    }

    // Step 16.
    tax = std::max(tax, 0.0);
    long singleOrder = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const frame::ProfileEntry& e = entries[k];
        if (trimmed(e.Vid) == "0") {
            const double amount = gEr[k] + gEe[k];
            if (amount == 0)
                continue;
            const std::string code = trimmed(obob ? e.VidPlast : e.Paragraf);
            const PeerRecipient* r = firstOfCode(firmiPnb, code);
            if (!r) {
                pr.message("Параграф № " + code + " не е въведен в програмата за платежни нареждания. Пропускам го!",
                           frame::Icon::Exclamation, frame::TitleStrong);
                continue;
            }
            Order* found = nullptr;
            for (Order& o : orders)
                if (o.kind == OrderKind::Contribution && o.code == code && o.account == r->Smetka)
                    found = &o;
            if (found) {
                found->amount += amount;
                continue;
            }
            Order o;
            o.kind = OrderKind::Contribution;
            o.number = nextOrder++;
            o.code = code;
            o.row = *r;
            o.name = r->Ime_Firma;
            o.bank = r->Banka;
            o.account = r->Smetka;
            o.amount = amount;
            if (reasonChoice == 0) {
                o.reason = trimmed(e.Fond) + " " + trimmed(e.Ime);
                if (year < 2010)
                    o.reason += " - " + amount2(e.Procent) + "%";
            } else {
                o.reason = code == "111111"   ? "Задължения към ЦБ НОИ НЗОК"
                           : code == "581111" ? "Осигурителни вноски ДЗПО"
                           : poF              ? "Осигурителни вноски " + trimmed(e.Fond)
                                              : r->Ime_Firma;
            }
            o.reason = toUpper(o.reason);
            o.vidNomer = era ? "9" : "1";
            if (std::atol(code.c_str()) == 111111 && singleOrder == 0)
                singleOrder = o.number;
            orders.push_back(std::move(o));
        } else {
            const double amount = gEr[k];
            if (amount == 0)
                continue;
            const std::string code = trimmed(e.Paragraf);
            const PeerRecipient* r = firstOfCode(firmiPn, code);
            if (!r) {
                pr.message("Параграф № " + code + " не е въведен в програмата за платежни нареждания. Пропускам го!",
                           frame::Icon::Exclamation, frame::TitleStrong);
                continue;
            }
            Request q;
            q.number = nextRequest++;
            q.to = *r;
            q.amount = amount;
            q.reason = ob.Bulstat + "   " + code;
            const Date start = periodFrom.isEmpty() ? ob.BegDat : periodFrom;
            const std::string my = zeroFilled(start.month(), 2) + std::to_string(start.year());
            q.more = my + "   " + my + "     " + zeroFilled(std::llround(gPct[k]), 5);
            requests.push_back(std::move(q));
        }
    }
    const auto orderOf = [&](long number) -> Order* {
        for (Order& o : orders)
            if (o.number == number)
                return &o;
        return nullptr;
    };
    const std::string taxReason =
        era ? std::string("Задължения към ЦБ") + (poF ? "" : " НОИ НЗОК") : std::string(" Данък Общ Доход");
    const auto taxOrder = [&](OrderKind kind, const PeerRecipient& r, double amount, std::string reason,
                              std::string vid) {
        Order o;
        o.kind = kind;
        o.number = nextOrder++;
        o.code = r.Par_Noi;
        o.row = r;
        o.name = r.Ime_Firma;
        o.bank = r.Banka;
        o.account = r.Smetka;
        o.amount = amount;
        o.reason = std::move(reason);
        o.vidNomer = era ? "9" : std::move(vid);
        orders.push_back(std::move(o));
        return orders.back().number;
    };

    // Step 17.
    long separateTax = 0;
    const double taxLeft = tax - civ1 - civ2 - otherTotal;
    if (taxLeft > 0) {
        if (!era || singleOrder == 0) {
            // Without an account row the order goes out with a blank recipient.
            separateTax = taxOrder(OrderKind::Tax, taxRow ? *taxRow : PeerRecipient(), taxLeft, taxReason, "1");
        } else {
            orderOf(singleOrder)->amount += taxLeft;
        }
    }
    // Step 18.
    if (year > 2015 && !civilIn && separateTax != 0) {
        const auto izpl = firmFile(z, "IZPL_ZAP.MEM");
        const Date paid =
            std::filesystem::exists(izpl) ? SettingsFile::read(izpl).date("dDatIzpl", today) : today;
        const Date end = ob.EndDat;
        unsigned m = end.month() + 1;
        int y = end.year();
        if (m > 12) {
            m = 1;
            ++y;
        }
        std::optional<Date> limit = Date::fromYmd(y, m, end.day());
        for (unsigned d = end.day(); !limit && d > 27; --d)
            limit = Date::fromYmd(y, m, d - 1);
        if (paid > end && limit && paid <= *limit && data::tableExists(z.firmFolder, "Zap_Dek6D")) {
            auto t = data::openTable(z.firmFolder, "Zap_Dek6D", frame::readOnlyOpen());
            std::vector<double> found;
            for (const data::Row& r : data::readRows(t))
                if (r.record.get("DatPlDod").isDate() && r.record.get("DatPlDod").asDate() == end)
                    found.push_back(frame::numericOf(r.record, "Dan38Dod"));
            if (found.size() == 1)
                orderOf(separateTax)->amount = found.front();
        }
    }
    // Step 19.
    if (civ1 + civ2 > 0) {
        if (!era || singleOrder == 0) {
            taxOrder(OrderKind::Civil, civilRow ? *civilRow : PeerRecipient(), civ1 + civ2,
                     era ? taxReason : "ВНОСКИ ПО ГР. ДОГОВОРИ", "4");
        } else {
            orderOf(singleOrder)->amount += civ1 + civ2;
        }
    }
    // Step 20.
    if (otherTotal != 0)
        for (const OtherEntry& e : others) {
            const std::string account = trimmed(e.key.substr(0, 22));
            const PeerRecipient* r = nullptr;
            for (const PeerRecipient& c : civilRows)
                if (c.Smetka == account) {
                    r = &c;
                    break;
                }
            if (r)
                taxOrder(OrderKind::OtherAccount, *r, e.sum, era ? taxReason : r->Ime_Firma, e.docKind);
            else
                pr.message("Сметка " + e.key.substr(0, 22) + " с БИН " + e.key.substr(22, 8) +
                               " не е въведена в програмата за платежни нареждания! Сумата за превеждане е " +
                               amount2(e.sum) + " " + std::string(currency.label),
                           frame::Icon::Information);
        }

    // The rows.
    const std::string firmUpper = toUpper(ob.FirmNm);
    std::vector<PeerFields> pnbRows, piRows;
    double ordersTotal = 0, requestsTotal = 0;
    for (const Order& o : orders) {
        const bool upper = o.kind == OrderKind::SelfInsured || o.kind == OrderKind::Contribution;
        const auto up = [&](const std::string& s) { return upper ? toUpper(s) : s; };
        const PeerRecipient blank;
        const PeerRecipient& r = o.row ? *o.row : blank;
        PeerFields f{{"PnNbr", std::to_string(o.number)},
                     {"PnData", today},
                     {"BankaKod", depBank},
                     {"BankaSmka", depAccount},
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
            f.emplace_back("Vid_Val", std::string(currency.code));
        const double amount = round2(o.amount);
        ordersTotal += amount;
        f.emplace_back("Pay_osn", o.reason);
        f.emplace_back("Suma", amount);
        f.emplace_back("Vid_Nomer", o.vidNomer);
        f.emplace_back("Data_Ot", periodFrom);
        f.emplace_back("Data_Do", periodTo);
        f.emplace_back("Zad_Lice", o.kind == OrderKind::SelfInsured ? o.personName : up(ob.FirmNm));
        if (o.kind == OrderKind::SelfInsured) {
            f.emplace_back("Egen_Zl", o.ln4.empty() ? o.egn : std::string());
            f.emplace_back("Ln4", o.ln4);
        } else {
            f.emplace_back("BulStat_Zl", ob.Bulstat);
        }
        f.emplace_back("No_Ndr_Zl", up(payerName));
        f.emplace_back("Ska_Nar", depAccount);
        f.emplace_back("Kod_b_Nar", depBank);
        f.emplace_back("Bin_Nar", payer.Bin);
        f.emplace_back("DataDoc", docDate);
        f.emplace_back("Miast", up(cnfg->c_Addres));
        f.emplace_back("PlSys", depSystem);
        f.emplace_back("Tax", depFee);
        pnbRows.push_back(std::move(f));
    }
    for (const Request& q : requests) {
        const double amount = round2(q.amount);
        requestsTotal += amount;
        piRows.push_back({{"PnNbr", std::to_string(q.number)},
                          {"PnData", today},
                          {"BankaBin", q.to.Bin},
                          {"Do", payer.Ime_Banka},
                          {"Klon", payer.Klon},
                          {"Adres", payer.Adres},
                          {"Bankakod", payer.Banka},
                          {"Bankasmka", payer.Smetka},
                          {"Vid_Val", std::string(currency.code)},
                          {"Zad_Lice", ob.FirmNm},
                          {"Kod_B_Nar", payer.Banka},
                          {"Tax", trimmed(cnfg->fee())},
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
                          {"DataDoc", docDate},
                          {"Miast", cnfg->c_Addres},
                          {"PlSys", cnfg->paymentSystem()}});
    }
    (void)firmUpper;
    try {
        peer->appendAll(pnbRows, piRows);
    } catch (const std::exception& e) {
        pr.message(e.what(), frame::Icon::Stop, frame::TitleStrong);
        return result;
    }
    result.written = true;
    result.firstOrder = firstOrder;
    result.lastOrder = nextOrder - 1;
    result.firstRequest = firstRequest;
    result.lastRequest = nextRequest - 1;
    result.ordersTotal = ordersTotal;
    result.requestsTotal = requestsTotal;

    // Step 21.
    trn.set("PnFirst", double(firstOrder));
    trn.set("PnLast", double(result.lastOrder));
    trn.set("God", double(year));
    trn.set("Mes", double(ob.CurMes));
    trn.set("TxtVid", double(reasonChoice));
    trn.set("GrDog", civilIn ? 1.0 : 0.0);
    trn.set("PiFirst", double(firstRequest));
    trn.set("PiLast", double(result.lastRequest));
    trn.write(trnFile);

    bool anyTele = false;
    for (std::string_view t : TeleFiles)
        anyTele = anyTele || fileExists(z, t);
    if (anyTele) {
        BankFileInput in;
        in.firstOrder = firstOrder;
        in.lastOrder = result.lastOrder;
        in.runTotal = ordersTotal;
        in.payerBank = depBank;
        in.payerAccount = depAccount;
        in.paymentSystem = depSystem;
        in.orderDate = orderDate;
        in.teleFile = expanded;
        in.payer = payer;
        in.taxRows = taxRows;
        in.config = *cnfg;
        result.bankFile = writeBankFile(z, *peer, in);
    }
    std::string msg = "Пуснати са " + std::to_string(orders.size()) +
                      " броя бюджетни платежни нареждания с поредни номера от " + std::to_string(firstOrder) +
                      " до " + std::to_string(result.lastOrder) + ", от които общата сума за внасяне е " +
                      amount2(ordersTotal) + " " + std::string(currency.label);
    if (!requests.empty())
        msg += " и " + std::to_string(requests.size()) + " броя платежни искания с номера от " +
               std::to_string(firstRequest) + " до " + std::to_string(result.lastRequest) + " на обща стойност " +
               amount2(requestsTotal) + " " + std::string(currency.label);
    pr.message(msg, frame::Icon::Information, TitleTransferOk);
    peer.reset();
    z.Doo->NulObN();
    return result;
}

} // namespace kb::payments

// The e-banking files of a run's budget payment orders and the mass-order
// form that goes with a file handed to the bank.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "frame/currency.h"
#include "frame/encoding.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/budget_orders.h"
#include "payments/citi.h"
#include "payments/dorsek.h"
#include "payments/mass_payment.h"
#include "payments/pain001.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/whole_file.h"
#include "report/list_preview.h"

namespace kb::payments {

namespace {

// Positions of the fields in a TxtRow, filled by crTxtFile and read by the layouts. The order
// matters: commaLayout writes a row straight through, so a field's position here is also its place
// in that line, and an enumerator put in the middle shifts those after it. Columns is wider than
// the named positions because 23, 26 and 33 are set by number.
enum Col {
    OrderType,
    ValDate,
    Amount,
    SrcBae,
    SrcBankAcc,
    OrdPayTyp,
    BpSrcOwner,
    BpSrcBulstat,
    ObligedEgn,
    Obliged,
    BpDstBae,
    BpDstBankAcc,
    DestPayTyp,
    BpDstOwner,
    BpInfo1,
    BpInfo2,
    BpDocType,
    BpDocNo,
    Unnamed,
    BpDocStartDate,
    BpDocFinishDate,
    Columns = 34
};

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }
std::string rtrim(std::string_view s) { return std::string(text::trimRight(s)); }
std::string amount2(double v) { return trimmed(formatFixed(v, 20, 2).value_or("0.00")); }
// Amount holds whole hundredths as text, so it is divided back here: "12345" gives "123.45".
std::string leva(const TxtRow& r) { return amount2(std::atof(r[Amount].c_str()) / 100.0); }

// "yyyymmdd" to "ddmmyyyy"; blanks stay blanks.
std::string ddmmyyyy(std::string_view d)
{
    // A date that isn't exactly eight characters long becomes eight blanks, so the substr calls
    // below stay in range. "20240315" gives "15032024".
    if (text::trim(d).empty() || d.size() != 8)
        return std::string(8, ' ');
    return std::string(d.substr(6, 2)) + std::string(d.substr(4, 2)) + std::string(d.substr(0, 4));
}

std::string dtos(const Date& d) { return d.isEmpty() ? std::string(8, ' ') : d.toDtos(); }

// The currency of a payment on the day (today when the day is empty).
std::string currencyCode(const Date& day) { return std::string(frame::currencyOf(day).code); }
// The row's own date picks the currency; a date that is blank or can't be parsed gives way to the
// second argument.
std::string currencyCode(const TxtRow& r, const Date& otherwise)
{
    const Date day = Date::fromDtos(r[ValDate]).value_or(Date());
    return currencyCode(day.isEmpty() ? otherwise : day);
}

// With `after` the separator closes every value, the last one too; without it, it stands between
// values. For "a" and "b" with ";" that is "a;b;" against "a;b".
std::string joinWith(const std::vector<std::string>& values, std::string_view sep, bool after)
{
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!after && i > 0)
            line += sep;
        // A separator or line break inside a value would move the fields behind it, which is why
        // the values go through withoutBreaks together with the separator.
        line += withoutBreaks(values[i], sep);
        if (after)
            line += sep;
    }
    return line;
}

} // namespace

// Reads the run's orders back from the Pnb table, not from memory, so they must be written before
// this is called. Both ends of the number range belong to it, and the rows keep the order in which
// the table yields them.
std::vector<TxtRow> crTxtFile(DorsekTables& peer, long first, long last)
{
    std::vector<TxtRow> out;
    kb::dbf::Table& t = peer.table("Pnb");
    for (const kb::dbf::RowView r : t.readLiveRows()) {
        // atol turns a blank or non-numeric number into 0, which drops the row as long as the
        // range starts above 0.
        const long n = std::atol(trimmed(peerText(t, r, "PnNbr")).c_str());
        if (n < first || n > last)
            continue;
        const auto f = [&](std::string_view name) { return peerText(t, r, name); };
        // The positions not assigned below stay empty strings, and the layouts write them as empty
        // fields.
        TxtRow row(Columns);
        row[OrderType] = "P03";
        row[ValDate] = f("PnData");
        // The amount is kept as a whole number of hundredths in text: 123.45 is stored as "12345",
        // and the layouts that need a decimal amount divide by 100.
        row[Amount] = std::to_string(stotinki(std::atof(trimmed(f("Suma")).c_str())));
        row[SrcBae] = f("BankaKod");
        row[SrcBankAcc] = f("BankaSmka");
        row[BpSrcOwner] = trimmed(text::left(f("Zad_Lice"), 35));
        row[BpSrcBulstat] = f("BulStat_Zl");
        // orderRow fills one of these two columns for a self-insured person and neither for the
        // firm's own orders, so an empty result here means that the firm is the obliged party.
        row[ObligedEgn] = trimmed(f("Egen_Zl")).empty() ? f("Ln4") : f("Egen_Zl");
        row[BpDstBae] = f("Bka_Poluch");
        row[BpDstBankAcc] = f("Ska_Poluch");
        row[DestPayTyp] = f("Noi_Poluch");
        row[BpDstOwner] = trimmed(text::left(f("Ime_Poluch"), 35));
        // The two reason columns are joined and then split again at 35: a text of 50 characters
        // leaves 35 in BpInfo1 and 15 in BpInfo2.
        const std::string info = f("Pay_osn") + f("More");
        row[BpInfo1] = text::left(info, 35);
        row[BpInfo2] = text::substr(info, 35);
        row[BpDocType] = f("Vid_Nomer");
        row[BpDocStartDate] = f("Data_Ot");
        row[BpDocFinishDate] = f("Data_Do");
        row[23] = "L";
        row[26] = "L";
        row[33] = "$$BUDG$$1111";
        out.push_back(std::move(row));
    }
    return out;
}

// One line for an order with all 34 positions and a comma between them. Nothing is skipped, since
// an empty position still has to hold its place.
std::string commaLayout(const std::vector<TxtRow>& rows)
{
    std::string out;
    for (const TxtRow& r : rows) {
        std::vector<std::string> v;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const bool date = i == ValDate || i == BpDocStartDate || i == BpDocFinishDate;
            v.push_back(date && trimmed(r[i]).empty() ? std::string() : rtrim(r[i]));
        }
        out += joinWith(v, ",", false) + "\r\n";
    }
    // Conversion comes last, on the finished text, so the cuts to a width made earlier are counted
    // on the text before it is recoded.
    return toCp1251(out);
}

// One line for an order, 18 fields each closed by a bar, with no heading line. The list below is
// the format itself: its empty strings hold places and can't be dropped.
std::string pipeLayout(const std::vector<TxtRow>& rows)
{
    std::string out;
    for (const TxtRow& r : rows) {
        // BpInfo2 loses just its trailing blanks, because it continues BpInfo1 and a leading blank
        // may be the space between two words.
        const std::vector<std::string> v{"IBAN313",
                                         trimmed(text::left(r[BpDstOwner], 30)),
                                         r[BpDstBankAcc],
                                         r[BpDstBae],
                                         currencyCode(r, Date()),
                                         leva(r),
                                         trimmed(r[BpInfo1]),
                                         rtrim(r[BpInfo2]),
                                         r[DestPayTyp],
                                         "",
                                         trimmed(text::left(r[BpDocType] + " " + r[BpDocNo], 18)),
                                         ddmmyyyy(r[ValDate]),
                                         ddmmyyyy(r[BpDocStartDate]),
                                         ddmmyyyy(r[BpDocFinishDate]),
                                         trimmed(text::left(r[BpSrcOwner], 30)),
                                         trimmed(r[BpSrcBulstat]),
                                         "",
                                         ""};
        out += joinWith(v, "|", true) + "\r\n";
    }
    return toCp1251(out);
}

// Builds one payment group that holds all the orders as transfers and lets pain001Xml write it.
// Unlike the other layouts it doesn't pass its result through toCp1251.
std::string xmlLayout(const std::vector<TxtRow>& rows, const LayoutContext& c)
{
    const Date date = c.in.orderDate.isEmpty() ? c.today : c.in.orderDate;
    const std::string ymd = date.toDtos();
    // "20240315" becomes "2024-03-15", the form in which XML dates are written.
    const std::string iso = ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2);
    // The message number takes the time without colons: 09:30:05 on that day gives
    // "NAP/20240315093005". The creation time further down keeps them.
    std::string hms = c.timeHhmmss;
    hms.erase(std::remove(hms.begin(), hms.end(), ':'), hms.end());
    // The numbers carry the payroll month, not the month of the payment date. For March 2024 the
    // first transfer is "BUD202403/000001", and the count starts again in every file.
    const std::string ym = std::to_string(c.year) + zeroFilled(c.month, 2);
    const std::string name = trimmed(c.orderingName);
    Pain001 m;
    m.msgId = "NAP/" + ymd + hms;
    m.creDtTm = iso + "T" + c.timeHhmmss;
    m.initiator = text::left(name, 35);
    m.debtorName = name;
    m.taxId = c.bulstat;
    m.pmtInfId = "NAP/" + ym + "/01";
    m.localInstrument = "555";
    m.executionDate = iso;
    m.debtorIban = trimmed(c.in.payerAccount);
    m.debtorBic = trimmed(c.in.payerBank);
    // The currency of the order date serves the whole group and is copied to each transfer; the
    // rows' own dates aren't consulted.
    m.debtorCurrency = currencyCode(date);
    int n = 0;
    for (const TxtRow& r : rows) {
        const std::string seq = zeroFilled(++n, 6);
        Pain001Transfer t;
        t.instrId = "BUD" + ym + "/" + seq;
        t.endToEndId = "NAP" + ym + "/" + seq;
        t.amount = std::atof(r[Amount].c_str()) / 100.0;
        t.currency = m.debtorCurrency;
        t.bic = trimmed(r[BpDstBae]);
        t.name = withoutBreaks(trimmed(r[BpDstOwner]));
        t.iban = trimmed(r[BpDstBankAcc]);
        t.regulatory = trimmed(r[DestPayTyp]);
        t.remittance = withoutBreaks(trimmed(r[BpInfo1]));
        m.transfers.push_back(std::move(t));
    }
    return pain001Xml(m);
}

// One line for an order in one of two widths: 94 fields when the file name carries the client
// marker, 89 when it doesn't. The client variant also fills a few more fields and puts the
// client's letter into the order reference.
std::string hashLayout(const std::vector<TxtRow>& rows, const LayoutContext& c)
{
    const Date date = c.in.orderDate.isEmpty() ? c.today : c.in.orderDate;
    std::string clientCode, unitCode;
    const std::string upperName = text::toUpper(c.in.teleFile);
    const std::string marker = text::toUpper(c.clientMarker);
    if (!marker.empty()) {
        if (const std::size_t at = upperName.find(marker); at != std::string::npos) {
            const std::string after = upperName.substr(at + marker.size());
            // The code is what stands between the marker and the first '2'. With the marker "ABC"
            // a name ending in "ABCX2024" gives "X"; without a '2' the whole rest of the name is
            // taken.
            clientCode = after.substr(0, after.find('2'));
            // A marker with nothing before the '2' still means the client variant. The blank keeps
            // the code from being empty, so the test on it below holds and clientCode[0] can be
            // read.
            if (clientCode.empty())
                clientCode = " ";
            const std::string u = c.unitCodeOf ? c.unitCodeOf(clientCode[0]) : std::string();
            // The lookup goes by the first letter alone; a letter without a unit code leaves the
            // client code itself in that field.
            unitCode = u.empty() ? clientCode : u;
        }
    }
    const bool client = !clientCode.empty();
    std::string out;
    // The count runs through the file and is filled to 13 digits after three letters, so the first
    // reference without a client is "ZBP0000000000001".
    long seq = 0;
    for (const TxtRow& r : rows) {
        std::vector<std::string> f(client ? 94 : 89);
        // Fields are numbered from 1 here. The number must not exceed the width chosen above, so
        // 94 may be set for a client only.
        const auto set = [&](int n, std::string v) { f[static_cast<std::size_t>(n - 1)] = std::move(v); };
        set(2, "BG");
        set(3, "DFT");
        set(4, date.toDtos());
        set(8, "BP");
        set(9, currencyCode(date));
        set(10, leva(r));
        set(11, text::left(trimmed(c.orderingName), 30));
        set(12, r[SrcBankAcc]);
        set(14, "BUL");
        set(15, c.bulstat);
        if (client) {
            set(16, "Resident");
            set(22, "OUR");
        }
        set(20, r[DestPayTyp]);
        set(25, (client ? std::string(1, clientCode[0]) + "BP" : std::string("ZBP")) + zeroFilled(++seq, 13));
        set(44, r[BpDstBankAcc]);
        set(45, trimmed(r[BpDstOwner]));
        set(72, trimmed(r[BpInfo1]));
        set(77, "BISERA");
        set(78, "NII");
        set(86, r[BpDocType]);
        set(87, date.toDtos());
        set(88, trimmed(r[BpDocStartDate]));
        set(89, trimmed(r[BpDocFinishDate]));
        if (client)
            set(94, unitCode);
        out += joinWith(f, "#", false) + "\r\n";
    }
    return toCp1251(out);
}

// A heading line with the payer, the run's total and the number of orders, then one line for an
// order, every field closed by a semicolon.
std::string obpLayout(const std::vector<TxtRow>& rows, const LayoutContext& c)
{
    const std::string firm35 = text::left(c.firmName, 35);
    std::vector<std::string> head{"OBP",
                                  "BP",
                                  dtos(c.in.orderDate),
                                  c.in.payerBank,
                                  c.in.payerAccount,
                                  "",
                                  firm35,
                                  currencyCode(c.in.orderDate.isEmpty() ? c.today : c.in.orderDate),
                                  amount2(c.in.runTotal),
                                  std::to_string(rows.size()),
                                  ""};
    std::string out = joinWith(head, ";", true);
    for (const TxtRow& r : rows) {
        std::string bank;
        // The bank's name isn't kept in the row, so it is looked up in the tax list by bank,
        // account and payment code together. A recipient outside that list goes out with an empty
        // bank name.
        for (const PeerRecipient& t : c.in.taxRows)
            if (t.Banka == trimmed(r[BpDstBae]) && t.Smetka == trimmed(r[BpDstBankAcc]) &&
                t.Par_Noi == trimmed(r[DestPayTyp])) {
                bank = t.Ime_Banka;
                break;
            }
        const std::string info =
            c.telePFir ? text::padRight(r[BpInfo1], 35) + firm35 : trimmed(r[BpInfo1]) + rtrim(r[BpInfo2]);
        // One of three identity fields gets filled: the firm's number when there is one, otherwise
        // the person's number in the ordinary field or in the one for foreigners.
        const std::string bul = trimmed(r[BpSrcBulstat]), egn = trimmed(r[ObligedEgn]);
        const bool foreign = !egn.empty() && c.isForeigner && c.isForeigner(egn);
        const std::vector<std::string> v{"BP",
                                         trimmed(r[BpDstOwner]),
                                         r[BpDstBae],
                                         r[BpDstBankAcc],
                                         r[DestPayTyp],
                                         bank,
                                         leva(r),
                                         info,
                                         "",
                                         trimmed(r[BpDocType]),
                                         "",
                                         r[BpDocStartDate],
                                         r[BpDocFinishDate],
                                         bul,
                                         bul.empty() && !foreign ? egn : std::string(),
                                         bul.empty() && foreign ? egn : std::string(),
                                         trimmed(r[BpSrcOwner]),
                                         "БИСЕРА",
                                         "002",
                                         ""};
        // The line break goes before each order, so the file ends without one.
        out += "\r\n" + joinWith(v, ";", true);
    }
    return toCp1251(out);
}

report::RowList budgetMassOrder(const BankFileInput& in, std::string_view firmName, std::size_t orders)
{
    const std::string upper = text::toUpper(in.teleFile);
    // rfind from position 0 is a test of the beginning; on the upper-case copy "a:\pay" counts as
    // well as "A:\PAY".
    const bool floppy = upper.rfind("A:", 0) == 0 || upper.rfind("B:", 0) == 0;
    DorsekAccount a;
    a.bankName = in.payer.Ime_Banka;
    a.branch = in.payer.Klon;
    a.address = in.payer.Adres;
    a.account = in.payer.Smetka;
    a.bic = in.payer.Banka;
    a.place = in.config.c_Addres;
    a.fill = in.config.c_NomerNdr;
    MassOrder o;
    o.client = std::string(firmName);
    o.system = in.paymentSystem;
    o.currency = currencyCode(in.orderDate);
    o.medium = floppy ? "Дискета" : "CD";
    o.total = in.runTotal;
    o.count = orders;
    o.date = in.orderDate;
    return massOrderRow(a, o);
}

// Rereads the run's orders, lays them out for the bank whose Tele*.MEM is present, writes the file
// and then previews the mass-order form. An empty path comes back when none of the four files
// tested below is there or when writing fails; the orders themselves are already in the table by
// then.
std::filesystem::path writeBankFile(frame::ZFormc& z, DorsekTables& peer, const BankFileInput& in)
{
    // With the error_code overload a path that can't be examined counts as missing and doesn't
    // throw.
    const auto present = [&](std::string_view f) {
        std::error_code ec;
        return std::filesystem::exists(z.firmFolder / std::string(f), ec);
    };
    const frame::ZPbl& ob = *z.oOb;
    const std::vector<TxtRow> rows = crTxtFile(peer, in.firstOrder, in.lastOrder);
    LayoutContext c;
    c.z = &z;
    c.in = in;
    c.firmName = ob.FirmNm;
    c.bulstat = ob.Bulstat;
    c.year = ob.CurGod;
    c.month = ob.CurMes;
    const frame::LocalMoment now = ob.now();
    c.today = now.date;
    c.timeHhmmss = zeroFilled(now.hour, 2) + ":" + zeroFilled(now.minute, 2) + ":" + zeroFilled(now.second, 2);
    // The ordering party's name comes from OPIS_CT.MEM when that file exists, otherwise from the
    // firm's name cut to 35.
    const auto opisCt = z.firmFolder / "OPIS_CT.MEM";
    c.orderingName = std::filesystem::exists(opisCt) ? SettingsFile::read(opisCt).text("CT_Frm")
                                                     : trimmed(text::left(ob.FirmNm, 35));
    c.telePFir = present("TeleBPB.MEM") && SettingsFile::read(z.firmFolder / "TeleBPB.MEM").logical("TelePFir");
    // The client variant's marker and unit codes are the Citibank file's.
    const CitiClient client = loadCitiClient(z);
    c.clientMarker = client.prefix;
    // This lookup owns its copy of `client`, while isForeigner below refers to `z`, so the context
    // must not outlive the form.
    c.unitCodeOf = [client](char letter) {
        const std::string l(1, letter);
        if (!client.letter1.empty() && l == client.letter1)
            return client.code1;
        if (!client.letter2.empty() && l == client.letter2)
            return client.code2;
        return std::string();
    };
    // The first person with this number decides. A missing or non-logical zkLnch, an unknown
    // number and an absent person list all mean "not a foreigner".
    c.isForeigner = [&z](std::string_view egn) {
        for (std::size_t i = 0; z.wzPerson && i < z.wzPerson->size(); ++i) {
            const data::Record& r = (*z.wzPerson)[i];
            const auto v = r.get("zpEgn");
            if (v.isText() && text::trim(v.asText()) == egn) {
                const auto l = r.fields().contains("zkLnch") ? r.get("zkLnch") : data::Value();
                return l.isLogical() && l.asLogical();
            }
        }
        return false;
    };

    std::string name = in.teleFile;
    std::string bytes;
    bool form = true;
    // The first file found wins, so the order of these tests settles which layout is used when
    // several are present. The comma layout is the one written without a mass-order form.
    if (present("TeleBank.MEM")) {
        // The dot is looked for behind the last separator, so one in a folder's name isn't taken
        // for an extension: "C:\BANK.NEW\PAY" becomes "C:\BANK.NEW\PAY.TXT".
        const std::string base = name.substr(name.find_last_of("\\/:") == std::string::npos ? 0 : name.find_last_of("\\/:") + 1);
        if (base.find('.') == std::string::npos)
            name += ".TXT";
        bytes = commaLayout(rows);
        form = false;
    } else if (present("TeleOBB.MEM")) {
        bytes = pipeLayout(rows);
    } else if (present("TeleCiti.MEM")) {
        // The ending of the file name chooses between the two Citibank layouts, in either letter
        // case.
        const std::string up = text::toUpper(name);
        const bool xml = up.size() >= 3 && up.substr(up.size() - 3) == "XML";
        bytes = xml ? xmlLayout(rows, c) : hashLayout(rows, c);
    } else if (present("TeleBPB.MEM")) {
        bytes = obpLayout(rows, c);
    } else {
        return {};
    }
    std::filesystem::path file;
    bool ok = false;
    try {
        file = paths::resolve(z.firmFolder, name);
        // A blank name is refused before writing, and an exception ends in the same message as a
        // plain failure to write.
        ok = !trimmed(name).empty() && writeFileWhole(file, bytes);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        z.prompter().message(MsgCannotCreateImport, frame::Icon::Exclamation);
        return {};
    }
    if (form) {
        const report::RowList list = budgetMassOrder(in, ob.FirmNm, rows.size());
        report::ListReport rep;
        rep.layout = in.config.c_PcNbr < 2 ? "report\\NarMasPl" : "report\\NarMasPl2";
        rep.title = std::string(MassOrderTitle);
        rep.kind = 2;
        rep.cursorName = "wrMasPl";
        // The flag stands for the time of the preview and has to be cleared on both ways out, so
        // an exception clears it before it travels on.
        z.lActivRep = true;
        try {
            report::previewList(z, rep, list);
        } catch (...) {
            z.lActivRep = false;
            throw;
        }
        z.lActivRep = false;
    }
    return file;
}

} // namespace kb::payments

/*
 * Checks the yearly tax certificate from register rows to printed page. Some tests pass hand-made
 * tables straight to taxCertificateCursor or ask for layout names; the others write the same
 * tables into a firm folder and go through runTaxCertificate, with a scripted prompter in the
 * user's place. Answers must be scripted before the run that consumes them. The registered dialogs
 * outlive a run, so a test that installs its own has to put the empty ones back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/create_table.h"
#include "data/table_defs.h"
#include "report/paginate.h"
#include "reports/dispatcher.h"
#include "reports/print_preview.h"
#include "reports/procedures.h"
#include "reports/tax_certificate.h"
#include "reports/tests/small_firm.h"

namespace kb::reports {
namespace {

using namespace test;

// Takes the fields from the table definition, so the fixture rows have the same columns as the
// tables later created on disk.
data::Cursor tableCursor(const char* name)
{
    return data::Cursor(name, data::makeFields(data::tableDef(name).fields));
}

void put(data::Cursor& c, const data::Changes& values)
{
    data::Record& r = c.append();
    for (const auto& [name, value] : values)
        r.set(name, value);
}

// A register month of the person: payment and work month alike.
data::Changes month(const char* egn, int mes, const char* vid, double obl, const char* deductions = "")
{
    // The month is text of width two, padded on the left; readers of the cursor trim it before
    // comparing.
    const std::string m = text::padLeft(std::to_string(mes), 2);
    // Codes stand one after another, three characters each. With " 96" the text is "001 96", and
    // the length divided by 3 gives a count of one deduction.
    const std::string codes = std::string("001") + deductions;
    // Withholdings are fixed shares of the income: 1000 gives Lov 100 and DodMes 80. The expected
    // sums of the final recalculation rest on these shares. Keep God as the second entry, because
    // the fixture replaces it by position.
    return {{"Egn", Value(std::string(egn))}, {"God", Value(std::string("2024"))}, {"Mes", Value(m)},
            {"ZaGod", Value(std::string("2024"))}, {"ZaMes", Value(m)}, {"Zveno", Value(std::string("_1"))},
            {"VidOsig", Value(std::string(vid))}, {"OblDoh", Value(obl)}, {"Lov", Value(obl * 0.1)},
            {"DodMes", Value(obl * 0.08)}, {"Nach", Value(1.0)},
            {"Udrag", Value(static_cast<double>(std::string(deductions).size() / 3))}, {"GodPer", Value(codes)},
            {"Dlag", Value(std::string("24112001"))}};
}

CertificateTables fixtureTables()
{
    CertificateTables t;
    t.zDodGod = tableCursor("zDodGod");
    t.zKadri = tableCursor("zKadri");
    t.zDlagnos = tableCursor("zDlagnos");
    t.zOkrazi = tableCursor("zOkrazi");
    t.employed = tableCursor("Employed");
    // Only district 22 is known. The second person below has 99, which leads to the
    // unknown-district result.
    put(t.zOkrazi, {{"zoKod", Value(std::string("22"))}, {"zoIme", Value(std::string("София-град"))}});
    put(t.zDlagnos, {{"zdKod", Value(std::string("24112001"))}, {"zdIme", Value(std::string("Счетоводител"))}});
    for (auto [egn, okrag] : {std::pair{"8001010001", "22"}, {"8001010002", "99"}})
        put(t.zKadri, {{"zkEgn", Value(std::string(egn))}, {"zkName", Value(std::string("Иван"))},
                       {"zkFamil", Value(std::string("Иванов"))}, {"zkOkrag", Value(std::string(okrag))},
                       {"zkNasM", Value(std::string("София"))}});
    const char* a = "8001010001";
    // The months are entered out of order on purpose, so that the order of the finished cursor
    // shows sorting and not the order of entry.
    put(t.zDodGod, month(a, 3, "10", 900));
    put(t.zDodGod, month(a, 2, "12", 800));
    // The only row with code 96 among its deductions, and the only one expected to carry the Telk
    // amount.
    put(t.zDodGod, month(a, 1, "01", 1000, " 96"));
    put(t.zDodGod, month(a, 4, "14", 500)); // civil contract: never on the certificate
    put(t.zDodGod, month(a, 5, "12", 700)); // self-insured without insurable income
    // Differs from the wanted rows by its year alone, so it shows that rows of other years are
    // left out.
    data::Changes earlier = month(a, 6, "01", 600);
    earlier[1].second = Value(std::string("2023"));
    put(t.zDodGod, earlier);
    put(t.zDodGod, month("8001010002", 1, "01", 1000));
    // Two Declaration 1 rows of February: the largest of each field counts once.
    auto d1 = [&](int mes, double sbp, double ol3, double ol5, double zso1, double obl) {
        put(t.employed, {{"Egn", Value(std::string(a))}, {"God", Value(2024.0)}, {"Mes", Value(double(mes))},
                         {"Wid", Value(12.0)}, {"Sbp", Value(sbp)}, {"Ol3", Value(ol3)}, {"Ol5", Value(ol5)},
                         {"Zso1", Value(zso1)}, {"OblDoh", Value(obl)}});
    };
    // Taking the largest value field by field combines both rows: 1000 from the first, 12.8 from
    // the first, 5 from either and 8 from the second. Adding the rows or picking one of them would
    // give another result.
    d1(2, 1000, 12.8, 5, 0, 1000);
    d1(2, 900, 10, 5, 8, 0);
    // The same percentages as in February but OblDoh is 0, so May must end with an Osg12 of 0.
    d1(5, 1000, 12.8, 5, 8, 0);
    return t;
}

TEST(TaxCertificate, CursorRowsOsg12TelkAndDistrict)
{
    const CertificateTables t = fixtureTables();
    const CertificateCursor c = taxCertificateCursor(t, "8001010001", 2024, 660);
    // Each row becomes month/kind/Osg12/Telk. Cutting the number to six characters turns
    // 258.000000 into 258.00 and 0.000000 into 0.0000.
    std::string rows;
    for (const data::Record& r : c.wzFish)
        rows += std::string(text::trim(r["Mes"].asText())) + "/" + r["VidSlBel"].asText() + "/" +
                std::to_string(r["Osg12"].asNumber()).substr(0, 6) + "/" + std::to_string(int(r["Telk"].asNumber())) +
                " ";
    // management contracts ('10') after the rest; 1000 * (12.8 + 5 + 8) / 100
    EXPECT_EQ(rows, "1/01/0.0000/660 2/01/258.00/0 5/01/0.0000/0 3/10/0.0000/0 ");
    EXPECT_EQ(text::trim(c.wzFish[0]["zoIme"].asText()), "София-град");
    EXPECT_EQ(text::trim(c.wzFish[0]["zdIme"].asText()), "Счетоводител");
    EXPECT_EQ(text::trim(c.wzFish[0]["zkNasM"].asText()), "София");
    EXPECT_FALSE(c.unknownDistrict);

    // The person has a register row for 2024, yet the result is empty: an unknown district
    // withholds the rows and hands back the code for the message.
    const CertificateCursor unknown = taxCertificateCursor(t, "8001010002", 2024, 660);
    EXPECT_TRUE(unknown.wzFish.empty());
    EXPECT_TRUE(unknown.unknownDistrict);
    EXPECT_EQ(unknown.districtCode, "99");
    EXPECT_FALSE(taxCertificateCursor(t, "8001010002", 2023, 660).unknownDistrict); // no rows at all

    // Year, month, insurance kind and unit together pick a single register row, here February's.
    MonthlyRow m{2024, 2, "12", "_1"};
    EXPECT_EQ(taxCertificateCursor(t, "8001010001", 2024, 660, m).wzFish.size(), 1u);
}

TEST(TaxCertificate, LayoutNames)
{
    // For an ordinary certificate the year and the day of issue choose the form; for a final
    // recalculation the certificate date matters too. The three recalculations for 2013 share year
    // and issue date, and only the certificate date moves them from SlBel15_II to SlBel12_II and
    // SlBel08_II.
    struct Case {
        int year;
        Date issued;
        std::optional<Date> certificateDate; // a final recalculation
        const char* layout;
    } cases[] = {
        {2004, ymd(2005, 1, 10), {}, "report\\SlBel"},
        {2005, ymd(2006, 1, 10), {}, "report\\SlBel05"},
        {2006, ymd(2026, 1, 10), {}, "report\\SlBel06"},
        {2007, ymd(2008, 1, 10), {}, "report\\SlBel07_I"},
        {2007, ymd(2007, 12, 20), ymd(2007, 12, 20), "report\\SlBel07_II"},
        {2010, ymd(2011, 2, 1), {}, "report\\SlBel08_I"},
        {2011, ymd(2012, 2, 1), {}, "report\\SlBel12_I"},
        {2013, ymd(2026, 3, 1), {}, "report\\SlBel15_I"},
        {2013, ymd(2026, 3, 1), ymd(2013, 12, 20), "report\\SlBel15_II"},
        {2013, ymd(2026, 3, 1), ymd(2012, 12, 20), "report\\SlBel12_II"},
        {2013, ymd(2026, 3, 1), ymd(2011, 12, 20), "report\\SlBel08_II"},
        {2014, ymd(2014, 12, 20), ymd(2015, 1, 5), "report\\SlBel15_II"},
    };
    for (const Case& c : cases) {
        const std::string name = c.certificateDate ? slBelFinalLayout(c.year, c.issued, *c.certificateDate)
                                                   : slBelLayout(c.year, c.issued);
        EXPECT_EQ(name, c.layout) << c.year << " " << c.issued.toText();
    }
}

// The fixture's tables in the firm folder of a small firm.
struct CertificateFirm {
    SmallFirm f{{employee("8001010001", "_1", "Иван")}};
    CertificateFirm()
    {
        const CertificateTables t = fixtureTables();
        for (const data::Cursor* c : {&t.zDodGod, &t.zKadri, &t.zDlagnos, &t.zOkrazi, &t.employed}) {
            const data::TableDef& def = data::tableDef(c->name());
            // The firm fixture may already have made some of these tables, so only the absent ones
            // are created. The new table is closed before it is opened again for appending.
            if (!data::tableExists(f.z().firmFolder, def.name))
                data::createTable(f.z().firmFolder, def).close();
            auto table = data::openTable(f.z().firmFolder, def.name);
            for (const data::Record& r : *c) {
                // Values are copied by field name into a row shaped like the table on disk, so the
                // order of the fields need not agree.
                data::Record row(data::fieldsOf(table));
                for (std::size_t i = 0; i < r.size(); ++i)
                    row.set(r.fields()[i].name, r.at(i));
                data::appendRecord(table, row);
            }
        }
        // The yearly tax rate, which the expected nNachisSt below applies as 0.10.
        f.z().oOb->PlosDanG = 0.10;
    }
    kb::test::RecordingPrompter& prompter() { return f.firm.prompter; }
};

// Runs the certificate with a ready answer for the year; nullopt plays the user who gave none. The
// issue date is fixed at 2 March 2026, so the chosen form and the printed page do not depend on
// the day the tests run.
ReportRun certificateRun(frame::ZFormc& z, std::optional<int> year, const std::string& egn = "8001010001")
{
    ReportRun run;
    run.cEgn = egn;
    run.nSpr = 4;
    runTaxCertificate(
        z, run, [year](bool) { return YearAnswer{true, year, ""}; }, ymd(2026, 3, 2));
    return run;
}

TEST(TaxCertificate, MessagesAndFinalRecalculation)
{
    CertificateFirm cf;
    frame::ZFormc& z = cf.f.z();
    // Empty functions mean that no dialog is available, so the run falls back to questions through
    // the prompter.
    registerCertificateDialogs({}, {});

    ReportRun run = certificateRun(z, std::nullopt);
    EXPECT_EQ(cf.prompter().last().text, MsgNoYear);
    EXPECT_EQ(cf.prompter().last().title, TitleCertificate);
    // lIzbor tells the caller whether to go on to its own no-data message. Without a year the run
    // ends with the message already shown, whereas a missing person leaves the flag set.
    EXPECT_FALSE(run.lIzbor);

    run = certificateRun(z, 2024, "");
    EXPECT_EQ(cf.prompter().last().text, MsgNoPerson);
    EXPECT_TRUE(run.lIzbor); // the dispatcher's no-data message follows
    EXPECT_TRUE(run.cRep.empty());

    run = certificateRun(z, 2024, "8001010002");
    EXPECT_EQ(cf.prompter().last().text, unknownDistrictMessage("8001010002", "99"));
    EXPECT_TRUE(run.cRep.empty());

    // Without the certificate-kind dialog the question decides; a final
    // recalculation without the certificate dialog is not built.
    cf.prompter().script({frame::Answer::Yes});
    run = certificateRun(z, 2024);
    EXPECT_EQ(cf.prompter().last().text, finalRecalcNotBuiltMessage());
    EXPECT_TRUE(run.cRep.empty());
    EXPECT_FALSE(run.lIzbor);

    cf.prompter().script({frame::Answer::No});
    run = certificateRun(z, 2024);
    EXPECT_EQ(run.cRep, "report\\SlBel15_I");
    ASSERT_TRUE(run.cursor);
    // January, February, March and May of 2024 remain; the civil contract of April and the row of
    // 2023 do not.
    EXPECT_EQ(run.cursor->size(), 4u);

    // The monthly form: no register row of the month.
    ReportRun monthly;
    monthly.vars.set("lSlBlMs", true);
    monthly.cEgn = "8001010001";
    z.Par = "_1";
    runTaxCertificate(z, monthly, [](bool shown) {
        // The monthly form still calls the year function, but with false, and accepts the default
        // answer it returns.
        EXPECT_FALSE(shown);
        return YearAnswer{};
    }, ymd(2026, 3, 2));
    EXPECT_EQ(cf.prompter().last().text, MsgAccumulate);
    EXPECT_FALSE(monthly.lIzbor);

    // Both dialogs registered: a final recalculation with the entries.
    CertificateInputs in;
    in.employer[0] = "121212121 Друга ООД";
    in.income[0] = 1000;
    in.deca = 100; // paid abroad
    in.data = ymd(2024, 12, 20);
    // With both dialogs present no answer is scripted: the kind dialog replaces the question, and
    // its 2 comes back as nVidBel.
    registerCertificateDialogs([](frame::ZFormc&, int, const data::Cursor&) { return CertificateKind{true, true, 2}; },
                               [in](frame::ZFormc&, int year, const data::Cursor&) {
                                   EXPECT_EQ(year, 2024);
                                   return std::optional<CertificateInputs>(in);
                               });
    run = certificateRun(z, 2024);
    // Takes the dialogs out again at once; the golden page test scripts an answer to the question
    // and would not be asked it if they stayed.
    registerCertificateDialogs({}, {});
    EXPECT_EQ(run.cRep, "report\\SlBel15_II");
    EXPECT_EQ(run.vars.find("nVidBel")->asNumber(), 2);
    EXPECT_FALSE(run.vars.find("lBruto")->asLogical()); // hidden after 2014
    EXPECT_EQ(run.vars.find("cGrDg_Nom")->asText(), in.employer[0]);
    EXPECT_EQ(run.vars.find("cGrDk_Dat")->asText(), "20.12.2024");
    // B = 3400 - 340 (Lov of the months but the self-insured, plus Osg12 258) - 100
    const double b = 3400 - (100 + 90 + 258) - 100;
    // The four rows give 1000 + 800 + 900 + 700 = 3400. Lov counts for January and March only (100
    // + 90), while February contributes its Osg12 of 258. After the 100 entered as paid abroad,
    // 2852 remains.
    EXPECT_DOUBLE_EQ(run.vars.find("nSuma")->asNumber(), b);
    // The tax on 2852 is 285.20 and the months have already withheld 272, which leaves 13.20.
    // Truncation drops the fraction, so 13 is expected.
    EXPECT_DOUBLE_EQ(run.vars.find("nNachisSt")->asNumber(), std::trunc(b * 0.10 - 3400 * 0.08));
}

TEST(TaxCertificate, GoldenPage)
{
    CertificateFirm cf;
    frame::ZFormc& z = cf.f.z();
    registerReportProcedures(z);
    // No to the final recalculation leads to the ordinary form, the one the golden file holds.
    cf.prompter().script({frame::Answer::No});
    ReportRun run = certificateRun(z, 2024);
    ASSERT_TRUE(run.cursor);
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};
    const std::string dump = report::dumpPages(
        paginateJob(z, {run.cRep, run.cSubject, 4, "wzFish"}, CursorRows(*run.cursor), s, &run.vars));
    expectGolden(dump, "tax_certificate_SlBel15_I.txt");
    // Every certificate layout reads on the same cursor.
    for (const char* layout : {"report\\SlBel", "report\\SlBel05", "report\\SlBel06", "report\\SlBel07_I",
                               "report\\SlBel08_II", "report\\SlBel12_I", "report\\SlBel15_II"}) {
        // The run above was an ordinary one, but the list also contains forms of the final
        // recalculation, so the flag is set by hand before they are laid out.
        run.vars.set("lGodPrz", true);
        const std::string other = report::dumpPages(
            paginateJob(z, {layout, run.cSubject, 4, "wzFish"}, CursorRows(*run.cursor), s, &run.vars));
        // Finding the family name proves that the layout printed data from the cursor; the rest of
        // these pages is not compared.
        EXPECT_NE(other.find("Иванов"), std::string::npos) << layout << other;
    }
}

} // namespace
} // namespace kb::reports

namespace kb::reports {
namespace {

using namespace test;

TEST(TaxCertificate, LayoutNamesThroughARun)
{
    CertificateFirm cf;
    frame::ZFormc& z = cf.f.z();
    registerCertificateDialogs({}, {});
    {
        // The inner block ends the life of the table object before the runs below read the same
        // table.
        auto t = data::openTable(z.firmFolder, "zDodGod");
        for (const int year : {2004, 2005, 2006, 2007, 2010}) {
            data::Record row(data::fieldsOf(t));
            for (const auto& [name, value] : month("8001010001", 12, "01", 500))
                row.set(name, value);
            // Only the register year is replaced. Each listed year thus gets one December row,
            // which is why the cursors below have a single row.
            row.set("God", Value(std::to_string(year)));
            data::appendRecord(t, row);
        }
    }
    // The runs are issued in 2026, so 2010 gets SlBel15_I here, although a certificate for 2010
    // issued in 2011 gets SlBel08_I. The years up to 2007 keep their own forms despite the late
    // issue.
    struct Case {
        int year;
        bool final;
        const char* layout;
    } cases[] = {
        {2004, false, "report\\SlBel"},   {2005, false, "report\\SlBel05"},   {2006, false, "report\\SlBel06"},
        {2007, false, "report\\SlBel07_I"}, {2010, false, "report\\SlBel15_I"}, {2006, true, "report\\SlBel06"},
    };
    for (const Case& c : cases) {
        // Clears the prompter between cases, so nothing from the previous one carries over into
        // the next.
        cf.prompter().clear();
        // The answers are used in order: Yes chooses the final recalculation, and No then answers
        // the question about the main employer. An ordinary certificate asks only the first
        // question.
        if (c.final)
            cf.prompter().script({frame::Answer::Yes, frame::Answer::No});
        else
            cf.prompter().script({frame::Answer::No});
        const ReportRun run = certificateRun(z, c.year);
        EXPECT_EQ(run.cRep, c.layout) << c.year;
        ASSERT_TRUE(run.cursor) << c.year;
        EXPECT_EQ(run.cursor->size(), 1u) << c.year;
        // before 2007 the final recalculation asks whether the main employer settled the difference
        EXPECT_EQ(run.vars.find("lBaz")->asLogical(), !c.final) << c.year;
        EXPECT_EQ(run.vars.find("lGodPrz")->asLogical(), c.final) << c.year;
    }
}

} // namespace
} // namespace kb::reports

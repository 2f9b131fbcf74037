// The header and detail records of the benefit text files, field by field.

#include <gtest/gtest.h>

#include <sstream>

#include "benefits/noi_xml.h"
#include "benefits/popp.h"
#include "benefits/ppis_noi.h"

namespace kb::benefits::test {
namespace {

// Dereferences the optional from fromYmd without a check, so it may be given real calendar dates
// only.
Date ymd(int y, unsigned m, unsigned d)
{
    return *Date::fromYmd(y, m, d);
}

// Splits at every comma, quoted or not, so it suits records whose texts hold no comma. The quotes
// stay in the fields, which lets the tests tell a quoted empty text from a bare empty field.
std::vector<std::string> fields(const std::string& line)
{
    EXPECT_TRUE(line.ends_with("\r\n"));
    std::vector<std::string> out;
    std::stringstream s(line.substr(0, line.size() - 2));
    std::string f;
    while (std::getline(s, f, ','))
        out.push_back(f);
    // getline yields nothing after a final comma: "a," would come back as one field. The empty
    // last field is added by hand so that the counts hold.
    if (line.size() > 2 && line[line.size() - 3] == ',')
        out.push_back("");
    return out;
}

// A base record that the tests alter. The quotes in the issuer, the bearer's empty card date and
// the unset filing date each leave a trace in the expected line.
PoppHeader header()
{
    PoppHeader h;
    h.Bulstat = "123456789";
    h.representative = {"Мария", "Петрова", "Иванова", "Управител", "7001010000", 0, "640000001", ymd(2015, 3, 5),
                        "МВР \"София\""};
    h.bearer = {"Иван", "Петров", "Иванов", "", "8001010000", 0, "640000002", Date(), "МВР София"};
    h.paid = true;
    h.month = 3;
    h.year = 2012;
    h.accrual = ymd(2012, 4, 5);
    // The two lists pair up by index and the record interleaves them: 2,4 then 1,2 then 0,0 then
    // 1,7 and two pairs of zeros.
    h.documents = {2, 1, 0, 1, 0, 0};
    h.attached = {4, 2, 0, 7, 0, 0};
    h.producerId = "471208935";
    return h;
}

TEST(Popp, Header)
{
    // Quotes inside a text become blanks, so the issuer keeps its length. An empty card date
    // prints as 00,00,0, while an unset filing date leaves three bare empty fields. The bearer's
    // number stands before the names, the representative's after them.
    EXPECT_EQ(poppRecord(header()),
              "\"123456789\",0,\"Мария\",\"Петрова\",\"Иванова\",\"Управител\",\"7001010000\",0,\"640000001\",05,03,"
              "2015,\"МВР  София \",\"8001010000\",0,\"Иван\",\"Петров\",\"Иванов\",\"640000002\",00,00,0,"
              "\"МВР София\",0,3,2012,05,4,2012,,,,2,4,1,2,0,0,1,7,0,0,0,0,\"471208935\"\r\n");
    PoppHeader h = header();
    h.lEPL = true;
    const auto f = fields(poppRecord(h));
    ASSERT_EQ(f.size(), 45u);
    // With lEPL the nine fields from paid to the filing date go empty but keep their places, so
    // the 45 fields stay. The message gives the field number counted from 1.
    for (std::size_t i = 23; i < 32; ++i)
        EXPECT_EQ(f[i], "") << i + 1;
    h.documents[5] = 100;
    EXPECT_THROW(poppRecord(h), NoiFileError);
    // Back to two digits, so that the next throw is put down to the attached count of 1000 and not
    // to this one.
    h.documents[5] = 99;
    h.attached[2] = 1000;
    EXPECT_THROW(poppRecord(h), NoiFileError);
}

PopoContext context(bool e15)
{
    return {"123456789", e15, "Мария", "Иванова", "Управител", "471208935"};
}

// A sheet of the given VDoc. The blanks after KdDoc and the family name of 30 characters are there
// to be trimmed and cut.
PopoRow row(const char* vDoc)
{
    PopoRow r;
    r.doc.EGN = "8001010000";
    r.doc.VDoc = vDoc;
    r.doc.DDoc = "0";
    // The std::string makes this a comparison of text; two plain char pointers would be compared
    // by address.
    r.doc.BolNo = vDoc == std::string("1") ? "Е20120012345" : "";
    r.doc.BolOt = ymd(2012, 3, 5);
    r.doc.BolDo = ymd(2012, 3, 9);
    r.doc.KdDoc = "01;04;  ";
    r.doc.BrDoc = 5;
    r.first = "Иван";
    r.middle = "Петров";
    r.family = "Иванов-Петров-Стоянов-Георгиев";
    return r;
}

// The family name is cut to 25 characters, not bytes, which matters for Cyrillic in UTF-8.
TEST(Popo, KindsWithoutAppendices)
{
    EXPECT_EQ(popoRecord(row("1"), context(false)),
              "\"123456789\",0,\"\",\"8001010000\",0,\"Иван\",\"Петров\",\"Иванов-Петров-Стоянов-Гео\",0,\"\","
              "\"Е20120012345\",5,3,2012,9,3,2012,2,\"01;04;\",2,\"\",\"\",\"471208935\"\r\n");
    // The kind is not simply VDoc less one: 4 gives 3, but 5 gives 6. The count is 5, the value of
    // BrDoc, for VDoc 4 alone; the others give 2, as many as the codes in KdDoc.
    struct Case {
        const char* vDoc;
        std::string kind, count;
    } cases[] = {{"2", "1", "2"}, {"3", "2", "2"}, {"4", "3", "5"}, {"5", "6", "2"}, {"6", "7", "2"}};
    for (const Case& c : cases) {
        const auto f = fields(popoRecord(row(c.vDoc), context(false)));
        ASSERT_EQ(f.size(), 23u) << c.vDoc;
        EXPECT_EQ(f[8], c.kind) << c.vDoc;
        EXPECT_EQ(f[17], c.count) << c.vDoc;
    }
    PopoRow a = row("2");
    a.doc.DDoc = "1";
    a.doc.DSka = 1;
    a.doc.BBic = "BNBGBGSD ";
    a.doc.BolOt = Date();
    const auto f = fields(popoRecord(a, context(false)));
    EXPECT_EQ(f[9], "\"A\"");
    EXPECT_EQ(f[11] + f[12] + f[13], "000");
    EXPECT_EQ(f[19], "0");
    EXPECT_EQ(f[20], "\"BNBGBGSD\"");
    // Under e15 any other kind carries 93 empty fields, five of them quoted.
    const auto g = fields(popoRecord(row("4"), context(true)));
    // The block takes indexes 22 to 114 and one field follows it, so its field i, counted from 1,
    // is at 21 + i.
    ASSERT_EQ(g.size(), 23u + 93u);
    for (int i : {4, 85, 91, 92, 93})
        EXPECT_EQ(g[21 + i], "\"\"") << i;
    EXPECT_EQ(g[21 + 1], "");
}

TEST(Popo, AppendixBlock)
{
    PopoRow r = row("1");
    r.doc.Dat_Izd = ymd(2012, 3, 5);
    r.doc.Vhod_Nom = " 7 ";
    r.doc.Dat_Predst = ymd(2012, 3, 12);
    r.doc.Br15 = 2;
    Appendix15 a;
    a.PNom = 2;
    a.Vid_Osg = "01";
    a.Osg_Risk = 2;
    a.Ima_6 = 3;
    a.Ima_12 = 1;
    a.Data_12 = ymd(2011, 12, 1);
    a.Dat_Tust = ymd(2012, 3, 1);
    a.Zap_Tust = "15";
    a.Den_Chas = 2;
    a.Sr_BTV = 5.5;
    r.appendix = a;
    // Nine pieces are one more than the block has room for.
    for (int m = 1; m <= 9; ++m)
        r.pieces.push_back({m, 2012, 1, 9, 5, 8});
    const auto f = fields(popoRecord(r, context(true)));
    ASSERT_EQ(f.size(), 23u + 93u);
    const auto at = [&](int n) { return f[static_cast<std::size_t>(21 + n)]; };
    EXPECT_EQ(at(1) + "|" + at(2) + "|" + at(3), " 5| 3|2012");
    EXPECT_EQ(at(4), "\"7\"");
    EXPECT_EQ(at(8) + "|" + at(9) + "|" + at(10) + "|" + at(11) + "|" + at(12), " 2| 2|01|1|99");
    EXPECT_EQ(at(13) + "|" + at(14) + "|" + at(15), " 0| 0|   0");
    EXPECT_EQ(at(16), " 0");
    // A piece takes seven fields from 26 on, the sixth of them empty here. The eighth therefore
    // starts at 26 + 7 * 7 = 75, and the second at 33.
    EXPECT_EQ(at(26) + "|" + at(27) + "|" + at(28) + "|" + at(29) + "|" + at(30) + "|" + at(31) + "|" + at(32),
              " 1|2012| 1| 9| 5|| 8");
    EXPECT_EQ(at(75), " 8") << "the eighth piece is the last written";
    EXPECT_EQ(at(85), "\"15\"");
    EXPECT_EQ(at(89) + "|" + at(90), "1|  5.50");
    EXPECT_EQ(at(91) + at(92) + at(93), "\"Мария\"\"Иванова\"\"Управител\"");
    // With Vid_Osg 12 the signature fields carry the insured person's own names, cut like the
    // others, and a fixed title instead of the representative's data.
    a.Vid_Osg = "12";
    a.Dat_Tust = Date();
    r.appendix = a;
    r.pieces.resize(1);
    const auto g = fields(popoRecord(r, context(true)));
    const auto at2 = [&](int n) { return g[static_cast<std::size_t>(21 + n)]; };
    EXPECT_EQ(at2(33), "") << "a missing piece is empty";
    EXPECT_EQ(at2(89) + at2(90), "");
    EXPECT_EQ(at2(91) + at2(92) + at2(93), "\"Иван\"\"Иванов-Петров-Стоянов-Гео\"\"Самоосигуряващ се\"");
}

TEST(PPisNoi, TextRoutines)
{
    EXPECT_EQ(fSpaceR("  Иван ", 6), "Иван  ");
    EXPECT_EQ(fSpaceR("Иванов-Петров", 6), "Иванов");
    EXPECT_EQ(fSpaceR("", 2), "  ");
    // Latin letters, commas, quotes and brackets go; Cyrillic letters, digits, the hyphen and the
    // full stop stay. Blanks left at the ends are trimmed, so a purely Latin name ends up empty.
    EXPECT_EQ(removalSet(" Ivan Иван-Петров, \"ООД\" (гл.) І1 "), "Иван-Петров ООД гл. 1");
    EXPECT_EQ(removalSet("John"), "");

    // Start dates decide first: one in 2014 beside an undated row gives nothing even for 2015, and
    // one in 2015 is enough for the year. The period's year counts when no row has a date.
    std::vector<PopoRow> rows(2);
    rows[0].doc.BolOt = ymd(2014, 12, 20);
    EXPECT_EQ(eBol(rows, 2015), "");
    rows[1].doc.BolOt = ymd(2015, 1, 5);
    EXPECT_EQ(eBol(rows, 2015), "2015") << "a mixed set";
    EXPECT_EQ(eBol({PopoRow()}, 2015), "2015") << "no start dates in a period after 2014";
    EXPECT_EQ(eBol({PopoRow()}, 2014), "");
}

TEST(PPisNoi, ChecksByTheRepresentativesKind)
{
    // Makes the base header pass. The last digit of a personal number is a weighted sum of the
    // first nine, modulo 11: 7*2 + 1*5 + 1*9 = 28 gives 6, and 8*2 + 1*5 + 1*9 = 30 gives 8.
    const auto valid = [] {
        PoppHeader v = header();
        v.bearer.cardDate = ymd(2010, 1, 1);
        v.representative.egn = "7001010006";
        v.bearer.egn = "8001010008";
        return v;
    };
    PoppHeader h = valid();
    const Date start = ymd(2012, 3, 1);
    // Holds h by reference, so each call checks the header as it stands at that moment.
    const auto lines = [&](int kind) { return checkRun(h, kind, false, true, start); };
    ASSERT_TRUE(lines(0).empty());
    // Name, number and card are all spoilt at once, so the lines that come back show which checks
    // a kind has.
    h.representative.first.clear();
    h.representative.egn = "123";
    h.representative.card.clear();
    struct Case {
        int kind;
        std::vector<std::string> out;
    } cases[] = {
        {0, {"- грешно въведено име на представляващ", "- грешно ЕГН на представляващ",
             "- грешно въведен номер на лична карта на представляващ"}},
        {1, {"- грешно ЕГН на представляващ"}},                                                   // СЛНЧ: no card
        {2, {"- грешно ЕГН на представляващ", "- грешно въведен номер на лична карта на представляващ"}}, // ЛНЧ
        {3, {}},                                                                                  // ГрЕС
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines(c.kind), c.out) << c.kind;
    h = valid();
    EXPECT_EQ(checkRun(h, 0, true, true, start), std::vector<std::string>{}) << "a foreigner's ten characters";
    h.bearer.egn = "8001010009";
    EXPECT_EQ(lines(0), std::vector<std::string>{"- грешно ЕГН на приносителя"});
    h = valid();
    // Accrual may not precede the start of the period, nor filing the accrual: 28 February is
    // before 1 March, and below 4 April is before 5 April. lEPL drops the date check, though the
    // early filing date is still set.
    h.accrual = ymd(2012, 2, 28);
    EXPECT_EQ(lines(0), std::vector<std::string>{"- грешна дата на начисляване/изплащане на възнагражденията"});
    h.accrual = ymd(2012, 4, 5);
    h.filing = ymd(2012, 4, 4);
    EXPECT_EQ(lines(0), std::vector<std::string>{"- грешна дата на подаване наданните в НАП"});
    h.lEPL = true;
    EXPECT_TRUE(lines(0).empty());
}

} // namespace
} // namespace kb::benefits::test

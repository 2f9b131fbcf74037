// The employment contract's texts composed from its dialog and the employment.

#include <gtest/gtest.h>

#include "personnel/contract_form.h"
#include "reports/employment_documents.h"
#include "reports/order_documents.h"
#include "tests/support/temp_dir.h"

namespace kb::reports {
namespace {

using dbf::FieldDef;

// Builds a single employment row and returns it by value, because the cursor that holds it ends
// with the function. Of the three length-of-service fields only the years are filled, with 6, so
// texts about total service have just one part to print.
data::Record employment(double hours, Date end)
{
    data::Cursor c("wzVed", data::makeFields({FieldDef::C("zkName", 20), FieldDef::C("zkTate", 20),
                                               FieldDef::C("zkFamil", 25), FieldDef::C("zpEgn", 10),
                                               FieldDef::N("zpRabVrem", 5, 2), FieldDef::D("zpDataNap"),
                                               FieldDef::N("zpOsnZap", 10, 2), FieldDef::N("zpStag_G", 2),
                                               FieldDef::N("zpStag_M", 2), FieldDef::N("zpStag_D", 2),
                                               FieldDef::C("zkAdres", 40), FieldDef::C("zkNasm", 25)}));
    data::Record& r = c.append();
    r.set("zkName", data::Value("Иван"));
    r.set("zkTate", data::Value("Петров"));
    r.set("zkFamil", data::Value("Иванов"));
    r.set("zpEgn", data::Value("8001010000"));
    r.set("zpRabVrem", data::Value(hours));
    r.set("zpDataNap", data::Value(end));
    r.set("zpOsnZap", data::Value(1200.0));
    r.set("zpStag_G", data::Value(6.0));
    return r;
}

// One state of the dialog with the fragments it must and must not produce. The years, months and
// days are strings, as typed; an empty one must take its unit out of the text too, which the
// second case checks with "дни, общ".
struct Case {
    const char* name;
    int term, workingTime, additionalLeave;
    const char* years, *months, *days;
    double ch1;
    std::vector<const char*> contains, lacks;
};

TEST(ContractTexts, ClausesByInputs)
{
    testing::TempDir dir;
    personnel::ContractOpening in;
    in.firm = dir.path();
    in.today = Date::fromYmd(2016, 3, 7).value();
    const Date end = Date::fromYmd(2016, 12, 31).value();
    // Each case gets the same end date, 31.12.2016, but term 1 must give the open-ended wording
    // and term 2 must print the date. Zero days of additional leave drop clause 4.2, and a ch1 of
    // 0 drops the payment for long service.
    const std::vector<Case> cases = {
        {"class 12 % over 6 years", 1, 1, 2, "", "", "", 2.0,
         {"За продължителна работа -  2.00% за всяка година трудов стаж", "работно време  8 часа.",
          "4.2. Допълнителен платен годишен отпуск по чл. 156 КТ за срок от   2 работни дни.",
          "сключва за неопределено време."},
         {"трудов стаж по специалността", "време до "}},
        {"specialty years and months, no days", 2, 4, 0, "3", "2", "", 0,
         {", трудов стаж по специалността  3 год. 2 мес., общ трудов стаж", "сключва за определен срок до 31.12.2016г.",
          "се определя на в определени дни."},
         {"дни, общ", "4.2.", "За продължителна работа", "часа."}},
        {"working time 5", 1, 5, 0, "", "", "", 0, {"се определя на ненеормиран работоен ден."}, {"часа"}},
    };
    for (const Case& c : cases) {
        personnel::ContractForm f(in);
        f.Combo2 = c.term;
        f.Combo3 = c.workingTime;
        f.Text9 = c.additionalLeave;
        f.Text11 = c.years;
        f.Text12 = c.months;
        f.Text13 = c.days;
        ContractFacts facts;
        facts.seniority.ch1 = c.ch1;
        const ContractTexts t = contractTexts(f, employment(8, end), facts);
        // The texts are searched as one string, so a case needn't say which clause belongs to
        // which text. The bar between them keeps a fragment from matching across the end of one
        // text and the start of the next.
        const std::string all = t.cLkart + "|" + t.cRn + "|" + t.cRu + "|" + t.cZveno + "|" + t.cDlag;
        for (const char* s : c.contains)
            EXPECT_NE(all.find(s), std::string::npos) << c.name << ": " << s << "\n" << all;
        for (const char* s : c.lacks)
            EXPECT_EQ(all.find(s), std::string::npos) << c.name << ": " << s;
    }
}

TEST(ContractTexts, PreambleDotsAndDroppedPieces)
{
    testing::TempDir dir;
    personnel::ContractOpening in;
    in.firm = dir.path();
    in.today = Date::fromYmd(2016, 3, 7).value();
    personnel::ContractForm f(in);
    f.Text2 = "";
    ContractFacts facts;
    facts.firmName = "Демо ООД";
    const ContractTexts t = contractTexts(f, employment(8, Date()), facts);
    // With a start position of 0, rfind can match only at the beginning, so this checks a prefix.
    EXPECT_EQ(t.cLkart.rfind("     Днес 07.03.2016г., в  ............... на основание ", 0), 0u) << t.cLkart;
    EXPECT_NE(t.cLkart.find(", БУЛСТАТ ............."), std::string::npos);
    EXPECT_EQ(t.cLkart.find("по описа на"), std::string::npos) << "an empty court drops the piece";
    EXPECT_NE(t.cLkart.find("Иван Петров Иванов ЕГН 8001010000"), std::string::npos);
    EXPECT_NE(t.cLkart.find(", общ трудов стаж  6 год."), std::string::npos);
    EXPECT_TRUE(t.cPerU.empty());
    // The 1200.0 of zpOsnZap must appear twice, in figures with two decimals and spelled out in
    // words.
    EXPECT_NE(t.cRu.find("3.1. Размерът на основното месечно трудово възнаграждение се определя на 1200.00 - "
                         "хиляда и двеста лв."),
              std::string::npos)
        << t.cRu;
}

// The first flag decides alone; the second is tried only with the first false, and with both false
// the third form is used.
TEST(NoticeTexts, Greeting)
{
    EXPECT_EQ(noticeGreeting(true, false), "Г-н");
    EXPECT_EQ(noticeGreeting(false, true), "Г-жо");
    EXPECT_EQ(noticeGreeting(false, false), "Г-це");
}

} // namespace
} // namespace kb::reports

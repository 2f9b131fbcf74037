// The store against independent readers and writers: Debian's python3-dbfread
// reads what the store writes; python3-dbf writes what the store reads.

#include <gtest/gtest.h>

#include "platform/dbf/table.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

using test::fileBytes;
using test::runPython;
using test::TempDir;

// Dereferences the result of fromYmd unchecked, so the three numbers must form a real calendar
// date.
kb::Date ymd(int y, unsigned m, unsigned d)
{
    return *kb::Date::fromYmd(y, m, d);
}

// Prints the encoding dbfread chose, each live record as repr() values
// joined by '|', and the number of deleted records.
constexpr const char* DbfreadDump = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1])
print(t.encoding)
for r in t:
    print('|'.join(v.isoformat() if hasattr(v, 'isoformat') else repr(v) for v in r.values()))
print('deleted', len(list(t.deleted)))
)";

// Expands to an if without braces and leaves the closing semicolon to the caller. GTEST_SKIP
// returns from the function it stands in, so the macro belongs directly in a test body, before any
// work that needs the module.
#define REQUIRE_PYTHON_MODULE(m)                                                  \
    if (!test::pythonHasModule(m))                                                \
    GTEST_SKIP() << test::DebianPython << " lacks the module " << m

TEST(Interop, DbfreadReadsWhatTheStoreWrites)
{
    REQUIRE_PYTHON_MODULE("dbfread");
    TempDir dir;
    const auto path = dir / "PEOPLE.DBF";
    Table t = Table::create(path, {FieldDef::C("NAME", 20), FieldDef::N("AMOUNT", 11, 2), FieldDef::N("CNT", 5),
                                   FieldDef::D("BORN"), FieldDef::L("ACTIVE")});
    t.append({std::string("Иван Петров"), 1234.56, 3.0, ymd(1980, 5, 17), true});
    // This becomes record 2, deleted below. Its values must then be missing from the dump and show
    // up only in the count of deleted records.
    t.append({std::string("Изтрит"), 1.0, 1.0, kb::Date(), false});
    // The null CNT, the empty date and the null ACTIVE are all stored as blanks, which dbfread
    // reports as None. 99999 fills N(5) to the last digit.
    t.appendMany({{std::string("Мария-Ёлена №5"), -0.5, kb::Scalar{}, kb::Date(), false},
                  {std::string("Z"), 0.0, 99999.0, ymd(2024, 12, 31), kb::Scalar{}}});
    t.remove(2);

    const auto r = runPython(DbfreadDump, {path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // dbfread trims the padding of NAME. CNT has no decimals and comes back as the int 3, while
    // AMOUNT comes back as a float, so even a zero prints as 0.0.
    EXPECT_EQ(r.out, "cp1251\n"
                     "'Иван Петров'|1234.56|3|1980-05-17|True\n"
                     "'Мария-Ёлена №5'|-0.5|None|None|False\n"
                     "'Z'|0.0|99999|2024-12-31|None\n"
                     "deleted 1\n");

    // Rewritten files read the same way.
    t.restructure({FieldDef::C("NAME", 25), FieldDef::N("AMOUNT", 12, 3), FieldDef::D("BORN"), FieldDef::L("ACTIVE"),
                   FieldDef::C("EXTRA", 2)});
    // restructure has dropped CNT, widened NAME and AMOUNT and added EXTRA, which reads as empty
    // text. pack then takes out record 2, so the deleted count falls from 1 to 0.
    t.pack();
    const auto r2 = runPython(DbfreadDump, {path.string()});
    ASSERT_EQ(r2.exitCode, 0) << r2.out;
    EXPECT_EQ(r2.out, "cp1251\n"
                      "'Иван Петров'|1234.56|1980-05-17|True|''\n"
                      "'Мария-Ёлена №5'|-0.5|None|False|''\n"
                      "'Z'|0.0|2024-12-31|None|''\n"
                      "deleted 0\n");
}

TEST(Interop, StoreReadsAFoxProTableWrittenByPythonDbf)
{
    REQUIRE_PYTHON_MODULE("dbf");
    TempDir dir;
    const auto path = dir / "vfp.dbf";
    const auto r = runPython(R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'name C(20); amount N(11,2); born D; active L; note M; cnt I; money Y; stamp T; ratio B',
              dbf_type='vfp', codepage='cp1251')
t.open(dbf.READ_WRITE)
t.append(('Иван Петров', 1234.56, datetime.date(1980, 5, 17), True, 'Бележка едно', 42, 12.25,
          datetime.datetime(2020, 1, 2, 3, 4, 5), 2.5))
t.append(('Изтрит', 1.0, None, False, '', -1, 0, None, 0.0))
t.append(('Мария', -0.5, datetime.date(2000, 2, 29), False, 'Втора бележка, по-дълга. ' * 20, -7, -5.25, None, -1e10))
dbf.delete(t[1])
t.close()
)",
                             {path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out;

    Table t = Table::open(path);
    EXPECT_EQ(t.codePageMark(), CodePageMark::Windows1251);
    ASSERT_EQ(t.fields().size(), 9u);
    // The script declares the name in lower case, yet the field is expected in upper case.
    EXPECT_EQ(t.fields()[1], FieldDef::N("AMOUNT", 11, 2));
    EXPECT_EQ(t.fields()[4].type, FieldType::Memo);
    EXPECT_EQ(t.fields()[7].type, FieldType::DateTime);
    EXPECT_EQ(t.recordCount(), 3u);
    // The script's t[1] counts from 0, while record numbers here count from 1, so the deleted row
    // is record 2.
    EXPECT_TRUE(t.isDeleted(2));

    const auto rows = test::liveRecords(t);
    // Record 2 is skipped but keeps its number, so the second live row carries recno 3.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].recno, 1u);
    EXPECT_EQ(rows[1].recno, 3u);
    // Text from a C field keeps its padding up to 20 characters, while memo text comes without
    // any. The stamp keeps its date and loses 03:04:05. Integer and currency fields arrive as
    // doubles, like N fields.
    EXPECT_EQ(rows[0].values,
              (std::vector<kb::Scalar>{std::string("Иван Петров         "), 1234.56, ymd(1980, 5, 17), true,
                                       std::string("Бележка едно"), 42.0, 12.25, ymd(2020, 1, 2), 2.5}));
    // The memo has 20 times 25 characters, 500 in all. Its last character is a blank, which must
    // survive, unlike padding.
    std::string longNote;
    for (int i = 0; i < 20; ++i)
        longNote += "Втора бележка, по-дълга. ";
    EXPECT_EQ(rows[1].values,
              (std::vector<kb::Scalar>{std::string("Мария               "), -0.5, ymd(2000, 2, 29), false, longNote,
                                       -7.0, -5.25, kb::Date(), -1e10}));

    // Its written types take our writes beside the ones we only read.
    EXPECT_EQ(t.append({std::string("Нов"), 1.0, kb::Date(), true, kb::Scalar{}, 5.0, kb::Scalar{}, kb::Scalar{},
                        kb::Scalar{}}),
              4u);
    // The field is found whatever the case of its name. The 13 characters written are padded with
    // 7 blanks to the width of 20.
    t.replace(3, {{"name", std::string("Мария Иванова")}});
    EXPECT_EQ(t.read(3, 0), kb::Scalar(std::string("Мария Иванова       ")));
    // A memo appended as null reads back as empty text, not as null.
    EXPECT_EQ(t.read(4, 4), kb::Scalar(std::string()));
    // A real value for a currency or memo field is refused, even though the append above took
    // nulls for both.
    EXPECT_THROW(t.replace(1, {{"MONEY", 1.0}}), DbfError);
    EXPECT_THROW(t.replace(1, {{"NOTE", std::string("нов текст")}}), DbfError);
}

TEST(Interop, StoreReadsAndExtendsADosDBaseTable)
{
    REQUIRE_PYTHON_MODULE("dbf");
    REQUIRE_PYTHON_MODULE("dbfread");
    TempDir dir;
    const auto path = dir / "db3.dbf";
    const auto r = runPython(R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'name C(12); amount N(8,2); born D; ok L; note M', dbf_type='db3', codepage='cp866')
t.open(dbf.READ_WRITE)
t.append(('Пенчо', 12.5, datetime.date(1970, 1, 1), True, 'Мемо в DOS'))
t.append(('Гошо', -3, None, False, ''))
t.close()
)",
                             {path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out;

    Table t = Table::open(path);
    // No override is passed to open, so the encoding has to come from the code page mark the
    // script put in the header.
    EXPECT_EQ(t.encoding(), Encoding::Cp866);
    EXPECT_EQ(t.databaseLink(), "");
    // Both the C field and the memo text are converted from the DOS code page. Only the C field is
    // padded, to its 12 characters.
    EXPECT_EQ(t.read(1), (std::vector<kb::Scalar>{std::string("Пенчо       "), 12.5, ymd(1970, 1, 1), true,
                                                  std::string("Мемо в DOS")}));
    EXPECT_EQ(t.read(2, 3), kb::Scalar(false));
    EXPECT_EQ(t.read(2, 4), kb::Scalar(std::string()));

    // Ё lies apart from the rest of the alphabet in code page 866, so the row tests more than the
    // regular letter range. The null memo lets a row be added without any memo text to write.
    t.append({std::string("Ёлка"), 7.0, ymd(2001, 9, 9), false, kb::Scalar{}});
    t.close();
    EXPECT_EQ(static_cast<unsigned char>(fileBytes(path)[0]), 0x83); // the layout stays dBase III
    const auto out = runPython(R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1]):
    print(r['NAME'], r['AMOUNT'], r['BORN'], r['OK'], repr(r['NOTE'] or ''))  # an empty memo may read as None
)",
                               {path.string()});
    ASSERT_EQ(out.exitCode, 0) << out.out;
    // The amount written as -3 prints as -3.0, because a field with two decimals is read as a
    // float.
    EXPECT_EQ(out.out, "Пенчо 12.5 1970-01-01 True 'Мемо в DOS'\n"
                       "Гошо -3.0 None False ''\n"
                       "Ёлка 7.0 2001-09-09 False ''\n");
}

} // namespace
} // namespace kb::dbf

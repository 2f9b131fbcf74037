// One table of expression -> value or error: every operator and precedence
// level, text comparisons, dates, nulls, the standard functions and the
// errors that stored texts must give.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>

#include "data/expr/environment.h"
#include "data/expr/format.h"
#include "data/expr/evaluator.h"
#include "data/expr/operators.h"
#include "data/expr/procedures.h"
#include "platform/number.h"

namespace kb::expr {
namespace {

// fromYmd's result is dereferenced without a check, so the three parts must name a day that
// exists. Expressions whose date must be refused, such as DATE(2023, 2, 29), are written as err()
// rows, which need no Date at all. The table calls this while its rows are being built, before any
// test body runs.
Date ymd(int y, unsigned m, unsigned d)
{
    return *Date::fromYmd(y, m, d);
}

// An aggregate filled by position: a value row gives the first three members and leaves the rest
// at their defaults, while err() fills all six. Inserting or reordering members therefore shifts
// the meaning of the whole table. The texts are plain pointers, so they must outlive the tests,
// which string literals do.
struct Row {
    const char* name;
    const char* text;
    // Its type counts as much as its value: a row that wants true fails on the number 1, and one
    // that wants "3" fails on 3.0. Value() stands for null, so .NULL. + 1 is a successful
    // evaluation whose result is null, not an error.
    Value want;                           // when no error is expected
    // This member picks the branch in Evaluates. Empty means the text must evaluate without an
    // exception; set means that it must throw an EvalError of just this kind.
    std::optional<ErrorKind> error = {};
    // Searched for inside EvalError::detail(), so a row may give only the telling words. For a
    // text plus a number, TextPlusNumber spells out the longer message while
    // PositionInCyrillicText asks only for the two types and the operator.
    const char* detail = "";              // part of the error message
    // Counted from 1, which leaves 0 free as the mark for no check. For an operator it is the
    // operator's own place: 1/0 gives 2. For a missing operand it is one past the end: the three
    // characters of "1 +" give 4. For an unknown field it is the field name, so wzPerson.zpNope
    // gives 10, after eight letters and the point.
    std::size_t position = 0;             // 0: not checked
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Row. Without it a failing row would be shown as a dump of the struct's bytes instead of its
// expression.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.text;
}

// Makes a row that must fail. The Value() it stores in want is only a filler, since Evaluates
// returns from the error branch before it looks at want. Leaving out the position skips that
// check, because the default here is the same 0 as in Row.
Row err(const char* name, const char* text, ErrorKind kind, const char* detail, std::size_t position = 0)
{
    return Row{name, text, Value(), kind, detail, position};
}

// Some wanted values need working out. -2^2 is (-2)^2 = 4, and 2^3^2 is (2^3)^2 = 64. 7 % 3 * 2 is
// 7 % 6 = 1. STR(3.14159, 4, 3) would need five characters for 3.142, so one decimal is dropped
// and 3.14 fits. Overlapping matches of 1000 letters in 100000 can start at 100000 - 1000 + 1 =
// 99001 places, which is both the count for OCCURS and the position of the last match for AT. In
// PADL('abcdef', 3) the cut keeps the left end, even though the padding goes there.
const Row Rows[] = {
    // literals
    {"Number", "12.5", 12.5},
    {"NumberLeadingPoint", ".5", 0.5},
    {"NumberExponent", "1e3", 1000.0},
    {"TextDoubleQuotes", "\"ab\"", "ab"},
    {"TextSingleQuotes", "'a\"b'", "a\"b"},
    {"TextBrackets", "[it's]", "it's"},
    {"True", ".T.", true},
    {"FalseLowerCase", ".f.", false},
    {"Null", ".NULL.", Value()},
    {"DateStrict", "{^2024-02-29}", ymd(2024, 2, 29)},
    {"DateGerman", "{29.02.2024}", ymd(2024, 2, 29)},
    {"DateEmpty", "{}", Date()},
    {"DateEmptyWithSeparators", "{  .  .    }", Date()},
    err("DateInvalid", "{31.02.2024}", ErrorKind::Syntax, "невалидна дата", 1),

    // precedence, loosest to tightest
    {"MulBeforeAdd", "2+3*4", 14.0},
    {"Parentheses", "(2+3)*4", 20.0},
    {"PowBeforeMul", "2*3^2", 18.0},
    {"PowLeftToRight", "2^3^2", 64.0},
    {"DoubleStarPow", "2**3", 8.0},
    {"UnaryMinusBeforePow", "-2^2", 4.0},
    {"PowOfNegativeExponent", "2^-1", 0.5},
    {"ModLooserThanMul", "7 % 3 * 2", 1.0},
    {"ModTighterThanAdd", "7 % 3 + 1", 2.0},
    {"SubLeftToRight", "10-4-3", 3.0},
    {"DivLeftToRight", "12/4/3", 1.0},
    {"ComparisonLooserThanAdd", "1+2 = 3", true},
    {"NotLooserThanComparison", ".NOT. 1 = 2", true},
    {"NotTighterThanAnd", "!.F. .AND. .F.", false},
    {"AndTighterThanOr", ".T. .OR. .F. .AND. .F.", true},
    {"DoubleNegation", "-(-3)", 3.0},
    {"ModTakesDivisorSign", "-7 % 3", 2.0},
    {"ModNegativeDivisor", "7 % -3", -2.0},

    // arithmetic errors
    err("DivisionByZero", "1/0", ErrorKind::DivisionByZero, "деление на нула", 2),
    err("ModByZero", "5 % 0", ErrorKind::DivisionByZero, "деление на нула", 3),
    err("TextPlusNumber", "'a' + 1", ErrorKind::TypeMismatch, "несъвместими типове: текст + число", 5),
    err("NumberTimesText", "2 * 'a'", ErrorKind::TypeMismatch, "число * текст"),
    err("MinusText", "-'a'", ErrorKind::TypeMismatch, "несъвместим тип"),
    err("RootOfNegative", "(-8)^(1/3)", ErrorKind::BadArgument, "не е число"),
    // the position counts characters, not bytes: the '+' is the 8th character
    err("PositionInCyrillicText", "'Иван' + 1", ErrorKind::TypeMismatch, "текст + число", 8),

    // texts: + concatenates, - moves the left side's trailing blanks to the end
    {"Concatenate", "'ab' + 'cd'", "abcd"},
    {"MinusMovesBlanks", "'ab  ' - 'cd'", "abcd  "},
    // = compares as far as the right side reaches (SET EXACT OFF), == exactly
    {"EqRightShorter", "'abc' = 'ab'", true},
    {"EqRightLonger", "'ab' = 'abc'", false},
    {"EqRightLongerOnlyBlanks", "'ab' = 'ab  '", true},
    {"EqEmptyRight", "'x' = ''", true},
    {"ExactRightShorter", "'abc' == 'ab'", false},
    {"ExactTrailingBlank", "'ab' == 'ab '", false},
    {"ExactSame", "'ab' == 'ab'", true},
    {"NeFollowsEq", "'abc' <> 'ab'", false},
    {"NeBang", "'abc' != 'abd'", true},
    {"NeHash", "'abc' # 'ab'", false},
    {"GreaterAsFarAsRight", "'abc' > 'ab'", false},
    {"Greater", "'abd' > 'abc'", true},
    {"CyrillicOrder", "'а' < 'б'", true},
    {"LatinBeforeCyrillic", "'Z' < 'а'", true},
    {"ContainedIn", "'02' $ '01,02,03'", true},
    {"CodeListMember", "'020' + ',' $ '020,025,'", true},
    {"CodeListNotMember", "'02' + ',' $ '020,025,'", false},
    {"EmptyNotContained", "'' $ 'abc'", false},
    err("ContainedNumber", "1 $ '1'", ErrorKind::TypeMismatch, "число $ текст"),

    // numbers compare without binary noise
    {"NoiseEqual", "0.1 + 0.2 = 0.3", true},
    {"Less", "1 < 2", true},
    {"GreaterOrEqual", "3 >= 3", true},
    {"LessOrEqualFalse", "2 <= 1", false},
    err("CompareMixed", "1 = '1'", ErrorKind::TypeMismatch, "число = текст"),

    // dates
    {"DatePlusDays", "{^2024-02-28} + 2", ymd(2024, 3, 1)},
    {"DaysPlusDate", "2 + {^2024-02-28}", ymd(2024, 3, 1)},
    {"DateMinusDays", "{^2024-03-01} - 1", ymd(2024, 2, 29)},
    {"DateMinusDate", "{^2024-03-01} - {^2024-02-01}", 29.0},
    {"EmptyDatePlusDays", "{} + 5", Date()},
    {"DifferenceWithEmptyDate", "{^2024-01-01} - {}", 0.0},
    {"EmptyDateSortsFirst", "{} < {^1900-01-01}", true},
    {"DateFormsEqual", "{^2024-01-01} = {01.01.2024}", true},
    err("DatePlusText", "{^2024-01-01} + 'a'", ErrorKind::TypeMismatch, "дата + текст"),
    err("NumberMinusDate", "1 - {^2024-01-01}", ErrorKind::TypeMismatch, "число - дата"),

    // nulls
    {"NullPlusNumber", ".NULL. + 1", Value()},
    {"TextPlusNull", "'a' + .NULL.", Value()},
    {"NullEqualsNull", ".NULL. = .NULL.", Value()},
    {"FalseAndNull", ".F. .AND. .NULL.", false},
    {"TrueAndNull", ".T. .AND. .NULL.", Value()},
    {"TrueOrNull", ".T. .OR. .NULL.", true},
    {"NullOrFalse", ".NULL. .OR. .F.", Value()},
    {"NotNull", ".NOT. .NULL.", Value()},
    {"IifNullIsFalse", "IIF(.NULL., 1, 2)", 2.0},
    {"IsNull", "ISNULL(.NULL.)", true},
    {"NvlNull", "NVL(.NULL., 5)", 5.0},
    {"NvlValue", "NVL(3, 5)", 3.0},
    {"EvlZero", "EVL(0, 5)", 5.0},
    {"EvlBlank", "EVL('  ', 'x')", "x"},
    {"FunctionOfNull", "ROUND(.NULL., 2)", Value()},
    {"EmptyOfNull", "EMPTY(.NULL.)", false},

    // logic: operands must be logical; .AND., .OR. and IIF evaluate only what they need
    err("AndNumber", ".T. .AND. 1", ErrorKind::TypeMismatch, "логически"),
    err("IifNumberCondition", "IIF(1, 2, 3)", ErrorKind::TypeMismatch, "условието"),
    {"AndShortCircuit", ".F. .AND. 1/0 = 1", false},
    {"OrShortCircuit", ".T. .OR. NoSuchProc()", true},
    {"IifSkipsElse", "IIF(.T., 1, 1/0)", 1.0},
    {"IifSkipsThen", "IIF(.F., 1/0, 2)", 2.0},

    // ROUND removes binary noise and rounds halves away from zero
    {"RoundNoise", "ROUND(1.005, 2)", 1.01},
    {"RoundNegativeHalf", "ROUND(-2.5, 0)", -3.0},
    {"RoundNoise2675", "ROUND(2.675, 2)", 2.68},
    {"RoundToHundreds", "ROUND(1234.5, -2)", 1200.0},
    err("RoundThreeArgs", "ROUND(1, 2, 3)", ErrorKind::ArgumentCount, "„ROUND“ очаква 2 аргумента, а са подадени 3", 1),
    err("RoundText", "ROUND('a', 2)", ErrorKind::TypeMismatch, "„ROUND“: аргумент 1 трябва да бъде число, а е текст", 1),
    {"IntTruncates", "INT(-3.7)", -3.0},
    {"IntWithoutNoise", "INT(0.57 * 100)", 57.0},
    {"Ceiling", "CEILING(2.1)", 3.0},
    {"CeilingNegative", "CEILING(-2.1)", -2.0},
    {"FloorNegative", "FLOOR(-2.1)", -3.0},
    {"SignNegative", "SIGN(-4)", -1.0},
    {"SignZero", "SIGN(0)", 0.0},
    {"Abs", "ABS(-2)", 2.0},
    {"MaxOfThree", "MAX(1, 5, 3)", 5.0},
    {"MinOfFour", "MIN(4, 2, 8, 6)", 2.0},
    {"MaxTexts", "MAX('a', 'b')", "b"},
    {"MaxDates", "MAX({^2024-01-01}, {^2023-01-01})", ymd(2024, 1, 1)},
    err("MaxMixed", "MAX(1, 'a')", ErrorKind::TypeMismatch, "несъвместими"),
    err("MaxOneArg", "MAX(1)", ErrorKind::ArgumentCount, "поне 2"),
    {"Mod", "MOD(7, 3)", 1.0},
    {"ModNegative", "MOD(-7, 3)", 2.0},
    err("ModZero", "MOD(5, 0)", ErrorKind::DivisionByZero, "деление на нула"),

    // numbers and texts
    {"ValLeading", "VAL('  -12.5abc')", -12.5},
    {"ValNone", "VAL('abc')", 0.0},
    {"ValStopsAtComma", "VAL('1,5')", 1.0},
    {"ValExponent", "VAL('1e3')", 1000.0},
    {"StrDefaultWidth", "STR(1234.567)", "      1235"},
    {"StrDecimals", "STR(1234.567, 8, 2)", " 1234.57"},
    {"StrDropsDecimalsToFit", "STR(3.14159, 4, 3)", "3.14"},
    {"StrTooWide", "STR(123456, 4)", "****"},
    // texts joined from STR of amounts (compiled apart from the tree)
    {"TextOfAmount", "ALLTRIM(STR(wzPerson.zpSpec_G*1.5,6,2))+' %'", "18.00 %"},
    {"TextOfAmountDefaultWidth", "'г.'+STR(m.nVar)", "г.        21"},
    {"TextOfAmountLeftTrimmed", "LTRIM(STR(-nVar/8, 9, 3)) + ' дни'", "-2.625 дни"},
    {"TextOfAmountRightTrimmed", "RTRIM(STR(nVar, 3)) + '|'", " 21|"},
    {"TextOfAmountTooWide", "'<' + STR(wzPerson.zpSpec_G*100000, 4) + '>'", "<****>"},
    err("TextOfATextIsTheTreesError", "ALLTRIM(STR(zrIme))+' %'", ErrorKind::TypeMismatch, ""),
    err("TextOfADivisionByZero", "ALLTRIM(STR(nVar/0,6,2))+' %'", ErrorKind::DivisionByZero, "деление на нула"),
    {"StrNoNegativeZero", "STR(-0.4)", "         0"},
    {"TransformPlain", "TRANSFORM(12.5)", "12.5"},
    {"TransformWhole", "TRANSFORM(3)", "3"},
    {"TransformGroups", "TRANSFORM(1234567.891, '9,999,999.99')", "1,234,567.89"},
    {"TransformGroupsBlank", "TRANSFORM(1234.5, '9,999,999.99')", "    1,234.50"},
    {"TransformNegative", "TRANSFORM(-5, '999.99')", " -5.00"},
    {"TransformTooWide", "TRANSFORM(12345, '999')", "***"},
    {"TransformZeroBlank", "TRANSFORM(0, '@Z 999.99')", "      "},
    {"TransformUpper", "TRANSFORM('абв', '@!')", "АБВ"},
    {"TransformInsertLiterals", "TRANSFORM('1234567890', '@R 999-999')", "123-456"},
    {"TransformDate", "TRANSFORM({^2024-03-05})", "05.03.2024"},
    {"TransformLogical", "TRANSFORM(.T.)", ".T."},
    {"TransformNull", "TRANSFORM(.NULL.)", ".NULL."},

    // texts count characters
    {"SubstrCyrillic", "SUBSTR('Иванов', 2, 3)", "ван"},
    {"SubstrToEnd", "SUBSTR('abc', 2)", "bc"},
    {"SubstrPastEnd", "SUBSTR('abc', 5)", ""},
    {"SubstrStartZero", "SUBSTR('abc', 0, 2)", ""},
    {"Left", "LEFT('Петров', 3)", "Пет"},
    {"Right", "RIGHT('Петров', 2)", "ов"},
    {"LeftNegative", "LEFT('ab', -1)", ""},
    {"Alltrim", "ALLTRIM('  a b  ')", "a b"},
    {"Ltrim", "LTRIM('  a ')", "a "},
    {"Rtrim", "RTRIM('  a ')", "  a"},
    {"Trim", "TRIM('a  ')", "a"},
    {"UpperCyrillic", "UPPER('иван ёж')", "ИВАН ЁЖ"},
    {"LowerCyrillic", "LOWER('ПЕТЪР')", "петър"},
    {"LenCyrillic", "LEN('Иван')", 4.0},
    err("LenNumber", "LEN(5)", ErrorKind::TypeMismatch, "аргумент 1 трябва да бъде текст"),
    {"At", "AT('н', 'Иванов')", 4.0},
    {"AtSecond", "AT('a', 'banana', 2)", 4.0},
    {"AtNone", "AT('x', 'abc')", 0.0},
    {"AtOverlapping", "AT('aa', 'aaaa', 2)", 2.0},
    {"Occurs", "OCCURS('a', 'banana')", 3.0},
    {"OccursOverlapping", "OCCURS('aa', 'aaaa')", 3.0},
    {"PadlZeros", "PADL('5', 3, '0')", "005"},
    {"Padr", "PADR('ab', 4)", "ab  "},
    {"Padc", "PADC('ab', 6, '*')", "**ab**"},
    {"PadlCuts", "PADL('abcdef', 3)", "abc"},
    {"PadlNumber", "PADL(7, 3)", "  7"},
    {"PadrCyrillicFill", "PADR('я', 3, 'ж')", "яжж"},
    {"Space", "SPACE(3)", "   "},
    err("SpaceHuge", "SPACE(2000000)", ErrorKind::BadArgument, "по-дълъг"),
    {"Replicate", "REPLICATE('ab', 3)", "ababab"},
    {"ReplicateNone", "REPLICATE('x', 0)", ""},
    {"StrtranRemove", "STRTRAN('a-b-c', '-')", "abc"},
    {"StrtranReplace", "STRTRAN('a-b-c', '-', '+')", "a+b+c"},
    {"StrtranFromSecondOnce", "STRTRAN('a-b-c-d', '-', '+', 2, 1)", "a-b+c-d"},
    {"Chr", "CHR(65)", "A"},
    {"ChrWindows1251", "CHR(192)", "А"},
    err("ChrOutOfRange", "CHR(300)", ErrorKind::BadArgument, "от 0 до 255"),
    {"AscWindows1251", "ASC('Б')", 193.0},
    {"AscEmpty", "ASC('')", 0.0},

    // date functions (the environment's today is 15.03.2024)
    {"Today", "DATE()", ymd(2024, 3, 15)},
    {"DateFromParts", "DATE(2024, 2, 29)", ymd(2024, 2, 29)},
    err("DateNoSuchDay", "DATE(2023, 2, 29)", ErrorKind::BadArgument, "няма такава дата"),
    {"Year", "YEAR({^2024-03-05})", 2024.0},
    {"Month", "MONTH({^2024-03-05})", 3.0},
    {"Day", "DAY({^2024-03-05})", 5.0},
    {"YearOfEmpty", "YEAR({})", 0.0},
    {"DowSundayFirst", "DOW({^2024-03-17})", 1.0},
    {"DowMonday", "DOW({^2024-03-18})", 2.0},
    {"DowSystemWeekStartsMonday", "DOW({^2024-03-18}, 0)", 1.0},
    {"Ctod", "CTOD('05.03.2024')", ymd(2024, 3, 5)},
    {"CtodSlashes", "CTOD('5/3/2024')", ymd(2024, 3, 5)},
    {"CtodInvalidIsEmpty", "CTOD('31.02.2024')", Date()},
    {"CtodBlankIsEmpty", "CTOD('')", Date()},
    {"Dtoc", "DTOC({^2024-03-05})", "05.03.2024"},
    {"DtocEmpty", "DTOC({})", "  .  .    "},
    {"DtocSortable", "DTOC({^2024-03-05}, 1)", "20240305"},
    {"Dtos", "DTOS({^2024-03-05})", "20240305"},
    {"DtosEmpty", "DTOS({})", "        "},
    {"GomonthToLeapEnd", "GOMONTH({^2024-01-31}, 1)", ymd(2024, 2, 29)},
    {"GomonthBack", "GOMONTH({^2024-03-31}, -1)", ymd(2024, 2, 29)},
    {"GomonthOverYear", "GOMONTH({^2023-12-15}, 2)", ymd(2024, 2, 15)},
    {"GomonthEmpty", "GOMONTH({}, 1)", Date()},

    // membership and emptiness
    {"Between", "BETWEEN(5, 1, 10)", true},
    {"BetweenBelow", "BETWEEN(0, 1, 10)", false},
    {"BetweenDates", "BETWEEN({^2024-03-05}, {^2024-03-01}, {^2024-03-31})", true},
    {"Inlist", "INLIST('02', '01', '02')", true},
    {"InlistNot", "INLIST(3, 1, 2)", false},
    {"InlistUnknown", "INLIST(3, 1, .NULL.)", Value()},
    {"EmptyZero", "EMPTY(0)", true},
    {"EmptyBlanks", "EMPTY('  ')", true},
    {"EmptyDate", "EMPTY({})", true},
    {"EmptyFalse", "EMPTY(.F.)", true},
    {"EmptyText", "EMPTY('a')", false},
    {"EmptyNoise", "EMPTY(0.1 + 0.2 - 0.3)", true},
    {"TypeNumber", "TYPE('1+1')", "N"},
    {"TypeVariable", "TYPE('nVar')", "N"},
    {"TypeText", "TYPE('DTOS({})')", "C"},
    {"TypeUndefined", "TYPE('noSuchName')", "U"},
    {"TypeFailing", "TYPE('1/0')", "U"},
    {"TypeRefusesEffects", "TYPE(\"Ch_Val('nVar', 5)\") + STR(nVar, 2)", "U21"},

    // names: case-insensitive, abbreviations of four letters, variables, fields
    {"LowerCaseFunction", "round(1.25, 1)", 1.3},
    {"MixedCaseIif", "Iif(.t., 'a', 'b')", "a"},
    {"AbbreviatedSubstr", "SUBS('abcdef', 2, 2)", "bc"},
    {"AbbreviatedTransform", "TRAN(5)", "5"},
    {"AbbreviatedReplicate", "REPL('-', 3)", "---"},
    {"Variable", "nVar * 2", 42.0},
    {"VariableAnyCase", "NVAR + nvar", 42.0},
    {"MemoryVariablePrefix", "m.nVar", 21.0},
    {"BareField", "zrKod + zrIme", "001Основна заплата"},
    {"AliasArrow", "wzPerson->zpSpec_G", 12.0},
    err("UnknownName", "nope + 1", ErrorKind::UnknownName, "непознато име „nope“", 1),
    err("UnknownCursorField", "wzPerson.zpNope", ErrorKind::UnknownField, "„wzPerson“ няма поле „zpNope“", 10),

    // syntax
    err("Empty", "", ErrorKind::Syntax, "край на израза"),
    err("MissingOperand", "1 +", ErrorKind::Syntax, "край на израза", 4),
    err("MissingParenthesis", "(1", ErrorKind::Syntax, "очаква се „)“", 3),
    err("TwoValues", "1 2", ErrorKind::Syntax, "излишно число", 3),
    err("UnclosedText", "'abc", ErrorKind::Syntax, "незатворен текст", 1),
    err("UnknownCharacter", "1 @ 2", ErrorKind::Syntax, "непознат знак „@“", 3),

    // broken or hostile texts fail where the fault arises, and in linear time
    err("DatePlusHugeNumber", "{^2024-01-01} + 1e300", ErrorKind::BadArgument, "извън допустимите години", 15),
    err("DatePlusTenBillionDays", "{^2024-01-01} + 1e10", ErrorKind::BadArgument, "извън допустимите години"),
    err("DaysPlusDateBeyondRange", "1e10 + {^2024-01-01}", ErrorKind::BadArgument, "извън допустимите години"),
    err("DateMinusHugeNumber", "{^2024-01-01} - 1e300", ErrorKind::BadArgument, "извън допустимите години"),
    err("DayAfterLastDate", "{^9999-12-31} + 1", ErrorKind::BadArgument, "извън допустимите години"),
    err("DayBeforeFirstDate", "{^0001-01-01} - 1", ErrorKind::BadArgument, "извън допустимите години"),
    {"LastDate", "{^9999-12-30} + 1", ymd(9999, 12, 31)},
    err("LiteralOverflow", "1 + 1e400", ErrorKind::Syntax, "извън допустимия обхват", 5),
    {"LiteralUnderflowIsZero", "1e-400", 0.0},
    err("ValOverflow", "VAL('1e400') = 0", ErrorKind::BadArgument, "извън допустимия обхват", 1),
    err("ProductOverflow", "1e308 * 10", ErrorKind::BadArgument, "препълване", 7),
    err("PowerOverflow", "10 ^ 400", ErrorKind::BadArgument, "препълване"),
    {"RoundHugeNumber", "ROUND(1e300, 2) = 1e300", true},
    {"StrHugeNumber", "STR(1e300, 20, 10)", "********************"},
    {"StrHugeNumberWide", "STR(-1e300, 255, 18) == REPLICATE('*', 255)", true},
    {"ReplicateEmptyManyTimes", "REPLICATE('', 1e11)", ""},
    err("ConcatenationTooLong", "SPACE(1000000) + 'x'", ErrorKind::BadArgument, "по-дълъг от 1000000 знака", 16),
    err("BlankMoveTooLong", "SPACE(600000) - SPACE(600000)", ErrorKind::BadArgument, "по-дълъг от 1000000 знака"),
    {"ConcatenationAtLimit", "LEN(SPACE(999999) + 'я')", 1000000.0},
    {"OccursManyOverlapping", "OCCURS(REPLICATE('a', 1000), REPLICATE('a', 100000))", 99001.0},
    {"AtLastOfManyOverlapping", "AT(REPLICATE('a', 1000), REPLICATE('a', 100000), 99001)", 99001.0},
    {"ContainedLongMiss", "REPLICATE('a', 50000) + 'b' $ REPLICATE('a', 1000000)", false},
    {"StrtranLongPattern", "LEN(STRTRAN(REPLICATE('a', 1000000), REPLICATE('a', 50000) + 'b', 'x'))", 1000000.0},
    {"TransformLongTemplate", "LEN(TRANSFORM(1, REPLICATE('9', 1000000)))", 1000000.0},
    {"TransformManyDecimals", "TRANSFORM(0, '.' + REPLICATE('9', 600)) == '.' + REPLICATE('0', 600)", true},

    // only what is registered can be reached
    err("NoFileFunction", "FILETOSTR('c:\\boot.ini')", ErrorKind::UnknownProcedure, "„FILETOSTR“", 1),
    err("NoEvaluate", "EVALUATE('1')", ErrorKind::UnknownProcedure, "„EVALUATE“"),
    err("NoScript", "EXECSCRIPT('RUN cmd')", ErrorKind::UnknownProcedure, "„EXECSCRIPT“"),
    err("NoApplicationObject", "_VFP.Caption", ErrorKind::UnknownName, "„_VFP“"),
    err("NoMacro", "&cCmd", ErrorKind::NotAllowed, "макрозаместването", 1),
    err("NoMacroInside", "1 + &cCmd", ErrorKind::NotAllowed, "макрозаместването", 5),
};

// GoogleTest constructs a fresh fixture for each row, so what one expression does to the variables
// cannot reach another and the rows may stand in any order. Effects inside a single expression
// still show: TypeRefusesEffects reads nVar after TYPE() was given a text that would set it to 5,
// and the 21 in "U21" proves that it was not run.
class ExprTable : public ::testing::TestWithParam<Row> {
protected:
    // Builds the small world that the rows refer to. Many wanted values are computed from these
    // settings, so changing a name or a number here means working out those rows again.
    ExprTable()
    {
        // 21 is behind every row with nVar: nVar * 2 gives 42, STR(m.nVar) gives eight blanks and
        // 21 in the default width of ten, and -nVar/8 gives -2.625.
        m_month.set("nVar", Value(21.0));
        // Kept as a text, so the leading zeros survive and zrKod + zrIme joins the two into one
        // text instead of failing on mixed types.
        m_row.set("zrKod", Value("001"));
        m_row.set("zrIme", Value("Основна заплата"));
        // With 12, zpSpec_G*1.5 is 18, which STR(..., 6, 2) writes as " 18.00" and ALLTRIM
        // shortens to "18.00". Times 100000 it is 1200000, seven digits that cannot fit a width of
        // 4, hence the asterisks.
        m_person.set("zpSpec_G", Value(12.0));
        // The environment is given addresses, not the objects themselves. nVar is set only in
        // m_month, so the rows with nVar and m.nVar both depend on this call.
        m_env.setComputation(&m_month);
        // Lets the bare names zrKod and zrIme be found without an alias in front of them.
        m_env.setCurrentRow(&m_row);
        // The name bound here is the alias that the expressions write before a point or an arrow.
        // Since the cursor is known, wzPerson.zpNope must be reported as an unknown field and not
        // as an unknown name.
        m_env.bindCursor("wzPerson", &m_person);
        // A fixed day keeps the DATE() row from depending on the day the tests run.
        m_env.setToday(ymd(2024, 3, 15));
    }

    // Must be declared before m_evaluator: members are initialized in order of declaration, and
    // the evaluator's initializer uses this one. The fixture registers nothing itself, so the
    // functions that the rows call have to be available once these two are constructed.
    Procedures m_procedures;
    Evaluator m_evaluator{m_procedures};
    Computation m_month;
    FieldMap m_row;
    FieldMap m_person;
    // Declared after the computation and the field maps whose addresses it receives, so it is
    // destroyed before them.
    Environment m_env;
};

// Runs one row down one of two paths. An error row must throw, and the exception is then compared
// part by part; a value row must not throw, and its result is compared first by type and then by
// content.
TEST_P(ExprTable, Evaluates)
{
    const Row& row = GetParam();
    if (row.error) {
        try {
            // Only EvalError is caught below. An exception of another type leaves the test body,
            // and GoogleTest, which catches exceptions by default, reports it as a failure.
            const Value v = m_evaluator.evaluate(row.text, m_env);
            // Reached only when nothing was thrown. Without this line an expression that wrongly
            // succeeds would pass unnoticed, since the checks on the error all sit in the catch
            // block.
            ADD_FAILURE() << "no error; value " << v.toDisplay();
        } catch (const EvalError& e) {
            // The checks here are EXPECT and not ASSERT, so one run shows a wrong kind, message
            // and position together.
            EXPECT_EQ(e.kind(), *row.error) << e.what();
            EXPECT_NE(e.detail().find(row.detail), std::string::npos) << e.what();
            // The error must carry the complete expression, even when the fault lies deep inside
            // it, as with the 1/0 in a nested call. Otherwise the position would count from the
            // start of a different text.
            EXPECT_EQ(e.text(), row.text);
            if (row.position)
                EXPECT_EQ(e.position(), row.position) << e.what();
        }
        // Needed because an err() row holds a null in want, which the comparisons below would take
        // for the wanted result.
        return;
    }
    // Declared outside the assertion because ASSERT_NO_THROW puts its statement in a block of its
    // own, where a variable declared inside would be lost.
    Value v;
    // An ASSERT, so the test stops when the evaluation throws. Going on would compare the
    // untouched null in v, which would even match in a row that wants null.
    ASSERT_NO_THROW(v = m_evaluator.evaluate(row.text, m_env)) << row.text;
    // Has to come first and has to stop the test: the next branch looks only at v's type and then
    // calls asNumber() on want as well.
    ASSERT_EQ(v.type(), row.want.type()) << v.toDisplay();
    // Numbers may differ by 1e-9, an absolute tolerance, so that binary noise in a sum or quotient
    // does not fail a row. The other types must match exactly. Two nulls count as equal in this
    // C++ comparison, although .NULL. = .NULL. inside an expression gives null.
    if (v.isNumber())
        EXPECT_NEAR(v.asNumber(), row.want.asNumber(), 1e-9);
    else
        EXPECT_EQ(v, row.want) << "«" << v.toDisplay() << "»";
}

// Each row becomes a test of its own, named like Expressions/ExprTable.Evaluates/NullPlusNumber,
// so it can be run alone with a filter. GoogleTest requires these names to be unique and made of
// letters, digits and underscores; a repeated name stops the program while the tests are being
// registered.
INSTANTIATE_TEST_SUITE_P(Expressions, ExprTable, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ROUND() has its own quick path: it must round every number as the system's
// one rounding does, to the bit.
TEST(Round, SameAsTheSystemRounding)
{
    // Chosen around the edges of rounding. 1.005 and 2.675 are decimal halves that binary cannot
    // hold, while 0.125 and -2.5 are exact halves. 4503599627370495.5 is 2^52 - 0.5, the last
    // double with a half before the fractions run out. 9.2e17 scaled by 10 is 9.2e18, just under
    // 2^63, and by 100 it is beyond. 1e300 overflows when scaled by 10^9 or more.
    const double values[] = {0.0, -0.0, 1.005, 2.675, -2.5, 0.125, 1234.5, 63.4595454492, 180.952380975,
                             1e-9, 4503599627370495.5, 9.2e17, 1e15 + 0.5, 123456789.123456789, 1e300};
    // The 15 values, two signs, four factors and 20 decimal counts make 2400 cases. The factors
    // 1/3, 0.1 and 7.77 turn the round values into ones with long binary fractions, and the
    // negative counts round to tens, hundreds and thousands.
    for (double v : values)
        for (double sign : {1.0, -1.0})
            for (double step : {1.0, 1.0 / 3, 0.1, 7.77})
                for (int d = -3; d <= 16; ++d) {
                    const double x = sign * v * step;
                    // The reference result. It is not finite for cases such as 1e300 to 9
                    // decimals, where 1e300 * 10^9 is past the largest double, about 1.8e308.
                    // roundHalf is then expected to return x unchanged, since a double that large
                    // has no fraction to round.
                    const double want = kb::roundHalfAway(x, d);
                    // Where the scaled number overflows, the number is its own rounding.
                    EXPECT_EQ(roundHalf(x, d), std::isfinite(want) ? want : x) << x << " to " << d;
                }
}

// STR() writes its rounded numbers without the general conversion where it
// can: the digits must be the ones the general conversion gives.
TEST(Str, SameDigitsAsTheGeneralConversion)
{
    // 0.004 rounds to zero at two decimals, which brings out the sign of a negative zero.
    // 99999.995 at one decimal carries through all its digits to 100000.0 and so gains a place.
    // 9.2e14 with four decimals scales to 9.2e18, just under 2^63. 1e300 is absent because it
    // could not fit the width of 40 used below.
    const double values[] = {0.0, 0.004, 0.005, 1.005, 2.675, 0.125, 1234.5, 63.4595454492, 180.952380975,
                             99999.995, 4503599627370495.5, 9.2e14, 1e15 + 0.5, 123456789.123456789};
    for (double v : values)
        for (double sign : {1.0, -1.0})
            for (double step : {1.0, 1.0 / 3, 0.1, 7.77})
                for (int d = 0; d <= 12; ++d) {
                    const double x = sign * v * step;
                    // Rounded first, so that the general conversion only has to write digits.
                    // Given x itself it would round the binary value: 2.675 is stored slightly
                    // below the half and would print as 2.67, where 2.68 is wanted.
                    const double r = roundHalf(x, d);
                    char buf[400];
                    // A rounded result of -0.0 equals 0.0 and is replaced by it; otherwise -0.004
                    // with two decimals would print as -0.00. The widest case, 4503599627370495.5
                    // * 7.77, has 17 digits before the point and with a sign, the point and 12
                    // decimals takes 31 characters. So all results fit into 40, and the asterisks
                    // for a number that is too wide never come into play.
                    std::snprintf(buf, sizeof buf, "%*.*f", 40, d, r == 0.0 ? 0.0 : r);
                    // strNumber gets the unrounded x, so its own rounding is tested along with the
                    // digits and the blanks on the left.
                    EXPECT_EQ(strNumber(x, 40, d), buf) << x << " with " << d;
                }
}

} // namespace
} // namespace kb::expr

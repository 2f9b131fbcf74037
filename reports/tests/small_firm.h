#pragma once

// A small firm of May 2024 for the report tests: the payroll tests' fixture
// with units _1 and _12 in the unit table (and _9 not in it) and the
// template's contribution rows of 2024.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/table_access.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "reports/payslips.h"
#include "tests/support/template_rows.h"

namespace kb::reports::test {

using data::Value;
using payroll::test::absence;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Period;
using payroll::test::Person;
using payroll::test::ymd;

inline Person employee(const char* egn, const char* unit, const char* name)
{
    Person p;
    p.egn = egn;
    p.parent = unit;
    p.name = name;
    p.osnZap = 1500;
    p.post = ymd(2020, 1, 6);
    p.percents = payroll::test::percents2024();
    p.akn = {line("001")};
    p.aku = {line(" 50"), line(" 55"), line(" 60"), line("975")};
    return p;
}

// May 2024: units _1 and _12 of the unit table (and _9, which it lacks),
// the template's contribution rows of 2024.
struct SmallFirm {
    Firm firm;
    // `beforeOpen` adds to the firm's tables (kinds, descriptors, formulas).
    explicit SmallFirm(const std::vector<Person>& persons, const std::function<void(Firm&)>& beforeOpen = {})
    {
        for (const data::Changes& r : kb::testing::templateDooRows(2024))
            firm.add("zDoo", r);
        for (auto [key, text] : {std::pair{"", "Проба ООД"}, {"_1", "Администрация"}, {"_12", "Склад"}})
            firm.add("zTree", {{"ztKey", Value(std::string(key))}, {"ztText", Value(std::string(text))},
                                {"ztSort", Value(std::string(key))}});
        if (beforeOpen)
            beforeOpen(firm);
        firm.open();
        firm.z().oOb->Mesec[4] = "Май";
        for (const Person& p : persons)
            firm.addPerson(p);
    }
    frame::ZFormc& z() { return firm.z(); }
    FishCursors make(bool employer, std::string_view filter = "", std::string_view egn = "")
    {
        auto t = data::openTable(firm.folder(), "zTree");
        return MakeFish(z(), filter, employer, egn, data::readCursor(t, "zTree"));
    }
};

// The page dump against the golden file reports/tests/golden/<file>; a
// differing dump is written to <file>.actual in the working folder.
inline void expectGolden(const std::string& dump, const std::string& file)
{
    std::ifstream in(std::filesystem::path(KB_SOURCE_DIR) / "reports/tests/golden" / file, std::ios::binary);
    std::ostringstream golden;
    golden << in.rdbuf();
    if (dump != golden.str()) {
        std::ofstream(file + ".actual", std::ios::binary) << dump;
        ADD_FAILURE() << file << ": page dump differs; actual in " << file << ".actual";
    }
}

} // namespace kb::reports::test

// The national lists of the template firm in use: the person page's address
// cascade over the 5,256 settlements (narrowing to an area, choosing a
// settlement), the positions dialog's look-up of a code among the 5,363
// positions, the checks of a notification (both classifications read), and
// the person cursor joining the address names. A firm made from the built
// template with the address lists beside it, as an installation has them.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "data/table_access.h"
#include "frame/person_cursor.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "personnel/person_form.h"
#include "personnel/positions.h"
#include "personnel/uved62.h"

namespace {

using kb::data::Value;
using kb::payroll::test::Firm;

class Host final : public kb::personnel::PersonFormHost {};
class Insured final : public kb::personnel::InsuredUpdater {};

std::unique_ptr<Firm> firm()
{
    auto f = std::make_unique<Firm>(kb::payroll::test::december2026());
    f->useTemplate(Firm::builtTemplate());
    f->open();
    for (const char* t : {"OKRAZI.DBF", "OBLASTI.DBF", "NASMESTA.DBF", "RAIONI.DBF"})
        std::filesystem::copy_file(Firm::builtTemplate() / t, f->folder().parent_path() / "Empty" / t,
                                   std::filesystem::copy_options::overwrite_existing);
    kb::payroll::test::Person p;
    p.egn = "7501010010";
    p.dlag = "71122001";
    p.lnkid = "4399";
    f->storePerson(p);
    f->buildCursor();
    f->z().Egn = p.egn;
    f->z().Par = p.parent;
    return f;
}

// The person page's form on a new person, its lists loaded.
struct Page {
    explicit Page(kb::frame::ZFormc& z) : form(z, host, insured)
    {
        form.InitCmb();
        form.New();
    }
    Host host;
    Insured insured;
    kb::personnel::PersonForm form;
};

void BM_SettlementsOfAnArea(benchmark::State& state)
{
    auto f = firm();
    Page page(f->z());
    page.form.set("ObKod", Value("2131"));
    for (auto _ : state)
        benchmark::DoNotOptimize(page.form.choices("NasMesta"));
}
BENCHMARK(BM_SettlementsOfAnArea);

void BM_SettlementChosen(benchmark::State& state)
{
    auto f = firm();
    Page page(f->z());
    for (auto _ : state)
        page.form.settlementChosen("49014");
}
BENCHMARK(BM_SettlementChosen);

void BM_PositionNameOfACode(benchmark::State& state)
{
    auto f = firm();
    kb::personnel::PositionsList list(f->z());
    for (auto _ : state)
        benchmark::DoNotOptimize(list.nkpName("71122001"));
}
BENCHMARK(BM_PositionNameOfACode);

void BM_NotificationChecks(benchmark::State& state)
{
    auto f = firm();
    kb::personnel::Uved62 u(f->z());
    kb::personnel::Notice62 n;
    n.KKor = "0";
    n.TDoc = "1";
    n.ODog = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(u.check(n));
}
BENCHMARK(BM_NotificationChecks)->Unit(benchmark::kMillisecond);

void BM_PersonCursorWithAddressNames(benchmark::State& state)
{
    auto f = firm();
    for (auto _ : state)
        benchmark::DoNotOptimize(kb::frame::spwperson(f->z(), f->z().SortLica, ""));
}
BENCHMARK(BM_PersonCursorWithAddressNames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Opening a firm of 5,000 persons: the demo installation scaled up through
// the table store (each demo person copied under a new valid personal
// number with the employments and month records of the original, items
// included), then the core part of the start-up, from the firm list to the
// point where the main window has everything it shows. The password check
// is not part of it; neither are the widgets (the tree is filled from the
// person cursor built here).
//   bench_startup --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Launch: the program as it starts on the desktop (offscreen Qt), from the
// main window's creation to the window shown and usable after the login,
// less the time the password's own check takes (ms_password);
// ms_login_dialog: from the creation to the login dialog on the screen.
// StartUp: the whole sequence (ms_cursor, ms_parameters: two of its steps).
// PersonCursor, Parameters: those steps alone on the open firm;
// ParametersWithNotices: with a notice for every employment.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Empty/tool/demo_build.h"
#include "app/main_window.h"
#include "app/z_user.h"
#include "app/structure_upgrade_fills.h"
#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "calendar/zformc_calendar.h"
#include "data/table_access.h"
#include "declarations/osg_prf.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/person_cursor.h"
#include "frame/structure_upgrade.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/bindings.h"
#include "payroll/obst_sum.h"
#include "platform/dbf/table.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kb::frame::ZFormc;

constexpr int Persons = 5000;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A valid personal number born `day` days after 1 January 1961, of the sex
// (the parity of the ninth digit) of `like`.
std::string personalNumber(int day, const std::string& like)
{
    using namespace std::chrono;
    const year_month_day born{sys_days{year{1961} / January / 1} + days{day}};
    char digits[11];
    std::snprintf(digits, sizeof digits, "%02d%02u%02u12%c", static_cast<int>(born.year()) % 100,
                  static_cast<unsigned>(born.month()), static_cast<unsigned>(born.day()),
                  ((like.size() > 8 ? like[8] - '0' : 0) % 2) ? '1' : '2');
    static const int weights[] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (digits[i] - '0') * weights[i];
    std::string egn(digits, 9);
    egn += static_cast<char>('0' + sum % 11 % 10);
    if (!kb::tmpl::egnValid(egn))
        throw std::logic_error("invalid personal number " + egn);
    return egn;
}

std::string trimmedText(const kb::Scalar& v)
{
    const auto* s = std::get_if<std::string>(&v);
    return s ? std::string(kb::text::trim(*s)) : std::string();
}

// The rows of `table` whose field `egnField` holds a person, by personal number.
std::map<std::string, std::vector<std::vector<kb::Scalar>>> rowsByPerson(kb::dbf::Table& t, const char* egnField)
{
    std::map<std::string, std::vector<std::vector<kb::Scalar>>> out;
    const int at = t.requireField(egnField);
    t.forEachLive([&](std::uint32_t, const std::vector<kb::Scalar>& values) {
        out[trimmedText(values[static_cast<std::size_t>(at)])].push_back(values);
    });
    return out;
}

// Copies the demo's persons until the firm holds `persons` of them.
void scaleUp(const fs::path& firm, int persons)
{
    kb::dbf::OpenOptions ex;
    ex.access = kb::dbf::Access::Exclusive;
    auto kadri = kb::data::openTable(firm, "zKadri", ex);
    auto person = kb::data::openTable(firm, "zPerson", ex);
    auto month = kb::data::openTable(firm, "zMesIzm", ex);
    struct Table {
        kb::dbf::Table* table;
        int egn;
        std::map<std::string, std::vector<std::vector<kb::Scalar>>> rows;
        std::vector<std::vector<kb::Scalar>> added;
    } tables[] = {{&kadri, kadri.requireField("zkEgn"), rowsByPerson(kadri, "zkEgn"), {}},
                  {&person, person.requireField("zpEgn"), rowsByPerson(person, "zpEgn"), {}},
                  {&month, month.requireField("zmEgn"), rowsByPerson(month, "zmEgn"), {}}};
    std::vector<std::string> demo;
    for (const auto& [egn, rows] : tables[0].rows)
        demo.push_back(egn);
    for (int i = static_cast<int>(demo.size()); i < persons; ++i) {
        const std::string& like = demo[static_cast<std::size_t>(i) % demo.size()];
        const std::string egn = personalNumber(i, like);
        for (Table& t : tables)
            for (auto row : t.rows[like]) {
                row[static_cast<std::size_t>(t.egn)] = egn;
                t.added.push_back(std::move(row));
            }
    }
    for (Table& t : tables)
        t.table->appendMany(t.added);
}

// A notice of a changed contract for every employment.
void addNotices(const fs::path& firm)
{
    kb::dbf::OpenOptions ro;
    ro.readOnly = true;
    auto person = kb::data::openTable(firm, "zPerson", ro);
    auto notices = kb::data::openTable(firm, "UVED62");
    const int egn = person.requireField("zpEgn"), unit = person.requireField("zpParent");
    std::vector<std::vector<kb::Scalar>> rows;
    for (const kb::dbf::RowView r : person.readLiveRows()) {
        auto n = notices.blankRecord();
        n[static_cast<std::size_t>(notices.requireField("Egn"))] = r.value(static_cast<std::size_t>(egn));
        n[static_cast<std::size_t>(notices.requireField("uParent"))] = r.value(static_cast<std::size_t>(unit));
        n[static_cast<std::size_t>(notices.requireField("KKor"))] = std::string("1");
        n[static_cast<std::size_t>(notices.requireField("TDoc"))] = std::string("2");
        rows.push_back(std::move(n));
    }
    notices.appendMany(rows);
}

struct Installation {
    kb::testing::TempDir root;
    fs::path program = root.path() / "Inst";
    fs::path firm;
    fs::path noticesFirm;
    int employments = 0;

    Installation()
    {
        kb::tmpl::buildDemo(fs::path(KB_BINARY_DIR) / "Empty", fs::path(KB_SOURCE_DIR) / "Empty" / "demo", program,
                            "bench-startup");
        firm = program / kb::tmpl::DemoFirmFolder;
        scaleUp(firm, Persons);
    }
};

// The start-up's own order (the shell's Init): the firm list, the database,
// the structure, the units, the shared objects, the era's upgrades, the
// person cursor, the person-month and the profile, the fills.
struct Session {
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    ZFormc z{prompter, shell};
    double msCursor = 0, msParameters = 0;

    ~Session() { kb::frame::closeFirm(z); }

    void startUp(const fs::path& program, const fs::path* firm = nullptr)
    {
        auto registry = std::make_shared<kb::frame::MultiFirm>();
        if (!registry->Init(program, program, prompter))
            throw std::runtime_error("no firm list");
        z.oPath = registry;
        z.firmFolder = firm ? *firm : registry->firmPath(registry->DirData);
        if (kb::frame::openFirm(z) != kb::frame::FirmOpen::Opened)
            throw std::runtime_error("the firm does not open");
        kb::frame::upgradeStructure(z);
        {
            auto units = kb::data::openTable(z.firmFolder, "zTree", {.readOnly = true});
            benchmark::DoNotOptimize(kb::data::readRows(units));
        }
        auto t0 = Clock::now();
        z.oOb = std::make_shared<kb::frame::ZPbl>(z);
        z.oOb->Init();
        msParameters = msSince(t0);
        z.oFnd = std::make_shared<kb::calendar::Fondove>();
        z.oFnd->Init(z.firmFolder);
        z.oN = std::make_shared<kb::frame::RekN>(z);
        z.oN->Init();
        z.oU = std::make_shared<kb::frame::RekU>(z);
        z.oU->Init();
        z.Cl = std::make_shared<kb::frame::InCls>(z);
        z.Cl->Init();
        z.oKal = std::make_shared<kb::calendar::Kalen>();
        z.oKal->Init(z.firmFolder);
        kb::frame::upgradeInsuredKinds(z);
        kb::frame::upgradeDeclaration1(z, z.oOb->CurGod);
        t0 = Clock::now();
        kb::frame::spwperson(z, z.SortLica, z.oOb->NoiDir, &z.oOb->crBulNok);
        msCursor = msSince(t0);
        z.oSm = std::make_shared<kb::payroll::ObstSum>(z);
        z.oSm->Init();
        z.Doo = std::make_shared<kb::declarations::OsgPrf>(z);
        z.Doo->Init();
        kb::calendar::registerCalendar(z);
        kb::payroll::registerPayroll(z);
        kb::frame::upgradeFills(z, kb::frame::upgradeServices(z));
        if (!prompter.shown().empty())
            throw std::runtime_error("the start-up showed: " + prompter.shown().front().text);
    }
};

Installation& installation()
{
    static Installation inst;
    if (inst.employments == 0) {
        Session first; // the first start after the scaling does its one-off work
        first.startUp(inst.program);
        inst.employments = static_cast<int>(first.z.wzPerson->size());
    }
    return inst;
}

void StartUp(benchmark::State& state)
{
    Installation& inst = installation();
    double cursor = 0, parameters = 0;
    for (auto _ : state) {
        auto session = std::make_unique<Session>();
        const auto t0 = Clock::now();
        session->startUp(inst.program);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        cursor += session->msCursor;
        parameters += session->msParameters;
        session.reset(); // the close is not part of the start
    }
    state.counters["persons"] = Persons;
    state.counters["employments"] = inst.employments;
    state.counters["ms_cursor"] = benchmark::Counter(cursor, benchmark::Counter::kAvgIterations);
    state.counters["ms_parameters"] = benchmark::Counter(parameters, benchmark::Counter::kAvgIterations);
}

// Logs in as the demo user as soon as the login dialog is on the screen,
// keeping the times of its appearance and of the password's check.
class LoginAtOnce final : public QObject {
public:
    explicit LoginAtOnce(Clock::time_point launch) : m_launch(launch) { qApp->installEventFilter(this); }
    ~LoginAtOnce() override { qApp->removeEventFilter(this); }
    double msDialog = -1, msPassword = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* login = dynamic_cast<kb::app::ZUser*>(watched);
        if (login && event->type() == QEvent::Show && msDialog < 0) {
            msDialog = msSince(m_launch);
            QTimer::singleShot(0, login, [this, login] {
                const int user = login->userList()->findText(QString::fromUtf8(kb::tmpl::DemoUserName.data(),
                                                                              kb::tmpl::DemoUserName.size()));
                login->userList()->setCurrentIndex(user);
                emit login->userList()->activated(user);
                login->passwordBox()->setText(QStringLiteral("bench-startup"));
                const auto t0 = Clock::now();
                login->leavePassword();
                msPassword += msSince(t0);
            });
        }
        return false;
    }

private:
    Clock::time_point m_launch;
};

void Launch(benchmark::State& state)
{
    Installation& inst = installation();
    double dialog = 0, password = 0;
    for (auto _ : state) {
        kb::test::RecordingPrompter prompter;
        kb::test::RecordingShell shell;
        kb::app::StartOptions options;
        options.startDir = inst.program;
        options.installRoot = inst.program;
        const auto t0 = Clock::now();
        LoginAtOnce user(t0);
        auto window = std::make_unique<kb::app::MainWindow>(prompter, shell, options);
        if (!window->start() || window->zformc().UsrIme != kb::tmpl::DemoUserName)
            throw std::runtime_error("the program did not start with the demo user");
        QApplication::processEvents(); // shown and drawn
        const double ms = msSince(t0) - user.msPassword;
        state.SetIterationTime(ms / 1000.0);
        dialog += user.msDialog;
        password += user.msPassword;
        if (!prompter.shown().empty())
            throw std::runtime_error("the start-up showed: " + prompter.shown().front().text);
        window.reset(); // the close is not part of the start
    }
    state.counters["ms_login_dialog"] = benchmark::Counter(dialog, benchmark::Counter::kAvgIterations);
    state.counters["ms_password"] = benchmark::Counter(password, benchmark::Counter::kAvgIterations);
}

void PersonCursor(benchmark::State& state)
{
    Installation& inst = installation();
    Session s;
    s.startUp(inst.program);
    for (auto _ : state)
        benchmark::DoNotOptimize(kb::frame::spwperson(s.z, s.z.SortLica, s.z.oOb->NoiDir, &s.z.oOb->crBulNok));
}

void Parameters(benchmark::State& state)
{
    Installation& inst = installation();
    Session s;
    s.startUp(inst.program);
    for (auto _ : state)
        s.z.oOb->Init();
}

void ParametersWithNotices(benchmark::State& state)
{
    Installation& inst = installation();
    if (inst.noticesFirm.empty()) {
        inst.noticesFirm = inst.program / "Firma2";
        fs::copy(inst.firm, inst.noticesFirm, fs::copy_options::recursive);
        addNotices(inst.noticesFirm);
    }
    Session s;
    s.startUp(inst.program, &inst.noticesFirm);
    for (auto _ : state)
        s.z.oOb->Init();
    state.counters["notices"] = static_cast<double>(s.z.oOb->crRtd.size());
}

BENCHMARK(Launch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StartUp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PersonCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(Parameters)->Unit(benchmark::kMillisecond);
BENCHMARK(ParametersWithNotices)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#pragma once

// The demo installation opened as the program's start-up opens its firm (the
// firm list, the database, the structure, the shared objects, the person
// cursor, the person-month and the profile, the fills), for the payslip
// tests and benchmark. Needs the built template firm and the demo sources.

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "Empty/tool/demo_build.h"
#include "app/structure_upgrade_fills.h"
#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "calendar/zformc_calendar.h"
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
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"

namespace kb::reports::test {

// Makes the demo installation in `program` (an empty or missing folder).
inline void makeDemo(const std::filesystem::path& program)
{
    tmpl::buildDemo(std::filesystem::path(KB_BINARY_DIR) / "Empty",
                    std::filesystem::path(KB_SOURCE_DIR) / "Empty" / "demo", program, "demo-pass-1");
}

struct DemoSession {
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    frame::ZFormc z{prompter, shell};

    ~DemoSession() { frame::closeFirm(z); }

    // The program's start-up on the installation's current firm; its
    // upgrade reports are not checked here.
    void startUp(const std::filesystem::path& program)
    {
        tmpl::openAsStartUp(z, program, {}, [](const frame::UpgradeReport&, std::string_view) {});
    }
};

// The demo installation in a fresh folder of its own, opened as the
// start-up opens it.
// The demo installation in a temporary folder, started up at once.
struct StartedDemo {
    kb::testing::TempDir root;
    DemoSession s;
    StartedDemo()
    {
        makeDemo(root.path() / "inst");
        s.startUp(root.path() / "inst");
    }
};

struct DemoFirm {
    kb::testing::TempDir root;
    std::filesystem::path program = root.path() / "inst";
    DemoSession session;

    static bool templateBuilt() { return std::filesystem::exists(std::filesystem::path(KB_BINARY_DIR) / "Empty" / "ZDATA.DBC"); }
    void open()
    {
        makeDemo(program);
        session.startUp(program);
    }
};

} // namespace kb::reports::test

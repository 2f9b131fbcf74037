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

    void startUp(const std::filesystem::path& program)
    {
        auto registry = std::make_shared<frame::MultiFirm>();
        if (!registry->Init(program, program, prompter))
            throw std::runtime_error("no firm list");
        z.oPath = registry;
        z.firmFolder = registry->firmPath(registry->DirData);
        if (frame::openFirm(z) != frame::FirmOpen::Opened)
            throw std::runtime_error("the firm does not open");
        frame::upgradeStructure(z);
        z.oOb = std::make_shared<frame::ZPbl>(z);
        z.oOb->Init();
        z.oFnd = std::make_shared<calendar::Fondove>();
        z.oFnd->Init(z.firmFolder);
        z.oN = std::make_shared<frame::RekN>(z);
        z.oN->Init();
        z.oU = std::make_shared<frame::RekU>(z);
        z.oU->Init();
        z.Cl = std::make_shared<frame::InCls>(z);
        z.Cl->Init();
        z.oKal = std::make_shared<calendar::Kalen>();
        z.oKal->Init(z.firmFolder);
        frame::upgradeInsuredKinds(z);
        frame::upgradeDeclaration1(z, z.oOb->CurGod);
        frame::spwperson(z, z.SortLica, z.oOb->NoiDir, &z.oOb->crBulNok);
        z.oSm = std::make_shared<payroll::ObstSum>(z);
        z.oSm->Init();
        z.Doo = std::make_shared<declarations::OsgPrf>(z);
        z.Doo->Init();
        calendar::registerCalendar(z);
        payroll::registerPayroll(z);
        frame::upgradeFills(z, frame::upgradeServices(z));
    }
};

} // namespace kb::reports::test

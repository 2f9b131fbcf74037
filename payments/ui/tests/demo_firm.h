#pragma once

// The demo installation in a temporary folder with its session started, for
// the bank dialogs' tests.

#include "reports/tests/demo_session.h"
#include "tests/support/temp_dir.h"

namespace kb::payments::ui::test {

struct Demo {
    kb::testing::TempDir root;
    reports::test::DemoSession s;
    Demo()
    {
        reports::test::makeDemo(root.path() / "inst");
        s.startUp(root.path() / "inst");
    }
};

} // namespace kb::payments::ui::test

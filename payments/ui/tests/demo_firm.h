#pragma once

// The demo installation in a temporary folder with its session started, for
// the bank dialogs' tests.

#include "reports/tests/demo_session.h"
#include "tests/support/temp_dir.h"

namespace kb::payments::ui::test {

using Demo = reports::test::StartedDemo;

} // namespace kb::payments::ui::test

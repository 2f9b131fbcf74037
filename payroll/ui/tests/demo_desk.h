#pragma once

// The main window on a demo installation made afresh for each test, as
// kb_mkdemo makes it, in the test's own folder (ctest runs the tests of one
// program side by side in the same folder).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Empty/tool/demo_build.h"
#include "app/main_window.h"
#include "desk.h"
#include "frame/ui/ole1.h"
#include "frame/ui/tree_nodes.h"

namespace kb::payroll::test {

class DemoDesk : public ::testing::Test {
protected:
    static constexpr const char* Password = "Demo-2026q";

    // The installation in build/demo.<test>; false when the build made no
    // template firm (the test is then skipped).
    bool makeDemo()
    {
        namespace fs = std::filesystem;
        const fs::path templateDir = fs::path(KB_BINARY_DIR) / "Empty";
        if (!fs::exists(templateDir / "ZDATA.DBC"))
            return false;
        root = fs::current_path() / "build" /
               (std::string("demo.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root.parent_path());
        tmpl::buildDemo(templateDir, fs::path(KB_SOURCE_DIR) / "Empty" / "demo", root, Password);
        firm = root / std::string(tmpl::DemoFirmFolder);
        return true;
    }
    // The program started on it with the argument, the demo user logged in.
    void startProgram(std::optional<std::string> argument = std::nullopt)
    {
        app::StartOptions options;
        options.startDir = root;
        options.installRoot = root;
        options.argument = std::move(argument);
        modal.then(kb::test::loginAs(std::string(tmpl::DemoUserName), Password));
        window = std::make_unique<app::MainWindow>(prompter, shell, options);
        ASSERT_TRUE(window->start());
        prompter.clear();
    }
    // The tree's node with the key selected and clicked.
    void click(const std::string& key)
    {
        frame::ui::Ole1& tree = *window->Ole1Tree();
        const auto id = tree.nodes().find(key);
        ASSERT_TRUE(id.has_value()) << key;
        tree.selectNode(*id);
        tree.Click();
    }

    std::filesystem::path root, firm;
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    kb::test::ModalScript modal;
    std::unique_ptr<app::MainWindow> window;
};

} // namespace kb::payroll::test

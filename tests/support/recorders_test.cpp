/*
 * Runs the two recording fakes through scripted use: the prompter must hand back its answers in
 * order and log each box with its final title, and the shell must log just the targets that pass
 * its checks. Failures that the prompter raises itself are caught by EXPECT_NONFATAL_FAILURE, so
 * there they are the expected result.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::test {
namespace {

using frame::Answer;
using frame::Icon;

TEST(RecordingPrompter, AnswersFromTheScriptAndKeepsEveryBox)
{
    RecordingPrompter p;
    p.script({Answer::Yes, Answer::No});
    EXPECT_EQ(p.ask("Първи?", Answer::No, Icon::Stop, "ИЗТРИВАНЕ НА ФИРМА"), Answer::Yes);
    p.message("Готово.", Icon::Information, frame::TitleEnd);
    EXPECT_EQ(p.ask("Втори?", Answer::Yes), Answer::No);
    p.message("Ред 1\nРед 2", Icon::Stop);

    const std::vector<Shown> expected = {
        {Shown::Kind::Question, "ИЗТРИВАНЕ НА ФИРМА", "Първи?", Icon::Stop, Answer::No, Answer::Yes},
        {Shown::Kind::Message, "КРАЙ!", "Готово.", Icon::Information, {}, {}},
        {Shown::Kind::Question, "ВНИМАНИЕ!", "Втори?", Icon::Question, Answer::Yes, Answer::No},
        {Shown::Kind::Message, "ВНИМАНИЕ!", "Ред 1\nРед 2", Icon::Stop, {}, {}},
    };
    EXPECT_EQ(p.shown(), expected);
}

TEST(RecordingPrompter, ProgressIsClampedAndClosedWithItsHandle)
{
    RecordingPrompter p;
    {
        auto bar = p.progress("Архивиране");
        // The log below holds whole percents from 0 to 100: -5 becomes 0, 33.4 becomes 33, 66.6
        // rounds up to 67 and 150 is cut to 100.
        for (double v : {-5.0, 33.4, 66.6, 150.0})
            bar->setValue(v);
        bar->setCaption("Проверка");
        EXPECT_FALSE(p.progresses().at(0).closed);
    }
    // Fetched again after the bar is gone, because progresses() returns copies and an earlier one
    // would still say open.
    const ProgressLog log = p.progresses().at(0);
    EXPECT_EQ(log.captions, (std::vector<std::string>{"Архивиране", "Проверка"}));
    EXPECT_EQ(log.values, (std::vector<int>{0, 33, 67, 100}));
    EXPECT_TRUE(log.closed);
}

TEST(RecordingPrompter, AQuestionOutsideTheScriptFailsTheTest)
{
    // Starts as Yes, so the No checked below can only come from the call.
    Answer got = Answer::Yes;
    EXPECT_NONFATAL_FAILURE(
        {
            RecordingPrompter p;
            got = p.ask("Да изтрия ли файла?", Answer::No);
        },
        "unscripted question [ВНИМАНИЕ!] \"Да изтрия ли файла?\"");
    EXPECT_EQ(got, Answer::No); // the default, as Enter would give

    // The recorder must die inside the statement, since its destructor reports the unused Yes.
    EXPECT_NONFATAL_FAILURE(
        {
            RecordingPrompter p;
            p.script({Answer::Yes});
        },
        "never used");
}

TEST(RecordingShell, RecordsWhatPassesTheChecks)
{
    const std::filesystem::path here = std::filesystem::current_path();
    RecordingShell s;
    EXPECT_TRUE(s.openPath(here).ok);
    EXPECT_TRUE(s.openUrl("https://example.bg").ok);
    EXPECT_FALSE(s.openPath(here / "no-such-file.pdf").ok);
    EXPECT_FALSE(s.openUrl("file:///etc/passwd").ok);
    EXPECT_EQ(s.opened(), (std::vector<Opened>{{Opened::Kind::Path, here.string()},
                                               {Opened::Kind::Url, "https://example.bg"}}));

    // The address still passes its check, so this refusal comes from the set failure and the list
    // stays at two.
    s.failWith("Не мога да отворя \"x\"!");
    const shell::Result r = s.openUrl("https://example.bg");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Не мога да отворя \"x\"!");
    EXPECT_EQ(s.opened().size(), 2u);
}

} // namespace
} // namespace kb::test

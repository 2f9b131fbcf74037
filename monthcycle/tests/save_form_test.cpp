/*
 * Drives SaveForm in restore and archive mode over a temporary firm with four archives, checking
 * the list and its order, the folder box and the mailing. FormFirm owns the firm, the chooser and
 * the mailer and hands the form pointers to them, so it must outlive each form it makes. Answers
 * are scripted before the call that asks for them, and the recorded prompts, chooser calls and
 * mails are read after it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "monthcycle/save_form.h"
#include "monthcycle/tests/archive_fixture.h"
#include "tests/support/recording_folder_chooser.h"

namespace kb::monthcycle::test {
namespace {

namespace fs = std::filesystem;
using frame::Answer;

// Notes each mail as one line and returns the preset result, so a test can make sending fail. The
// attempt is noted in either case.
struct RecordingMailer final : ArchiveMailer {
    bool sendmail(const std::string& to, const std::string& subject, const std::string& body,
                  const fs::path& attachment) override
    {
        // Only the attachment's file name is kept, because the temporary folder differs from run
        // to run.
        sent.push_back(to + "|" + subject + "|" + body + "|" + attachment.filename().string());
        return result;
    }
    std::vector<std::string> sent;
    bool result = true;
};

struct FormFirm {
    FormFirm()
    {
        // The sizes of 10, 5 and 20 bytes do not follow the names, so ordering by name and
        // ordering by size offer different archives.
        f.file("ARXIVY/VL_F003_201501-03_02_2015.ZIP", "aaaaaaaaaa");
        f.file("ARXIVY/VL_F003_201503-07_04_2015.ZIP", "aaaaa");
        f.file("ARXIVY/VL_F003_201502-02_03_2015.ZIP", "aaaaaaaaaaaaaaaaaaaa");
        f.file("ARXIVY/OLD.ARJ", "arj");
    }
    SaveForm form(const SaveJob& j, const std::string& arj = "arj")
    {
        // A copy of the environment is changed, so one test can open forms with and without a
        // working archiver.
        ArchiveEnv e = f.env();
        e.arjProgram = arj;
        return SaveForm(j, e, {&f.prompter, &chooser, &mailer, "office@example.bg"});
    }
    std::vector<std::string> names(const SaveForm& s) const
    {
        std::vector<std::string> out;
        for (const ArxRow& r : s.rows())
            out.push_back(r.flname);
        return out;
    }
    ArchiveFirm f;
    kb::test::RecordingFolderChooser chooser;
    RecordingMailer mailer;
};

TEST(SaveForm, ListSortingAndThePreselectedArchive)
{
    FormFirm t;
    SaveForm s = t.form(restoreJob());
    EXPECT_EQ(s.caption(), "Възстановяване");
    EXPECT_EQ(s.job().name_arx, "BackUp_07_04_15_09_05_33");
    EXPECT_EQ(t.names(s), (std::vector<std::string>{"OLD.ARJ", "VL_F003_201501-03_02_2015.ZIP",
                                                    "VL_F003_201502-02_03_2015.ZIP", "VL_F003_201503-07_04_2015.ZIP"}));
    // Ordered by name once opened: the greatest name, the latest period, is offered.
    SaveForm byName = t.form(restoreJob(), "/nonexistent/arj");
    EXPECT_EQ(byName.rows().size(), 3u) << "ARJ archives only with the archiver";
    EXPECT_EQ(byName.nameText(), "VL_F003_201503-07_04_2015.ZIP");
    // Order 1 is the name order the form opened with, so choosing it again turns it round. The
    // offered name is the last row each time.
    byName.setListOrder(1);
    EXPECT_TRUE(byName.descending());
    EXPECT_EQ(byName.nameText(), "VL_F003_201501-03_02_2015.ZIP") << "descending: the oldest is last";
    // A newly chosen order starts ascending: 5, 10, 20 bytes, which puts the archive of 201502
    // last. Choosing it again gives 20, 10, 5 and offers 201503.
    byName.setListOrder(2);
    EXPECT_FALSE(byName.descending());
    EXPECT_EQ(byName.nameText(), "VL_F003_201502-02_03_2015.ZIP") << "the largest last";
    byName.setListOrder(2);
    EXPECT_TRUE(byName.descending());
    EXPECT_EQ(byName.nameText(), "VL_F003_201503-07_04_2015.ZIP") << "the smallest last";
    // An order the list does not have is ignored and the current one stays.
    byName.setListOrder(7);
    EXPECT_EQ(byName.listOrder(), 2);
}

TEST(SaveForm, FolderBoxAndActionChecks)
{
    FormFirm t;
    SaveJob archive = archiveJob("x", "ARXIVY\\");
    // With noimegen off the form adds the date to the job's name, so x becomes x_07_04_15.
    archive.noimegen = false;
    SaveForm a = t.form(archive);
    EXPECT_EQ(a.nameText(), "x_07_04_15");
    EXPECT_EQ(a.folderText(), "ARXIVY\\");

    // The answers are used up in order: Yes creates NEW, No refuses OTHER.
    t.f.prompter.script({Answer::Yes, Answer::No});
    // A folder typed without its closing backslash gets one, both in the box and in the question.
    EXPECT_TRUE(a.checkFolder("NEW"));
    EXPECT_TRUE(fs::is_directory(t.f.folder / "NEW"));
    EXPECT_EQ(a.folderText(), "NEW\\");
    EXPECT_TRUE(a.rows().empty());
    // The check still succeeds after No, because the box has gone back to the job's folder.
    EXPECT_TRUE(a.checkFolder("OTHER\\"));
    EXPECT_FALSE(fs::exists(t.f.folder / "OTHER"));
    EXPECT_EQ(a.folderText(), "ARXIVY\\") << "No puts the job's folder back";
    EXPECT_EQ(t.f.prompter.shown()[0].text, "Папка NEW\\ не съществува!\nДа създам ли папката?");
    EXPECT_EQ(t.f.prompter.shown()[0].title, TitleFolderProblem);

    // The chooser cancelled: the job's folder again; picked: that folder.
    t.chooser.script(std::nullopt);
    a.chooseFolder();
    EXPECT_EQ(a.folderText(), "ARXIVY\\");
    EXPECT_TRUE(t.chooser.calls().back().allowCreate);
    EXPECT_EQ(t.chooser.calls().back().text, FolderDialogText);

    // Restore mode: a missing folder is only told; an empty folder leaves no name.
    SaveForm r = t.form(restoreJob());
    EXPECT_FALSE(r.checkFolder("MISSING"));
    EXPECT_EQ(t.f.prompter.last().text, "Папка MISSING\\ не съществува!");
    r.leaveFolder();
    EXPECT_EQ(r.folderText(), "ARXIVY\\");
    // NEW exists because the archive form above created it in the same firm. It holds no archives,
    // so nothing is selected, and act stops at the missing name without counting a success.
    EXPECT_TRUE(r.checkFolder("NEW\\"));
    EXPECT_FALSE(r.selected());
    EXPECT_FALSE(r.act());
    EXPECT_EQ(t.f.prompter.last().text, MsgGiveName);
    EXPECT_EQ(t.f.prompter.last().title, "Възстановяване");
    EXPECT_EQ(r.successful(), 0);
}

TEST(SaveForm, MailingAnArchive)
{
    FormFirm t;
    SaveForm s = t.form(restoreJob());
    // A question that closes unanswered must not count as consent to send.
    t.f.prompter.scriptTimeout();
    s.mailSelected();
    EXPECT_TRUE(t.mailer.sent.empty()) << "the question timed out";
    EXPECT_EQ(t.f.prompter.last().closesAfter, 10);
    EXPECT_TRUE(t.f.prompter.last().timedOut);
    EXPECT_EQ(t.f.prompter.last().title, TitleMail);

    t.f.prompter.script({Answer::Yes});
    s.mailSelected();
    // The archive sent is the one preselected on opening, the greatest name.
    EXPECT_EQ(t.mailer.sent, (std::vector<std::string>{"office@example.bg|Arxiv|Архив|VL_F003_201503-07_04_2015.ZIP"}));

    // The attempt fails after a Yes; the notice about it closes by itself, as the question does.
    t.mailer.result = false;
    t.f.prompter.script({Answer::Yes});
    s.mailSelected();
    EXPECT_EQ(t.f.prompter.last().text, MsgMailNotSent);
    EXPECT_EQ(t.f.prompter.last().closesAfter, 10);

    SaveJob noMail = restoreJob();
    // Zero switches mailing off for the job, while a value out of range such as 5 is brought back
    // to 1.
    noMail.email = 0;
    EXPECT_FALSE(t.form(noMail).mailAllowed());
    noMail.email = 5;
    EXPECT_EQ(t.form(noMail).job().email, 1);
}

} // namespace
} // namespace kb::monthcycle::test

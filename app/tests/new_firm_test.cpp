/*
 * Installs a firm through the real dialogs, once from the chooser of a running program and once
 * because the firm list is empty, and then starts again to log in to it. The dialogs are answered
 * by queued actions, and the second start reads only what the first left on disk. An empty list
 * ends the first start whether the installation is finished or cancelled.
 */
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include <QToolButton>

#include <algorithm>

#include "app/tol_lenta.h"
#include "desk.h"
#include "frame/ui/frm_firma.h"
#include "monthcycle/new_inst.h"
#include "monthcycle/ui/frm_inst.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;

class NewFirm : public Desk {
protected:
    void SetUp() override
    {
        inst.addFirm("Firma1", demoFirm());
        inst.firmList({{"Демо ООД", "Firma1\\"}});
    }
};

TEST_F(NewFirm, TheChooserInstallsAFirmThatOpensAfterTheRestart)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    // The answers are queued in the order the dialogs open: the chooser, then the installation its
    // button brings up.
    modal.then([](QWidget& w) { dynamic_cast<frame::ui::FrmFirma&>(w).newFirmButton()->click(); });
    modal.then([](QWidget& w) {
        auto& d = dynamic_cast<monthcycle::FrmInst&>(w);
        d.nameBox()->setText("Алфа АД");
        d.userBox()->setText("Мария");
        d.passwordBox()->setText("тайна-7");
        d.passwordAgainBox()->setText("тайна-7");
        d.saveAndEnd();
        d.finish();
    });
    window().chooseFirm();
    const auto t = texts();
    EXPECT_NE(std::find(t.begin(), t.end(), monthcycle::MsgInstallDone), t.end());
    EXPECT_TRUE(fs::exists(inst.root() / "Firma2" / "ZDATA.DBC"));

    // The next start opens the first firm by name: the new one, with its user.
    m_window.reset();
    prompter.clear();
    modal.then(loginAs("Мария", "тайна-7"));
    ASSERT_TRUE(start());
    EXPECT_EQ(z().firmFolder, inst.root() / "Firma2");
}

class NoFirm : public Desk {
protected:
    void SetUp() override { inst.firmList({}); }
};

TEST_F(NoFirm, AnEmptyFirmListStartsTheInstallationAndEnds)
{
    modal.then([](QWidget& w) {
        auto& d = dynamic_cast<monthcycle::FrmInst&>(w);
        d.nameBox()->setText("Бета ЕООД");
        d.userBox()->setText("Иван");
        d.passwordBox()->setText("парола-1");
        d.passwordAgainBox()->setText("парола-1");
        d.saveAndEnd();
        d.finish();
    });
    // False even though the installation succeeded: the new firm opens only at the next start.
    EXPECT_FALSE(start());
    EXPECT_TRUE(fs::exists(inst.root() / "Firma1" / "FStart.MEM"));

    m_window.reset();
    modal.then(loginAs("Иван", "парола-1"));
    ASSERT_TRUE(start());
    EXPECT_EQ(z().firmFolder, inst.root() / "Firma1");
}

TEST_F(NoFirm, CancellingWithAnEmptyListEndsTheProgram)
{
    modal.then([](QWidget& w) { dynamic_cast<monthcycle::FrmInst&>(w).cancelButton()->click(); });
    EXPECT_FALSE(start());
    EXPECT_FALSE(fs::exists(inst.root() / "Firma1"));
}

} // namespace
} // namespace kb::test

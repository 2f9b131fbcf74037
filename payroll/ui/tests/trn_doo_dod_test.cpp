// The unit transfer dialog on real tables of a firm made from the template
// with DAN_EMI.DBF: the lists along a chain and the buttons' results.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "payroll/ui/trn_doo_dod.h"
#include "payroll/unit_transfer.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

using data::Value;
using frame::Answer;
using ui::TrnDooDod;

constexpr const char* Egn = "8001010000";

// Each test gets its own firm with three units and one person, paid 1000 in "_1" and again in
// "_2"; "_3" exists only as a unit, so it can serve as an empty source.
class TransferDialog : public ::testing::Test {
public:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is not run, so no test reaches the null
        // firm pointer.
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
        firm = templateFirm(december2026());
        for (auto [key, name] : {std::pair{"_1", "Администрация"}, {"_2", "Производство"}, {"_3", "Склад"}})
            appendRow(firm->folder(), "zTree", {{"ztKey", Value(key)}, {"ztText", Value(name)}});
        data::createTable(firm->folder(), data::tableDef("DAN_EMI")).close();
        for (const char* unit : {"_1", "_2"})
            firm->storePerson(salaried(Egn, unit, 1000));
        // Comes after both persons are stored, since the dialogs are opened on firm->z() and
        // should find them there.
        firm->buildCursor();
    }
    // Joins label and key as "Склад=_3", so a single vector comparison checks texts, keys and
    // order together.
    static std::vector<std::string> entries(const QComboBox* box)
    {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i)
            out.push_back(box->itemText(i).toStdString() + "=" + box->itemData(i).toString().toStdString());
        return out;
    }
    // findData gives -1 for a key that is not in the list, which would clear the selection instead
    // of failing here.
    static void choose(QComboBox* box, const char* key) { box->setCurrentIndex(box->findData(QString(key))); }
    double storedTaxable(const char* unit) { return firm->storedRow(Egn, unit).get("DrOblDoh").asNumber(); }

    std::unique_ptr<Firm> firm;
};

TEST_F(TransferDialog, AChainStepAndTheListsAfterIt)
{
    {
        TrnDooDod d(firm->z());
        EXPECT_EQ(d.windowTitle().toStdString(), TrnDooDod::Caption);
        const std::vector<std::string> all{"Администрация=_1", "Производство=_2", "Склад=_3"};
        EXPECT_EQ(entries(d.CboOt), all);
        EXPECT_EQ(entries(d.CboKam), all);
        EXPECT_TRUE(d.CboOt->isEnabled());
        EXPECT_FALSE(d.CmdNul->isEnabled());
        EXPECT_FALSE(d.CmdTrn->isEnabled());
        choose(d.CboOt, "_1");
        choose(d.CboKam, "_1");
        EXPECT_FALSE(d.CmdTrn->isEnabled()) << "the same unit on both sides";
        choose(d.CboKam, "_2");
        ASSERT_TRUE(d.CmdTrn->isEnabled());
        d.CmdTrn->click();
        EXPECT_TRUE(d.NewIzch);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // The 1000 earned in "_1" now stands in DrOblDoh of the person's "_2" row.
    EXPECT_DOUBLE_EQ(storedTaxable("_2"), 1000);
    // The inner scope has already destroyed the first dialog; the rebuild lets the next one start
    // from the stored transfer.
    firm->buildCursor();

    TrnDooDod d(firm->z());
    // After "_1" to "_2" the chain can only go on from "_2": the source is preselected and locked,
    // and the target list drops it.
    EXPECT_EQ(entries(d.CboOt).front(), "Производство=_2");
    EXPECT_EQ(d.CboOt->currentIndex(), 0);
    EXPECT_FALSE(d.CboOt->isEnabled());
    EXPECT_EQ(entries(d.CboKam), (std::vector<std::string>{"Администрация=_1", "Склад=_3"}));
    EXPECT_TRUE(d.CmdNul->isEnabled());

    // "Нулиране": "No" keeps the dialog, "Yes" zeroes and closes it.
    firm->prompter.script({Answer::No});
    // isVisible is false for a dialog that was never shown, so the check after "No" needs this
    // call.
    d.show();
    d.CmdNul->click();
    EXPECT_FALSE(d.NewIzch);
    EXPECT_TRUE(d.isVisible());
    firm->prompter.script({Answer::Yes});
    d.CmdNul->click();
    EXPECT_TRUE(d.NewIzch);
    EXPECT_DOUBLE_EQ(storedTaxable("_2"), 0);
}

TEST_F(TransferDialog, AnEmptySourceAnsweredNoKeepsTheDialogOpen)
{
    TrnDooDod d(firm->z());
    d.show();
    // "_3" is in zTree and so can be chosen, but nobody is stored in it, which brings up the
    // question.
    choose(d.CboOt, "_3");
    choose(d.CboKam, "_1");
    firm->prompter.script({Answer::No});
    d.CmdTrn->click();
    EXPECT_EQ(firm->prompter.last().text, AskTransferEmptyUnit);
    EXPECT_FALSE(d.NewIzch);
    EXPECT_TRUE(d.isVisible());
    d.CmdCancel->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

} // namespace
} // namespace kb::payroll::test

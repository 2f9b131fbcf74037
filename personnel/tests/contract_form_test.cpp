// The inputs of the employment contract: the first run's settings file, the
// opening from the employment and the notification, the basis choosing the
// term, and what "Край" stores.

#include <gtest/gtest.h>

#include "personnel/contract_form.h"
#include "platform/settings_file.h"
#include "tests/support/temp_dir.h"

namespace kb::personnel {
namespace {

// The forms of one test share dir, so what one form writes the next one reads; each test starts
// with a new folder.
class ContractFormTest : public ::testing::Test {
protected:
    ContractOpening opening(bool endDate = false, double hours = 8)
    {
        ContractOpening in;
        in.firm = dir.path();
        in.today = today;
        in.unitName = "Счетоводство";
        in.hasEndDate = endDate;
        in.dailyHours = hours;
        in.firmTown = "София";
        in.RPlOtp = 22;
        in.GOtpDopal = 2;
        in.DefOtp = 20;
        return in;
    }
    testing::TempDir dir;
    // A fixed day, so the expected dates do not depend on the clock.
    const Date today = Date::fromYmd(2016, 3, 7).value();
};

TEST_F(ContractFormTest, FirstRunWritesTheSettingsWithTheSelectedUnit)
{
    // Opening is enough to write the file: it is read below before any confirm().
    ContractForm f(opening(true, 6));
    const SettingsFile s = SettingsFile::read(dir.path() / ContractSettingsFile);
    EXPECT_EQ(s.text("cOsn3"), "Счетоводство");
    EXPECT_EQ(s.text("cOsnB"), std::string(90, ' '));
    EXPECT_FALSE(s.contains("cOsnV")) << "written only for word-processor output";
    EXPECT_EQ(f.Combo1, 2) << "an end date: basis entry 2";
    // Basis 2 would give term 2 through basisChanged(), as the list below shows; opening does not
    // apply that rule.
    EXPECT_EQ(f.Combo2, 1) << "the term comes from the settings, not from the basis";
    EXPECT_EQ(f.Combo3, 2) << "6 hours: намалено";
    EXPECT_EQ(f.Text1, today);
    EXPECT_EQ(f.Text2, "София");
    EXPECT_EQ(f.Text8, 20);
    EXPECT_EQ(f.Text9, 2);

    f.Combo1 = 7;
    f.basisChanged();
    EXPECT_EQ(f.Combo2, 3) << "probation";
    // The order matters: 12 leaves term 2 behind, so 13 passes only if basisChanged() sets 1
    // again.
    for (const auto& [basis, term] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {6, 2}, {8, 2}, {12, 2}, {13, 1}, {17, 1}}) {
        f.Combo1 = basis;
        f.basisChanged();
        EXPECT_EQ(f.Combo2, term) << basis;
    }
    EXPECT_EQ(ContractForm(opening()).Combo3, 1) << "8 hours: пълно";
}

TEST_F(ContractFormTest, ConfirmStoresWhatRecursAndCancelStoresNothing)
{
    {
        ContractForm f(opening());
        f.Text3 = "Офис 2";
        f.Combo2 = 2;
        f.Combo4 = 3;
        f.confirm();
        EXPECT_TRUE(f.lRet);
    }
    // A different unit, so that "Офис 2" can come only from the stored settings and not from the
    // opening.
    ContractOpening other = opening();
    other.unitName = "Склад";
    ContractForm again(other);
    EXPECT_EQ(again.Text3, "Офис 2") << "the place last confirmed, whatever unit is selected";
    EXPECT_EQ(again.Combo2, 2);
    EXPECT_EQ(again.Combo4, 3);
    // Changes the field of this form alone; the new form below must still read the confirmed
    // place.
    again.Text3 = "не се пази";
    // "Отказ": the dialog leaves without confirm()
    EXPECT_EQ(ContractForm(other).Text3, "Офис 2");
}

TEST_F(ContractFormTest, TheLastContractNotificationGivesBasisAndDate)
{
    // The opening's today is 7 March, so a Text1 of 1 February shows the notification's date
    // taking precedence.
    ContractOpening in = opening();
    in.notificationBasis = 16;
    in.notificationHire = Date::fromYmd(2016, 2, 1).value();
    ContractForm f(in);
    EXPECT_EQ(f.Combo1, 16);
    EXPECT_EQ(f.Text1, in.notificationHire);
}

} // namespace
} // namespace kb::personnel

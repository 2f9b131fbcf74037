#pragma once

// The date picker's view of a firm: its stored calendars (zKalen) and the
// holiday tables NP<year> of the firm folder, a year's table being copied
// from the template folder first when the firm lacks it.

#include <filesystem>
#include <optional>

#include "calendar/calendar_store.h"
#include "calendar/ui/month_view.h"

namespace kb::calendar::ui {

class FirmPickerData final : public PickerData {
public:
    FirmPickerData(std::filesystem::path firmFolder, std::filesystem::path templateFolder);
    // Another firm is open.
    void setFolders(std::filesystem::path firmFolder, std::filesystem::path templateFolder);

    std::optional<StoredMonth> storedMonth(int year, unsigned month) override;
    std::optional<bool> listedRestDay(const Date& day) override;
    bool isPraznik(const Date& day) override;

private:
    std::filesystem::path m_firm;
    std::filesystem::path m_template;
    // The holiday table of the month being laid out, read once per month.
    int m_year = 0;
    std::optional<HolidayTable> m_holidays;
};

} // namespace kb::calendar::ui

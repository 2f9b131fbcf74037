#include "calendar/ui/firm_picker_data.h"

#include <string>

#include "platform/text.h"

namespace kb::calendar::ui {

FirmPickerData::FirmPickerData(std::filesystem::path firmFolder, std::filesystem::path templateFolder)
    : m_firm(std::move(firmFolder))
    , m_template(std::move(templateFolder))
{
}

void FirmPickerData::setFolders(std::filesystem::path firmFolder, std::filesystem::path templateFolder)
{
    m_firm = std::move(firmFolder);
    m_template = std::move(templateFolder);
    m_holidays.reset();
}

std::optional<StoredMonth> FirmPickerData::storedMonth(int year, unsigned month)
{
    m_year = year;
    m_holidays.reset();
    const std::string god = std::to_string(year);
    const std::string mes = monthText(static_cast<int>(month));
    std::vector<CalendarRow> rows;
    try {
        rows = readCalendars(m_firm);
    } catch (const std::exception&) {
        // An unreadable zKalen shows the month as if it had no stored calendar.
    }
    for (const CalendarRow& row : rows)
        if (text::trim(row.God) == god && row.Mes == mes)
            return StoredMonth{row.Vid_Den, static_cast<double>(row.RabDni), row.KMinZap, row.KMinOsg, row.KMaxOsg};

    // Without a stored month the rest days come from the year's holiday
    // table, read again for every month shown (the set-up may replace it).
    try {
        if (copyHolidayTable(m_firm, m_template, year))
            m_holidays = HolidayTable::load(m_firm, year);
    } catch (const std::exception&) {
        m_holidays.reset(); // a table that cannot be copied or read leaves the weekday rule
    }
    return std::nullopt;
}

std::optional<bool> FirmPickerData::listedRestDay(const Date& day)
{
    if (!m_holidays || day.year() != m_year)
        return std::nullopt;
    return m_holidays->lookup(static_cast<int>(day.month()), static_cast<int>(day.day()));
}

bool FirmPickerData::isPraznik(const Date& day)
{
    return calendar::isPraznik(day);
}

} // namespace kb::calendar::ui

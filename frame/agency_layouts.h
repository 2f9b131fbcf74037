#pragma once

// Which layout of the revenue agency's files a period or a day takes: the
// one place that knows the dates the layouts changed. Declaration 1 goes by
// the period of its data (a correction of an old month keeps that month's
// layout); the notification of labour contracts goes by the day it is filed.

#include <string>

#include "platform/date.h"

namespace kb::frame {

enum class D1Layout {
    Long2000, // to 12.2014: 97 fields
    Form2015, // 2015-2016: 57 fields
    Form2021, // from 2017: 53 fields (the 2017 and 2019 lists were not published apart from it)
};

inline D1Layout d1LayoutOf(int year)
{
    return year < 2015 ? D1Layout::Long2000 : year < 2017 ? D1Layout::Form2015 : D1Layout::Form2021;
}

// The year in the file name: EMPL2000, EMPL2015, EMPL2017 (2017-2020), EMPL2021.
inline std::string d1FileSeries(int year)
{
    return year < 2015 ? "2000" : year < 2017 ? "2015" : year < 2021 ? "2017" : "2021";
}

enum class NoticeLayout {
    Record2003, // to 31.03.2017: with the contract number and the activity's name
    Record2017, // from 01.04.2017: the workplace's ЕКАТТЕ instead
    Record2021, // from 01.03.2021: 27 fields with the basis of termination
};

inline NoticeLayout noticeLayoutOn(const Date& day)
{
    if (day.isEmpty())
        return NoticeLayout::Record2021;
    if (day < *Date::fromYmd(2017, 4, 1))
        return NoticeLayout::Record2003;
    return day < *Date::fromYmd(2021, 3, 1) ? NoticeLayout::Record2017 : NoticeLayout::Record2021;
}

} // namespace kb::frame

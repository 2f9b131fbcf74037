#pragma once

// How the payroll reaches the shared objects of the context, in one place:
// the parameter object, the kinds, the descriptors, the day map, the funds and
// the current row of the person cursor. Each getter fails with
// std::logic_error when the start-up has not made the object yet.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "calendar/calendar_types.h"
#include "data/record.h"
#include "payroll/item_string.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
class ZPbl;
class RekN;
class RekU;
class InCls;
} // namespace kb::frame

namespace kb::calendar {
class Kalen;
class Fondove;
} // namespace kb::calendar

namespace kb::payroll::Internal {

frame::ZPbl& params(frame::ZFormc& z);
frame::RekN& accrualKinds(frame::ZFormc& z);
frame::RekU& deductionKinds(frame::ZFormc& z);
frame::InCls& descriptors(frame::ZFormc& z);
calendar::Kalen& dayMap(frame::ZFormc& z);
calendar::Fondove& funds(frame::ZFormc& z);

// The current row of wzPerson; nullptr when the cursor is empty or not positioned.
const data::Record* personRow(const frame::ZFormc& z);

// Fields of a row read as the computation needs them; a field the row does
// not have reads blank (0, empty text, the empty date, false).
double num(const data::Record& row, std::string_view field);
std::string text(const data::Record& row, std::string_view field);
Date date(const data::Record& row, std::string_view field);
bool logical(const data::Record& row, std::string_view field);

// Trailing blanks aside.
bool sameCode(std::string_view a, std::string_view b);

// The 3-character field codes of a kind's field list.
std::vector<std::string> fieldCodes(std::string_view vhd);

// The layouts of the item data string over the context's kinds and
// descriptors, remembered per code for as long as the object lives (make one
// per pass: the kinds may be reloaded between passes).
class LayoutCache {
public:
    explicit LayoutCache(frame::ZFormc& z) : m_z(&z) {}
    const KindLayout* get(Side side, std::string_view code);

private:
    frame::ZFormc* m_z;
    std::unordered_map<std::string, std::unique_ptr<KindLayout>> m_cache[2];
};

// The accrual kinds as the day map reads them, over RekN (one per pass).
class DayMapKinds final : public calendar::AccrualKinds {
public:
    explicit DayMapKinds(const frame::RekN& kinds) : m_kinds(&kinds) {}
    const calendar::AccrualKind* find(std::string_view ownCode) const override;

private:
    const frame::RekN* m_kinds;
    mutable std::unordered_map<std::string, std::unique_ptr<calendar::AccrualKind>> m_cache;
};

} // namespace kb::payroll::Internal

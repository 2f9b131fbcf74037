#pragma once

// The system's own encoding routines, on Windows-1251 and MIK byte strings as
// the agencies' DOS tables and the 1251 files hold them. Text in memory is
// UTF-8: convert with platform/text first (utf8ToCp1251), then call these.

#include <string>
#include <string_view>

#include "data/value.h"

namespace kb::frame {

// Windows-1251 to MIK: codes above 191 move down by 64, the rest stay.
std::string CyrToDos(std::string_view cp1251);

// MIK to Windows-1251: codes 128..191 move up by 64, the rest stay.
// A null value gives an empty text.
std::string CyrToWin(const std::string& mik);
std::string CyrToWin(const data::Value& mik);

// Windows-1251 to UTF-8, every code mapped by the published table.
std::string W1251TOUTF8(std::string_view cp1251);

} // namespace kb::frame

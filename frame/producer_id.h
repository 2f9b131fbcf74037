#pragma once

// The software producer's identifier that the agencies' files carry: the
// program folder's PRODUCER.MEM (cProducerId), else the maker's own.

#include <string>
#include <string_view>

namespace kb::frame {

class ZFormc;

inline constexpr std::string_view ProducerSettingsFile = "PRODUCER.MEM";
inline constexpr std::string_view DefaultProducerId = "471208935";

std::string softwareProducerId(const ZFormc& z);

} // namespace kb::frame

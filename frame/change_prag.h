#pragma once

// The staff-category thresholds of an economic activity, from the template
// table Prag<year> of Empty\NewData\.

#include <filesystem>

namespace kb::frame {

class ZFormc;

// Sets zkPrag of the categories 1-9 of the firm's zKateg from the row of
// Prag<year> whose PNom equals `activity` (fields Prag1 .. Prag9). False,
// and nothing written, when the number is 0, when the template folder has no
// Prag<year>, or when not exactly one row has that number.
bool ChangePrag(const ZFormc& zformc, int activity, int year);

// The same, with the folders given.
bool ChangePrag(const std::filesystem::path& firmFolder, const std::filesystem::path& templateFolder, int activity,
                int year);

} // namespace kb::frame

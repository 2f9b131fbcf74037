#pragma once

// What the employment-document dialogs share: the employment selected in
// the structure tree.

#include <string>
#include <vector>

#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {

// The row of wzPerson of the tree's selection (personal number and unit
// key); null when a unit or nothing is selected.
const data::Record* selectedEmployment(const frame::ZFormc& z);

// A number with `decimals` decimals (rounded half away from zero),
// right-aligned in `width` characters; wider when it does not fit.
std::string fixedText(double value, int width, int decimals);

// The template variants a dialog offers in word-processor output: its
// entries, the entry selected (from 1, 0 none) and whether the list is shown.
struct VariantList {
    std::vector<std::string> entries;
    int selected = 0;
    bool visible = false;
    int count() const { return static_cast<int>(entries.size()); }
};

} // namespace kb::personnel

/*
 * Turns a percentage into the whole number given to showValue; NaN needs its own test because
 * range comparisons with it are false.
 */
#include "frame/prompter.h"

#include <cmath>

namespace kb::frame {

void Progress::setValue(double percent)
{
    if (std::isnan(percent) || percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    showValue(static_cast<int>(std::lround(percent)));
}

} // namespace kb::frame

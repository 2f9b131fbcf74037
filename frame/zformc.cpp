/*
 * Stores the two borrowed interfaces; the other members keep their defaults.
 */
#include "frame/zformc.h"

namespace kb::frame {

ZFormc::ZFormc(Prompter& prompter, Shell& shell)
    : m_prompter(&prompter)
    , m_shell(&shell)
{
}

ZFormc::~ZFormc() = default;

} // namespace kb::frame

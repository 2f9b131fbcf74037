#pragma once

// The start-up structure upgrade's second part, run by the start-up once the
// shared objects exist: it needs the calendar's tables and the civil
// contracts' table, so it stands with the start-up sequence above every
// subsystem. The first part and the types are frame/structure_upgrade.h.

#include "frame/structure_upgrade.h"

namespace kb::frame {

// Made from zformc.oOb, oN and Cl (which must exist) and the calendar's
// CreatOtp; rebuildPersons runs spwperson with SortLica and NoiDir.
UpgradeServices upgradeServices(ZFormc& zformc);

// Steps 24 to 31: the fills that need the shared objects, the leave
// register, the civil-contract table and the one-off rewrite of leave items.
UpgradeReport upgradeFills(ZFormc& zformc, const UpgradeServices& services);

} // namespace kb::frame

// What the last steps of the upgrade take from the shared objects of the
// context: kept apart, so the steps themselves are tested on plain values.

#include "app/structure_upgrade_fills.h"

#include <memory>
#include <stdexcept>

#include "calendar/calendar_types.h"
#include "calendar/nach_otp.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/person_cursor.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"

namespace kb::frame {

UpgradeServices upgradeServices(ZFormc& zformc)
{
    // The copies below dereference all three pointers, so a call made too early in the start-up
    // ends in this exception and not in a null dereference.
    if (!zformc.oOb || !zformc.oN || !zformc.Cl)
        throw std::logic_error("upgradeServices: the shared objects do not exist yet");
    const ZPbl& ob = *zformc.oOb;
    const RekN& n = *zformc.oN;
    const InCls& cl = *zformc.Cl;

    UpgradeServices s;
    s.CurGod = ob.CurGod;
    s.CurMes = ob.CurMes;
    s.PrTzPb = ob.PrTzPb;
    s.PrUchF = ob.PrUchF;
    s.Id_Rab = ob.Id_Rab;
    s.Upd_Otp = ob.Upd_Otp;
    // Reads through a reference to the object behind oOb, so the result must not be used after
    // that object is gone.
    s.TablS = [&ob](std::string_view key) { return ob.TablS(key); };

    // Shared with the CreatOtp closure: that runs after this function has returned and hands on a
    // raw pointer to the list.
    auto kinds = std::make_shared<calendar::KindList>();
    for (std::size_t i = 0; i < n.Kod.size(); ++i) {
        // The arrays are parallel and Kod sets the count, so the others must be at least as long.
        s.accrualKinds.push_back({n.Kod[i], n.Vid[i], n.Vhd[i], n.Ots[i]});
        kinds->add({.Kod = n.Kod[i], .Vid = n.Vid[i], .Vhd = n.Vhd[i], .Fnd = n.Fnd[i], .Ots = n.Ots[i],
                    .Bol = n.Bol[i], .Obl = n.Obl[i]});
    }
    for (std::size_t i = 0; i < cl.Kod.size(); ++i)
        s.fields.push_back({cl.Kod[i], cl.stored(i), cl.Cln[i]});
    s.NewOtp = cl.NewOtp;

    ZFormc* z = &zformc;
    s.CreatOtp = [z, kinds] {
        calendar::RegisterBuild build;
        // Read when the closure runs, unlike s.CurGod, which keeps the year of this call.
        build.currentYear = z->oOb->CurGod;
        build.kinds = kinds.get();
        build.listMG = z->oOb->TablS("MG");
        calendar::CreatOtp(z->firmFolder, build);
    };
    s.rebuildPersons = [z] { spwperson(*z, z->SortLica, z->oOb->NoiDir, &z->oOb->crBulNok); };
    return s;
}

} // namespace kb::frame

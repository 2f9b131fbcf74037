#pragma once

// The field descriptors of the items (zInCnts, held as Cl): one element per
// field code in code order, as parallel 0-based arrays.
//
// A field is stored in the item data string when it is entered by the user
// (Pdt) and has no value expression (Cin empty); a field with a value
// expression is computed at every computation and never stored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "frame/tracked.h"

namespace kb::frame {

class ZFormc;

class InCls {
public:
    explicit InCls(ZFormc& zformc);

    // Reads zInCnts of the firm folder ordered by ziKod. Throws
    // kb::dbf::DbfError when the table cannot be read (nothing changed then).
    void Init();
    void load(const std::vector<data::Record>& rows);

    // The 0-based index of the descriptor of a field code (trailing blanks
    // aside); nothing when there is none.
    std::optional<std::size_t> indexOf(std::string_view code) const;
    bool stored(std::size_t i) const { return Pdt[i] && Cin[i].empty(); }
    bool computed(std::size_t i) const { return !Cin[i].empty(); }

    // Tracked: the caches of the computation keep the generation they read.
    Tracked<std::string> Kod, Vid, Lbl, Pic, Cct, Cin, Obj, Lnm, Cnm, Vld, Wen;
    Tracked<int> Cln, Dec, aKIt, Ltp, Llf, Ctp, Clf;
    Tracked<bool> Cen, Pdt;
    int Br = 0;
    bool NewOtp = false; // the field code '058' exists

private:
    ZFormc* m_zformc; // not owned
};

} // namespace kb::frame

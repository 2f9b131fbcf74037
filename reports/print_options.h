#pragma once

// The three print boxes of the reports page, stored at once in the one row
// of zCnfg and in the parameter object; no Save is involved.

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

enum class PrintOption {
    PrnTD,  // "Печат компютърна дата": c_PrnTD
    PrnUMP, // "Печат удръжки преводи": c_PrnUMP
    AutoMl, // "Автоматичeн email адрес": c_AutoMl
};

// Writes the box's value (0 or 1). Throws kb::dbf::DbfError when the table
// cannot be written; the parameter object then keeps its old value.
void storePrintOption(frame::ZFormc& z, PrintOption option, bool on);

} // namespace kb::reports

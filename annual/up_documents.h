#pragma once

// The pension certificate's word-processor document: the UP-2 rows into its
// table 4, the UP-3 periods into its table 5.

#include <string>
#include <vector>

#include "annual/up_certificate.h"

namespace kb::docx {
class Document;
}

namespace kb::annual {

// Table 4 from the UP-2 rows (position names joined, ordered as for the
// documents).
void Fill_UP2(docx::Document& doc, const std::vector<Up2Row>& wzVed);
// Table 5 from the UP-3 rows.
void Fill_UP3(docx::Document& doc, const std::vector<Up3Row>& crVed);
// One absence line above row nRow of table 5 when nDays is not 0; returns
// the rows added (1 or 0).
int Fill_UP3_Ots(docx::Document& doc, double nDays, int nRow, const std::string& cLabel);

// The remark after a group of the rows before 2000 and the total.
std::string up2Remark(const Up2Row& row);

// Ret_Str_Wd for the templates' expressions: a number right-aligned in nc
// characters with nd decimals, a text unchanged, a logical empty; with lt
// trimmed.
struct RetStrValue {
    enum Kind { Logical, Number, Text } kind = Text;
    double number = 0;
    std::string text;
};
std::string Ret_Str_Wd(const RetStrValue& cvar, int nc, int nd, bool lt);

} // namespace kb::annual

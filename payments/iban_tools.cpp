/*
 * Splits an account into printed groups and offers that routine and the account check to stored
 * expressions, each added only when its name is not yet taken.
 */
#include "payments/iban_tools.h"

#include "data/expr/procedures.h"
#include "frame/iban.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "platform/text.h"

namespace kb::payments {

std::string Iban_4(std::string_view iban)
{
    std::string out;
    for (std::size_t from = 0; from < 20; from += 4) {
        out += text::substr(iban, from, 4);
        out += ' ';
    }
    const std::size_t w = text::width(iban);
    // BG80BNBG96611020345678 becomes BG80 BNBG 9661 1020 3456 78. The tail is counted from the
    // end, so in a shorter account it repeats characters already printed.
    out += text::substr(iban, w >= 2 ? w - 2 : 0, 2);
    return out;
}

void registerPaymentProcedures(frame::ZFormc& z)
{
    // The stored procedure keeps this pointer, so the context must outlive its registered
    // expressions.
    frame::ZFormc* zp = &z;
    frame::expressions(z).registerOnce("payments", [zp](expr::Procedures& p) {
        using expr::Args;
        using expr::CallContext;
        using expr::Value;
        if (!p.find(expr::foldName("Iban_97")))
            p.add("Iban_97", 1, 2, [zp](CallContext&, const Args& a) {
                return Value(frame::Iban_97(a.text(0), &zp->prompter(), a.size() > 1));
            });
        if (!p.find(expr::foldName("Iban_4")))
            p.add("Iban_4", 1, 1, [](CallContext&, const Args& a) { return Value(Iban_4(a.text(0))); },
                  expr::Effects::None);
    });
}

} // namespace kb::payments

/*
 * Keeps one table of handlers, keyed by operation, and sends each run to the handler found there.
 * Registration fills or empties an entry, and runMonthOp looks it up at the moment of the call.
 * Without an entry the user gets a message built from the operation's Bulgarian name, and the
 * result keeps both its flags false.
 */
#include "monthcycle/month_ops.h"

#include <map>

#include "frame/prompter.h"
#include "frame/zformc.h"

namespace kb::monthcycle {

namespace {

std::string_view opName(MonthOp op)
{
    switch (op) {
    case MonthOp::Archive: return "Архивиране на данните";
    case MonthOp::Restore: return "Възстановяване на данни";
    case MonthOp::CloseMonth: return "Приключване на месеца";
    case MonthOp::Declarations: return "Декларации 1 и 6";
    case MonthOp::AnnualAccum: return "Натрупване за годишно облагане";
    case MonthOp::UnitTree: return "Промяна на структурните единици";
    case MonthOp::PaymentOrders: return "Платежни нареждания";
    case MonthOp::BookingTransfer: return "Трансфер за осчетоводяване";
    case MonthOp::BankTransfer: return "Превод към банка";
    case MonthOp::NoiProgram: return "Връзка с програмата на НОИ";
    case MonthOp::UnitTransfer: return "Прехвърляне на осигуровки между звена";
    case MonthOp::ReportPreview: return "Преглед и печат на справка";
    case MonthOp::NoiBenefits: return "Документи за обезщетения към НОИ";
    }
    // Every enumerator returns above, so only a value cast from outside the enum gets here and
    // yields an empty name.
    return {};
}

std::map<MonthOp, MonthOpHandler>& registry()
{
    // Built at the first call, so a registration made during static initialisation finds it ready.
    static std::map<MonthOp, MonthOpHandler> handlers;
    return handlers;
}

} // namespace

void registerMonthOp(MonthOp op, MonthOpHandler handler)
{
    if (handler)
        registry()[op] = std::move(handler);
    else
        registry().erase(op);
}

bool monthOpRegistered(MonthOp op)
{
    return registry().count(op) > 0;
}

std::string notBuiltMessage(MonthOp op)
{
    return std::string(opName(op)) + ": операцията още не е включена в тази версия на програмата. Нищо не е променено.";
}

MonthOpResult runMonthOp(frame::ZFormc& zformc, MonthOp op, std::string_view argument)
{
    // The handler runs from inside the map, so it must not replace or remove its own entry
    // meanwhile.
    if (const auto found = registry().find(op); found != registry().end())
        return found->second(zformc, argument);
    zformc.prompter().message(notBuiltMessage(op), frame::Icon::Information, frame::TitleAttention);
    return {};
}

} // namespace kb::monthcycle

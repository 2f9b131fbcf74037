/*
 * Builds the table through which expressions read a Kalen's properties and call its methods. The
 * owner type T stays open: kalenOf leads from a T to its map, and withHost supplies the host to
 * the methods that need the firm folder, the accrual lines or the prompter. Method entries convert
 * their arguments, call the matching Kalen member and wrap the answer in a Value.
 */
#pragma once

// The member table of the day map, built over any class T that leads to a
// Kalen and a host: Kalen itself with a fixed host, or the shared context.

#include <optional>
#include <string>

#include "calendar/bindings.h"
#include "data/expr/eval_error.h"

namespace kb::calendar::Internal {

Date dateArg(const expr::Args& a, std::size_t i);
int wholeArg(const expr::Args& a, std::size_t i);
std::vector<AccrualLine> linesOf(CalendarHost& host);

// `kalenOf(T&)` gives the map; `withHost(T&, fn)` runs fn with the host.
template <class T, class KalenOf, class HostOf>
expr::Members kalenMembers(KalenOf kalenOf, HostOf withHost)
{
    using expr::Args;
    using expr::ErrorKind;
    using expr::ProcedureError;
    using expr::Value;
    // The stored getter keeps its own copies of kalenOf and the member pointer, since this helper
    // and its references are gone once the table is returned. The const_cast only fits a const T
    // to kalenOf's signature; the member is just read.
    auto prop = [&](expr::ClassMembers<T>& m, const char* name, auto member) {
        m.property(name, [kalenOf, member](const T& t) { return Value(kalenOf(const_cast<T&>(t)).*member); });
    };
    expr::ClassMembers<T> m;
    prop(m, "God", &Kalen::God);
    prop(m, "Mes", &Kalen::Mes);
    prop(m, "Kod", &Kalen::Kod);
    prop(m, "VidDen", &Kalen::VidDen);
    prop(m, "RabDni", &Kalen::RabDni);
    prop(m, "BrDni", &Kalen::BrDni);
    prop(m, "BegDate", &Kalen::BegDate);
    prop(m, "EndDate", &Kalen::EndDate);
    prop(m, "nV11_Per", &Kalen::nV11_Per);
    prop(m, "lRet", &Kalen::lRet);
    m.method("aKal", 1, 1, [kalenOf](T& t, const Args& a) {
        const Kalen& k = kalenOf(t);
        const int i = wholeArg(a, 0);
        // Expressions count from 1: aKal(1) is element 0, and 0 or a number past the size raises
        // BadArgument.
        if (i < 1 || i > static_cast<int>(k.aKal.size()))
            throw ProcedureError("aKal няма елемент " + std::to_string(i), ErrorKind::BadArgument);
        return Value(k.aKal[static_cast<std::size_t>(i - 1)]);
    });
    m.method("aV11", 2, 2, [kalenOf](T& t, const Args& a) {
        const Kalen& k = kalenOf(t);
        const int i = wholeArg(a, 0), j = wholeArg(a, 1);
        // The bounds are fixed at 31 by 2, again counted from 1, so aV11(31, 2) reads [30][1].
        if (i < 1 || i > 31 || j < 1 || j > 2)
            throw ProcedureError("aV11 няма елемент " + std::to_string(i) + ", " + std::to_string(j),
                                 ErrorKind::BadArgument);
        return Value(k.aV11[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]);
    });
    // The inner function refers to this call's locals, so withHost must run it before returning.
    // Methods without a result of their own answer true, so that the expression has a value.
    m.method("Init", 0, 0, [kalenOf, withHost](T& t, const Args&) {
        return withHost(t, [&](CalendarHost& h) {
            kalenOf(t).Init(h.firmFolder());
            return Value(true);
        });
    });
    m.method("FillKal", 1, 1, [kalenOf](T& t, const Args& a) { return Value(kalenOf(t).FillKal(a.text(0))); });
    m.method("InitLKal", 2, 2, [kalenOf](T& t, const Args& a) {
        kalenOf(t).InitLKal(dateArg(a, 0), dateArg(a, 1));
        return Value(true);
    });
    m.method("FillaKal", 2, 2, [kalenOf](T& t, const Args& a) {
        kalenOf(t).FillaKal(dateArg(a, 0), dateArg(a, 1));
        return Value(true);
    });
    // The accrual lines are taken from the host at each call, so the map is filled from what the
    // person-month holds at that moment, or from an empty list when none is loaded.
    m.method("FillLKal", 2, 2, [kalenOf, withHost](T& t, const Args& a) {
        return withHost(t, [&](CalendarHost& h) {
            kalenOf(t).FillLKal(dateArg(a, 0), dateArg(a, 1), linesOf(h), h.accrualKinds());
            return Value(true);
        });
    });
    m.method("SwapDniL", 2, 2, [kalenOf](T& t, const Args& a) {
        kalenOf(t).SwapDniL(a.text(0), a.text(1));
        return Value(true);
    });
    m.method("BrVidD", 1, 1, [kalenOf](T& t, const Args& a) { return Value(kalenOf(t).BrVidD(a.text(0))); });
    m.method("BrVidDPer", 3, 3, [kalenOf](T& t, const Args& a) {
        return Value(kalenOf(t).BrVidDPer(a.text(0), wholeArg(a, 1), wholeArg(a, 2)));
    });
    m.method("BrRDMes", 0, 0, [kalenOf](T& t, const Args&) { return Value(kalenOf(t).BrRDMes()); });
    m.method("DniOts", 2, 2,
             [kalenOf](T& t, const Args& a) { return Value(kalenOf(t).DniOts(dateArg(a, 0), dateArg(a, 1))); });
    m.method("BolZSRab", 1, 1, [](T&, const Args& a) { return Value(Kalen::BolZSRab(dateArg(a, 0))); });
    m.method("OvrPer", 1, 2, [kalenOf, withHost](T& t, const Args& a) {
        return withHost(t, [&](CalendarHost& h) {
            // Leaving the second argument out and passing null differ: the first leaves `to`
            // unset, the second gives an empty date through dateArg. Without an editor the item
            // number is 0.
            std::optional<Date> to;
            if (a.size() > 1)
                to = dateArg(a, 1);
            const ItemEditorView* editor = h.itemEditor();
            const auto lines = linesOf(h);
            return Value(
                kalenOf(t).OvrPer(dateArg(a, 0), to, lines, h.accrualKinds(), editor ? editor->item() : 0, h.prompter()));
        });
    });
    m.method("ValDo", 2, 2, [kalenOf, withHost](T& t, const Args& a) {
        return withHost(t, [&](CalendarHost& h) {
            // The check state is gathered anew at each call, so it follows the kind chosen in the
            // editor at that moment.
            return Value(kalenOf(t).ValDo(dateArg(a, 0), dateArg(a, 1), absenceCheck(h), h.prompter()));
        });
    });
    m.method("LDOfM", 2, 2, [](T&, const Args& a) { return Value(Kalen::LDOfM(wholeArg(a, 0), wholeArg(a, 1))); });
    m.method("nToD", 3, 3, [](T&, const Args& a) {
        return Value(Kalen::nToD(wholeArg(a, 0), wholeArg(a, 1), wholeArg(a, 2)));
    });
    return m.build();
}

} // namespace kb::calendar::Internal

/*
 * Builds the Bulgarian texts for a person-month that cannot be read, computed or stored, joining
 * fixed wording with the codes, names and error text passed in. Nothing is displayed here; the
 * string goes back to the caller. Where a text depends on the side, sideName supplies the word
 * after "на", so both its words must fit there.
 */
#include "payroll/messages.h"

namespace kb::payroll {

std::string_view sideName(bool deductions)
{
    return deductions ? "удръжките" : "начисленията";
}

std::string msgNoKind(bool deductions, std::string_view code)
{
    // The views are copied into std::string because + does not join a literal and a string_view.
    return "Перо с код '" + std::string(code) + "' липсва в номенклатурата на " + std::string(sideName(deductions)) +
           ". Данните на лицето за месеца не могат да бъдат прочетени и няма да бъдат записани!";
}

std::string msgNoDescriptor(std::string_view kind, std::string_view field)
{
    return "Поле '" + std::string(field) + "' на перо '" + std::string(kind) +
           "' няма описание. Данните на лицето за месеца не могат да бъдат прочетени и няма да бъдат записани!";
}

std::string msgLayoutMismatch(bool deductions)
{
    return "Записаните данни на " + std::string(sideName(deductions)) +
           " не съответстват на описанието на полетата им. Данните на лицето за месеца няма да бъдат записани!";
}

std::string msgSideFull(bool deductions)
{
    // The limit is written into the text, so it must change together with the packing limit.
    return "Данните на " + std::string(sideName(deductions)) +
           " надхвърлят 508 знака и не могат да бъдат записани!";
}

std::string msgValueTooWide(std::string_view kind, std::string_view field, int width)
{
    return "Стойността на поле '" + std::string(field) + "' на перо '" + std::string(kind) + "' не се побира в " +
           std::to_string(width) + " знака!";
}

std::string msgFormulaFailed(std::string_view kind, std::string_view name, std::string_view formula,
                             std::string_view error)
{
    // Line breaks set the formula and its error apart, each starting its own line.
    return "Грешка при изчисляване на перо '" + std::string(kind) + "' " + std::string(name) + ":\n" +
           std::string(formula) + "\n" + std::string(error) +
           "\nМесецът на лицето не е изчислен и няма да бъде записан!";
}

std::string msgMonthNotComputed(std::string_view reason)
{
    return "Месецът на лицето не е изчислен и няма да бъде записан:\n" + std::string(reason);
}

std::string msgMonthNotSaved(std::string_view reason)
{
    // The month correction also passes exception texts here when reading the snapshot fails.
    return "Данните на лицето за месеца не могат да бъдат записани:\n" + std::string(reason);
}

} // namespace kb::payroll

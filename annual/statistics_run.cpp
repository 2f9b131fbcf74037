/*
 * Lets the user pick a year and a form, copies the matching template into the firm's ZAPEXCEL
 * folder for that year and has the copy filled. Every check that can refuse the request comes
 * before the form is copied, so a refusal leaves no half-prepared workbook behind. Ex_Nsi and
 * Ex_Nsi_Ses open the copy by building the same path again, which is why the names made here and
 * there must agree.
 */
#include "annual/statistics_run.h"

#include <filesystem>
#include <system_error>

#include "annual/statistics_register.h"
#include "annual/statistics_ses.h"
#include "annual/statistics_workbook.h"
#include "frame/firm_cursor.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/xlsx.h"

namespace kb::annual {

namespace fs = std::filesystem;

std::string nfName(int year)
{
    // Years from 2008 on share one name: 2007 gives NF_2007.xlsx, 2010 gives NF_2008.xlsx.
    return "NF_" + std::to_string(year >= 2008 ? 2008 : year) + ".xlsx";
}

std::string dataSName(int year)
{
    // 2005 gives DataS_NF5.xlsx, and 2010 gives DataS_NF8.xlsx.
    return "DataS_NF" + std::to_string(year >= 2008 ? 8 : year - 2000) + ".xlsx";
}

void Ex_Nsi_Izb(frame::ZFormc& z, const std::string& cfilter, const NsiYearDialog& dialog)
{
    const NsiChoice c = dialog(frame::registerYears(frame::firmCursor(z, "zDodGod")));
    // A cancelled dialog or a year of 0 ends here, before anything is checked or written.
    if (!c.lRet || c.year == 0)
        return;
    const std::string y = std::to_string(c.year);
    const bool earnings = c.option == 2;
    const fs::path templates = paths::resolve(z.firmFolder, "..\\Empty\\NewData") / y;
    const std::string form = (earnings ? "SES_" : "NF_") + y + ".xlsx";
    if (!fs::exists(templates / form)) {
        z.prompter().message("За избраната година няма инсталирана статистическа форма.", frame::Icon::Stop);
        return;
    }
    // The gaps are gathered first, so the user sees all of them in one message. Without firm data
    // this check is skipped.
    std::string missing;
    if (z.oOb) {
        if (text::trim(z.oOb->Bulstat).empty())
            missing += "Не е въведен булстат на фирмата.\n";
        if (text::trim(z.oOb->Boss).empty())
            missing += "Не е въведен ръководител на фирмата.\n";
        if (text::trim(z.oOb->Schety).empty())
            missing += "Не е въведен главен счетоводител на фирмата.\n";
        if (text::trim(z.oOb->Telefon).empty())
            missing += "Не е въведен телефон за контакт.\n";
    }
    if (!missing.empty()) {
        z.prompter().message(missing + "Отстранете проблемите и опитайте пак.", frame::Icon::Information, "ВНИМАВИЕ!");
        return;
    }
    const fs::path out = z.firmFolder / "ZAPEXCEL" / y;
    fs::create_directories(out);
    auto filledMessage = [&](const std::string& what) {
        z.prompter().message("ВНИМАНИЕ! За избраната година статистическата форма е попълнена. Ако желаете да я "
                             "направите отново, отидете в папка ZAPEXCEL\\" +
                                 y + " на сътветната фирма и " + what + "!",
                             frame::Icon::Stop, frame::TitleStrong);
    };
    auto completeMessage = [&](const std::string& file) {
        z.prompter().message("ВНИМАНИЕ! След програмното попълване на данните в таблицата на НСИ, за които "
                             "разполагаме с информация, не забравяйте да доокомплектовате данните за фирмата и да "
                             "съхраните данните. Таблицата ще бъде записана в папка ZAPEXCEL\\" +
                                 y + " на сътветната фирма във файл " + file + "!",
                             frame::Icon::Information);
    };
    if (earnings) {
        // An existing workbook may already hold the user's own entries, so it is never
        // overwritten; the user has to delete it to start again.
        if (fs::exists(out / form)) {
            filledMessage("изтрйте всички Excel таблици на които първите четири знака на името са \"SES_\" и са с "
                          "разширение \"XLSX\"");
            return;
        }
        fs::copy_file(templates / form, out / form);
        // The occupation list the form refers to, once per folder.
        const auto occupations = paths::findFile(z.firmFolder, "..\\Empty\\NewData\\2011\\ankpd2005.xlsx");
        // The error code keeps a failed copy of the list from throwing, so the form is still
        // filled without it.
        std::error_code ec;
        if (occupations && !paths::findFile(out, "ankpd2005.xlsx"))
            fs::copy_file(*occupations, out / "ankpd2005.xlsx", ec);
        // Shown before the filling, because the filling ends by opening the workbook.
        completeMessage(form);
        Ex_Nsi_Ses(z, c.year, cfilter);
        return;
    }
    const std::string nf = nfName(c.year), data = dataSName(c.year);
    if (fs::exists(out / nf)) {
        filledMessage("изтрйте файл " + nf + " и " + data);
        return;
    }
    fs::copy_file(templates / form, out / nf);
    // The template carries the real year while the copy carries the capped name: for 2010,
    // DataS_NF10.xlsx becomes DataS_NF8.xlsx.
    const fs::path dataTemplate = templates / ("DataS_NF" + std::to_string(c.year - 2000) + ".xlsx");
    std::error_code ec;
    // A data workbook left from an earlier run is replaced, since only the main form decides
    // whether the year counts as filled. A failed copy is ignored.
    if (fs::exists(dataTemplate))
        fs::copy_file(dataTemplate, out / data, fs::copy_options::overwrite_existing, ec);
    completeMessage(nf);
    Ex_Nsi(z, c.year);
}

// Expects the workbook to be in place already, as Ex_Nsi_Izb leaves it. The counting's messages
// are shown before the file is opened.
void Ex_Nsi(frame::ZFormc& z, int year)
{
    const YearStatistics s = Ex_Nsi_Count(z, year);
    for (const std::string& m : s.messages)
        z.prompter().message(m, frame::Icon::Exclamation);
    const fs::path file = z.firmFolder / "ZAPEXCEL" / std::to_string(year) / nfName(year);
    xlsx::Workbook wb = xlsx::Workbook::open(file);
    if (z.oOb)
        fillHeaders(wb, {z.oOb->Bulstat, z.oOb->FirmNm, z.oOb->FirmAdr, z.oOb->Boss, z.oOb->Schety, z.oOb->Telefon,
                         z.oOb->eMail, Date::today()});
    // fillTrud runs as an argument, so the sheet is complete before saveAndOpen starts to save.
    saveAndOpen(z, wb, file, fillTrud(wb, s, year));
}

} // namespace kb::annual

/*
 * Runs the Declaration 6 report from one stored row to a file and a printout, and turns records
 * into layout rows. Control passes from a table check through the modal editor to makeD6, and only
 * a written file leads on to printing. The editor's Dekl6 rows feed both steps: the first row
 * drives the file, while all the rows go to the printout. Each early return gives false, so the
 * caller sees true only once a file exists.
 */
#include "declarations/ui/declaration_print.h"

#include "data/table_access.h"
#include "declarations/d6_editor.h"
#include "declarations/ui/frm_dek6.h"
#include "frame/producer_id.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "report/list_preview.h"
#include "platform/text.h"

namespace kb::declarations::ui {

namespace {

// The reports page's kind "Декларация образец 6": its mail and password settings.
constexpr int DeclarationKind = 35;
constexpr std::string_view MsgNoDeclarations = "Няма създавани Декларации за тази фирма.";

} // namespace

report::RowList layoutRows(const std::vector<data::Record>& records)
{
    report::RowList rows;
    for (const data::Record& rec : records) {
        expr::FieldMap& r = rows.rows.emplace_back();
        for (std::size_t i = 0; i < rec.size(); ++i)
            r.set(rec.fields()[i].name, rec.at(i));
    }
    return rows;
}

LayoutPrint desktopLayoutPrint(frame::ZFormc& z, QWidget* parent)
{
    (void)parent;
    // The returned function keeps a reference to z, so z must outlive every copy of it.
    return [&z](const std::string& layout, const std::string& subject, const report::RowList& rows) {
        if (rows.size() == 0)
            return false;
        return report::previewList(z, {"report\\" + layout, subject, DeclarationKind, ""}, rows);
    };
}

bool runDeclaration6Report(frame::ZFormc& z, QWidget* parent, const LayoutPrint& print, const Date& today)
{
    if (!data::tableExists(z.firmFolder, "Zap_Dek6")) {
        z.prompter().message(MsgNoDeclarations, frame::Icon::Information, frame::TitleAttention);
        return false;
    }
    std::vector<data::Record> dekl6;
    {
        FrmDek6 dlg(z, [&](const std::vector<data::Record>& rows) {
            if (print)
                print("Deklar_6", "Списък на изготвените декларации", layoutRows(rows));
        }, parent);
        dlg.exec();
        if (!dlg.lRet || dlg.Dekl6.empty())
            return false;
        // The rows are copied out because dlg is destroyed at the end of this block.
        dekl6 = dlg.Dekl6;
    }
    MakeD6Input in;
    in.row = dekl6.front();
    // Month 13 marks the yearly row; with Mes 13 the person matching z.Egn is looked up, with Mes
    // 5 both person fields stay empty.
    const bool yearly = frame::numericOf(in.row, "Mes") > 12;
    if (yearly && z.wzPerson) {
        for (const data::Record& p : *z.wzPerson)
            if (frame::trimmedOf(p, "zpEgn") == text::trim(z.Egn)) {
                in.personEgn = frame::trimmedOf(p, "zpEgn");
                in.personName = frame::trimmedOf(p, "zkName") + " " + frame::trimmedOf(p, "zkTate") + " " +
                                frame::trimmedOf(p, "zkFamil");
                break;
            }
    }
    if (!makeD6(z.prompter(), z.firmFolder, *z.oOb, in, today, frame::softwareProducerId(z)).written)
        return false;
    if (print) {
        // VidPl 0 with Mes 5 picks Dekl6_07G; VidPl 0 with Mes 13 is yearly and picks Dekl6_07.
        const bool civilOnly = frame::numericOf(in.row, "VidPl") == 0 && !yearly;
        print(civilOnly ? "Dekl6_07G" : "Dekl6_07", "Декларация образец 6", layoutRows(dekl6));
    }
    return true;
}

} // namespace kb::declarations::ui

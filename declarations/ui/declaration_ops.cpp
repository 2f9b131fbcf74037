#include "declarations/ui/declaration_ops.h"

#include "declarations/declaration_run.h"
#include "declarations/ui/frm_ng2005.h"
#include "declarations/ui/frm_noi.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/month_ops.h"
#include "payroll/obst_sum.h"

#include <QCheckBox>

namespace kb::declarations::ui {

namespace {

std::optional<DeclarationOptions> askOptions(frame::ZFormc& z, QWidget* parent)
{
    FrmNG2005 dlg(z, false, false, parent);
    dlg.ZaGod = z.oOb->CurGod;
    dlg.initList();
    dlg.initDialog();
    dlg.exec();
    if (!dlg.lRet)
        return std::nullopt;
    DeclarationOptions o;
    o.payDate = dlg.date();
    o.payKind = dlg.kindPosition() + 1;
    o.onlyD6 = dlg.onlyD6();
    o.artDodKor = dlg.art49();
    if (dlg.DelMes && !o.onlyD6)
        o.kor = dlg.erasure() ? 8 : dlg.correction() ? 1 : 0;
    return o;
}

} // namespace

// The result dialog as the run sets it up.
void prepareResult(FrmNoi& dlg, const DeclarationResult& r)
{
    if (r.d6.erase)
        dlg.d6Box()->hide();
    if (r.d6.lSamoDek6) {
        dlg.letterBox()->setChecked(false);
        dlg.letterBox()->setEnabled(false);
    }
    if (r.d6.nPredSt + r.d6.main.Dan38 + r.d6.civil.Dan38 == 0)
        dlg.d6Box()->setEnabled(false);
}

void registerDeclarationOps(QWidget* parent)
{
    monthcycle::registerMonthOp(monthcycle::MonthOp::Declarations, [parent](frame::ZFormc& z, std::string_view) {
        monthcycle::MonthOpResult out;
        const Date today = Date::today();
        const DeclarationResult r = runDeclarations(z, [&] { return askOptions(z, parent); }, today);
        if (!r.ran || r.failed)
            return out;
        out.done = true;
        out.changed = true;
        if (!r.showResult)
            return out;
        FrmNoi dlg(r.text, z.firmFolder, z.oOb->CurGod, parent);
        prepareResult(dlg, r);
        dlg.exec();
        if (dlg.d6Wanted()) {
            if (r.d6.taxWithoutDate || r.d6.art49WithoutDate) {
                std::string text;
                if (r.d6.taxWithoutDate)
                    text += "Има изготвена декларация 6 за ДОД без да е попълнена датата на изплащане.\r\n";
                if (r.d6.art49WithoutDate)
                    text += "Има изготвена декларация 6 за данъка по чл.49 ал. 5 от ЗДДФЛ без да е попълнена датата "
                            "на изплащане.\r\n";
                text += "Текстовите файлове и корекция на декларациите може да се пуснат от страница Справки "
                        "Декларация образец 6.";
                z.prompter().message(text, frame::Icon::Information, "ДЕКЛАРАЦИИ ОБРАЗЕЦ 6");
            }
            writeRunD6File(z, r, today);
        }
        return out;
    });
}

} // namespace kb::declarations::ui

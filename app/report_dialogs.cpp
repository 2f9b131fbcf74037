/*
 * Fills the report service table with three functions that open the declarations' dialogs, so the
 * reports can ask for data without knowing the dialog classes. The first two copy values between a
 * plain structure and the dialog's boxes, run the dialog and return what was entered, or nothing
 * when it was not accepted. The third hands the whole job to the Declaration 6 code. All three
 * hold the main window by a guarded pointer, since they stay in the table after registration
 * returns.
 */
#include "app/report_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include "declarations/ui/declaration_print.h"
#include "declarations/ui/frm_dekl.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/typed_input.h"
#include "report/ui/qt_text.h"
#include "reports/report_services.h"
#include "reports/ui/criteria_dialogs.h"

namespace kb::app {

namespace {

using report::qs;

std::string text(const QLineEdit* e)
{
    return e->text().toStdString();
}

// A date box read by the one rule of typed dates (the dialog refuses the
// others before it closes).
Date date(const QLineEdit* e)
{
    // Text that does not parse, an empty box included, becomes the empty Date instead of an error.
    return typed::parseDate(e->text().toStdString()).value_or(Date());
}

void set(QLineEdit* e, const std::string& v)
{
    e->setText(qs(v));
}

} // namespace

void registerReportDialogs(QWidget* window)
{
    // The dialogs stand over the window while it lives, on their own after.
    const QPointer<QWidget> parent(window);
    // The table is shared and taken by reference; registering again replaces the three functions
    // with ones that hold the new window.
    reports::ReportServices& s = reports::reportServices();
    s.frmDekl = [parent](frame::ZFormc&, const reports::DeklInputs& d) -> std::optional<reports::DeklInputs> {
        declarations::ui::FrmDekl dlg(parent);
        set(dlg.outgoing, d.number);
        set(dlg.docDate, d.numberDate.toText());
        set(dlg.town, d.town);
        set(dlg.position, d.position);
        set(dlg.nkid, d.nkid);
        set(dlg.nkp, d.nkp);
        set(dlg.leaving, d.leaving.toText());
        set(dlg.article, d.article);
        set(dlg.paragraph, d.paragraph);
        set(dlg.point, d.item);
        set(dlg.code, d.law);
        set(dlg.benefitFrom, d.from.toText());
        set(dlg.benefitTo, d.to.toText());
        set(dlg.preparer, d.preparer);
        set(dlg.workHours, d.workingTime);
        set(dlg.statutory, d.statutoryTime);
        set(dlg.phone, d.phone);
        // The templates are offered as a list, and only the chosen one comes back, as `variant`.
        dlg.setTemplates(d.variants);
        reports::ui::execPlaced(dlg);
        // A dialog that was not accepted gives no value, which the caller can tell from one
        // accepted with empty boxes.
        if (!dlg.lRet)
            return std::nullopt;
        // Built afresh, not copied from `d`: a field that is not read back below keeps its
        // default, so a new box needs a line both above and here.
        reports::DeklInputs out;
        out.number = text(dlg.outgoing);
        out.numberDate = date(dlg.docDate);
        out.town = text(dlg.town);
        out.position = text(dlg.position);
        out.nkid = text(dlg.nkid);
        out.nkp = text(dlg.nkp);
        out.leaving = date(dlg.leaving);
        out.article = text(dlg.article);
        out.paragraph = text(dlg.paragraph);
        out.item = text(dlg.point);
        out.law = text(dlg.code);
        out.from = date(dlg.benefitFrom);
        out.to = date(dlg.benefitTo);
        out.preparer = text(dlg.preparer);
        out.workingTime = text(dlg.workHours);
        out.statutoryTime = text(dlg.statutory);
        out.phone = text(dlg.phone);
        out.variant = dlg.templateList()->currentText().toStdString();
        return out;
    };
    s.frmGvrs = [parent](frame::ZFormc& z,
                         const std::vector<std::string>& variants) -> std::optional<reports::GvrsInputs> {
        // Unlike the dialog above, this one gets the form object itself; only the templates are
        // filled in from here.
        declarations::ui::FrmGvrs dlg(z, parent);
        dlg.setTemplates(variants);
        reports::ui::execPlaced(dlg);
        if (!dlg.lRet)
            return std::nullopt;
        reports::GvrsInputs in;
        in.date = date(dlg.date);
        in.name = dlg.name->currentText().toStdString();
        in.address = text(dlg.address);
        in.egn = text(dlg.egn);
        in.idCard = text(dlg.cardNo);
        in.issuer = text(dlg.issuer);
        in.issued = date(dlg.issued);
        in.phone = text(dlg.firmPhone);
        in.item = text(dlg.capacity);
        in.from = date(dlg.since);
        in.variant = dlg.templateList()->currentText().toStdString();
        return in;
    };
    s.frmDek6 = [parent](frame::ZFormc& z) {
        // The date comes from the shared object's clock, so z.oOb must be set when the report is
        // opened.
        return declarations::ui::runDeclaration6Report(z, parent, declarations::ui::desktopLayoutPrint(z, parent),
                                                       z.oOb->now().date);
    };
}

} // namespace kb::app

#include "reports/ui/payslip_branches.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"
#include "report/ui/qt_text.h"
#include "reports/dispatcher.h"
#include "reports/criteria.h"
#include "reports/ui/report_dialogs.h"

namespace kb::reports::ui {

using report::qs;

DodGodDialog::DodGodDialog(const std::vector<int>& years, const std::vector<Leaver>& leavers, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(qs("Изберете година"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    Combo1 = new QComboBox(this);
    for (const int y : years)
        Combo1->addItem(QString::number(y), y);
    Combo1->setCurrentIndex(-1);
    Combo2 = new QComboBox(this);
    Combo2->addItem(QString(), QString());
    for (const Leaver& l : leavers)
        Combo2->addItem(qs(l.egn + "  " + l.name + " " + l.tate + " " + l.famil), qs(l.egn));
    grid->addWidget(new QLabel(qs("Година:"), this), 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(new QLabel(qs("ЕГН за напуснали:"), this), 1, 0);
    grid->addWidget(Combo2, 1, 1);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(qs("К Р А Й"), this);
    btnCancel = new QPushButton(qs("О Т К А З"), this);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        lRet = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        lRet = false;
        reject();
    });
}

std::optional<int> DodGodDialog::year() const
{
    if (Combo1->currentIndex() < 0)
        return std::nullopt;
    return Combo1->currentData().toInt();
}

std::string DodGodDialog::leaver() const
{
    return Combo2->currentData().toString().toStdString();
}

PayslipBranches::PayslipBranches(frame::ZFormc& z, QWidget* parent) : m_z(z), m_parent(parent) {}

PayslipBranches::~PayslipBranches() = default;

const RepoFish* PayslipBranches::options() const
{
    return m_fish ? &m_fish->core() : nullptr;
}

void PayslipBranches::release()
{
    m_fish.reset();
}

void PayslipBranches::addTo(Dispatcher& d)
{
    d.addBranch(1, [this](ReportRun& r) {
        m_fish = std::make_unique<RepoFishDialog>(m_z.firmFolder, "report\\FishMes", m_z.prompter(),
                                                  FolderChoice{}, m_parent);
        m_fish->exec();
        runMonthlyPayslips(m_z, r, m_fish->core().cRet, &m_fish->core());
        if (r.cRep.empty())
            release();
    });
    d.addBranch(2, [this](ReportRun& r) {
        const data::Cursor reg = firmCursor(m_z, "zDodGod");
        DodGodDialog dlg(registerYears(reg), leavers(firmCursor(m_z, "zKadri"), firmCursor(m_z, "zPerson"), reg),
                         m_parent);
        dlg.exec();
        if (!dlg.lRet) {
            r.cSubject = "Годишен фиш";
            r.lIzbor = false;
            return;
        }
        RegisterChoice c;
        c.year = dlg.year();
        c.leaver = dlg.leaver();
        runAnnualPayslip(m_z, r, c);
    });
    d.addBranch(3, [this](ReportRun& r) {
        r.cSubject = "Фиш за период";
        const data::Cursor reg = firmCursor(m_z, "zDodGod");
        if (reg.empty())
            return; // the dispatcher says there is no data

        std::vector<std::string> months;
        if (m_z.oOb)
            for (const std::string& m : m_z.oOb->Mesec)
                months.push_back(std::string(text::trim(m)));
        PeriodDialog dlg(m_z.firmFolder, 3, registerYears(reg), months, m_z.prompter(), m_parent);
        dlg.exec();
        if (!dlg.lRet) {
            r.lIzbor = false;
            return;
        }
        const PeriodChoice p = dlg.choice();
        runPeriodPayslip(m_z, r, RegisterChoice{}, p.detailed, p.fromYear, p.fromMonth, p.toYear, p.toMonth);
    });
}

} // namespace kb::reports::ui

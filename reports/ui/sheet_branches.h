#pragma once

// The payroll and insurance sheets of the reports page (kinds 6, 7, 8, 18)
// and the monthly recapitulations (13, 15, 16): their dialogs and branches.

#include <QDialog>

#include "reports/sheets.h"

class QCheckBox;
class QPushButton;

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {
class Dispatcher;
}

namespace kb::reports::ui {

// repo_veddoo: the insurance sheets' options from 2005; "Край" closes it.
class RepoVedDooDialog final : public QDialog {
    Q_OBJECT
public:
    RepoVedDooDialog(bool health, QWidget* parent = nullptr);
    InsuranceOptions options() const;
    QCheckBox *Check1, *Check2;
    QPushButton* btnOk;
};

void addSheetBranches(frame::ZFormc& z, Dispatcher& dispatcher, QWidget* parent);

} // namespace kb::reports::ui

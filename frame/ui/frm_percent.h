#pragma once

// FrmPrOsg: the contribution-percentage replacement dialog over
// replacePercentages. The caller places it, shows it modally and reads
// NewIzch.

#include <array>

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

namespace kb::frame {
class ZFormc;
}

namespace kb::frame::ui {

class FrmPercent final : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextID = 40200;

    // The context outlives the dialog.
    explicit FrmPercent(ZFormc& zformc, QWidget* parent = nullptr);

    bool NewIzch = false;
    std::array<QDoubleSpinBox*, 9> oldBoxes{};
    std::array<QDoubleSpinBox*, 9> newBoxes{};
    QCheckBox* allRecords = nullptr;
    QPushButton* btnEnd = nullptr;    // "Край"
    QPushButton* btnCancel = nullptr; // "Отказ"

    // Re-examines the sum of the new percentages (run when a new box is left).
    void checkReady();

private:
    void run();

    ZFormc* m_z; // not owned
};

} // namespace kb::frame::ui

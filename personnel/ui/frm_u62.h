#pragma once

// U62, "Уведомления НАП": the notification of the employment selected in the
// tree (its pending row of UVED62), the bearer who hands the agency file
// over, and the firm's pending notifications with the agency file. The core
// (personnel/uved62.h) checks and stores; the dialog shows and hands over.

#include <QDialog>
#include <functional>
#include <optional>

#include "personnel/uved62.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kb::personnel::ui {

class frmU62 final : public QDialog {
    Q_OBJECT
public:
    // The preview of a printout (the dialog hides meanwhile); without it the
    // print buttons show nothing. The context outlives the dialog.
    using Preview = std::function<void(const Print62&)>;
    frmU62(frame::ZFormc& z, Preview preview, QWidget* parent = nullptr);

    Uved62& core() { return m_u; }
    // Shows the dialog modal until it is closed. Unlike exec(), hiding it
    // for a preview does not end it.
    int runModal();

    QLabel* lblEgn = nullptr;
    QLabel* lblName = nullptr;
    QComboBox* cmbKKor = nullptr;
    QComboBox* cmbTDoc = nullptr;
    QComboBox* cmbODog = nullptr;
    QLineEdit* txtSrok = nullptr;
    QLineEdit* txtDpSp = nullptr;
    QLabel* lblOPrek = nullptr;
    QComboBox* cmbOPrek = nullptr; // the basis of a termination
    QCheckBox* chkChDlg = nullptr;
    QLabel* lblCode = nullptr;
    QComboBox* cmbCode = nullptr;
    QLineEdit* txtZap = nullptr;
    // The bearer.
    QComboBox* cmbBEgn = nullptr;
    QLineEdit* txtBIme = nullptr;
    QLineEdit* txtBPrz = nullptr;
    QLineEdit* txtBFam = nullptr;
    QLineEdit* txtBLkN = nullptr;
    QLineEdit* txtBLkD = nullptr;
    QCheckBox* chkBPDt = nullptr;
    // The notification's buttons.
    QPushButton* btnSave = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnEnd = nullptr;
    QPushButton* btnPersonList = nullptr;
    // The firm's pending notifications.
    QPushButton* btnBearerSave = nullptr;
    QPushButton* btnPendingList = nullptr;
    QPushButton* btnFiles = nullptr;
    QPushButton* btnHelp = nullptr;

private:
    void build();
    void load();
    void edited();
    void typeChosen();
    void showCodeList();
    void showTerminationBasis();
    void pendingButtons();
    bool dateLeft(QLineEdit* box, Date& value);
    Notice62 notice() const;
    // The bearer as the boxes show them; nothing when the card's date is refused.
    std::optional<Bearer62> bearer();
    void bearerChosen(int index);
    void save();
    void remove();
    void print(const std::optional<Print62>& p);
    void writeFiles();
    template <class F>
    void run(F&& f);

    frame::ZFormc& m_z;
    Preview m_preview;
    Uved62 m_u;
    Opening62 m_open;
    std::vector<Bearer62> m_persons;
    Date m_srok, m_dpsp;
    Date m_bearerDate; // the bearer's card date last shown or taken
    bool m_loading = false;
    bool m_hasPending = false;
};

} // namespace kb::personnel::ui

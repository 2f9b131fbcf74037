#pragma once

// frmDsk "Предаване на данни за Банка ДСК": the settings of OPIS_DSK.MEM in
// boxes, the folder chooser, and "Направи дискета", enabled while the
// employer's account is valid, which writes the bank's file.

#include <QDialog>

#include "payments/dsk.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kb::frame {
class FolderChooser;
class ZFormc;
}

namespace kb::payments::ui {

class FrmDsk final : public QDialog {
public:
    FrmDsk(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);

    DskSettings settings() const;
    // "Направи дискета": the run; the dialog closes unless the file could not be made.
    void makeFile();
    // The account box left: the button follows Iban_97 (with its messages).
    void accountLeft();
    void chooseFolder();

    QLineEdit* accountBox() const { return m_skaPl; }
    QLineEdit* nameBox() const { return m_inf; }
    QLineEdit* folderBox() const { return m_path; }
    QPushButton* makeButton() const { return m_make; }
    QPushButton* folderButton() const { return m_folder; }
    const DskRun& lastRun() const { return m_run; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frame::ZFormc& m_z;
    frame::FolderChooser& m_chooser;
    QSpinBox* m_vidMPl;
    QLineEdit* m_ctg;
    QLineEdit* m_skaPl;
    QLineEdit* m_inf;
    QLineEdit* m_path;
    QPushButton* m_folder;
    QPushButton* m_make;
    QPushButton* m_cancel;
    DskRun m_run;
};

} // namespace kb::payments::ui

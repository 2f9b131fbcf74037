#pragma once

// "Край" (CmdOk, disabled until something changes) and "Отказ" (CmdCancel,
// the dialog's reject) of the small editing dialogs; the caller connects
// "Край" to its confirm and lays both out.

#include <QDialog>
#include <QPushButton>

namespace kb::calendar::ui {

struct ConfirmButtons {
    QPushButton* ok = nullptr;     // owned by the dialog
    QPushButton* cancel = nullptr; // owned by the dialog
};

inline ConfirmButtons confirmButtons(QDialog& dialog)
{
    ConfirmButtons b{new QPushButton(QString::fromUtf8("Край"), &dialog),
                     new QPushButton(QString::fromUtf8("Отказ"), &dialog)};
    b.ok->setObjectName("CmdOk");
    b.cancel->setObjectName("CmdCancel");
    for (QPushButton* p : {b.ok, b.cancel})
        p->setAutoDefault(false);
    b.ok->setEnabled(false);
    QObject::connect(b.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return b;
}

} // namespace kb::calendar::ui

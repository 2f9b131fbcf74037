#pragma once

// The bank dialogs of "Превод Банка", each the shared form with its own
// boxes, rules and run, made by the dialog's class name.

#include <memory>
#include <string_view>

#include "payments/ui/bank_form.h"

namespace kb::payments::ui {

std::unique_ptr<BankForm> makeFrmDsk(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);
std::unique_ptr<BankForm> makeFrmFIBank(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);
std::unique_ptr<BankForm> makeFrmObank(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);
std::unique_ptr<BankForm> makeFrmObb(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);
std::unique_ptr<BankForm> makeFrmING(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);
std::unique_ptr<BankForm> makeFrmBioHim(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);
std::unique_ptr<BankForm> makeFrmCkb(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);

// The Bulbank or Raiffeisen dialog by its settings file (Opis_BB.MEM, Opis_RF.MEM).
std::unique_ptr<BankForm> makeFrmBBank(frame::ZFormc& z, frame::FolderChooser& chooser, std::string_view settingsFile,
                                       QWidget* parent = nullptr);

// The Postal Bank or Allianz dialog by its settings file (OPIS_PB.MEM, Opis_AB.MEM).
std::unique_ptr<BankForm> makeFrmPB(frame::ZFormc& z, frame::FolderChooser& chooser, std::string_view settingsFile,
                                    QWidget* parent = nullptr);

std::unique_ptr<BankForm> makeFrmPir(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);

std::unique_ptr<BankForm> makeFrmBCiti(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);

// The dialog of a class name ("frmDsk") and the settings file the bank list
// names for it; nothing for a bank not built.
std::unique_ptr<BankForm> makeBankDialog(std::string_view dialogClass, frame::ZFormc& z, frame::FolderChooser& chooser,
                                         QWidget* parent = nullptr, std::string_view settingsFile = {});

} // namespace kb::payments::ui

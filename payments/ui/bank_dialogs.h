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

// The dialog of a class name ("frmDsk"); nothing for a bank not built.
std::unique_ptr<BankForm> makeBankDialog(std::string_view dialogClass, frame::ZFormc& z, frame::FolderChooser& chooser,
                                         QWidget* parent = nullptr);

} // namespace kb::payments::ui

#pragma once

// The dialogs and writers of other subsystems that report kinds of the
// reports page call: the statement-declaration's dialog (kind 31), the
// guaranteed-receivables declaration's dialog (33), the Declaration 6 editor
// with its file writer (35), the annual statistics (34) and the
// civil-contract income certificate (32). Each subsystem registers its own
// (once, from the shell's start-up); a kind whose service nobody registered
// says that it is not part of this build and changes nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/record.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

// frmGvrs: the declarant and the firm's data of kind 33; nothing when cancelled.
struct GvrsInputs {
    Date date;                 // "Дата:"
    std::string name, address, egn, idCard, issuer; // the authorised person
    Date issued;
    std::string phone;         // "Телефон фирмата:"
    std::string item;          // "Качества по чл.7 т.:"
    Date from;                 // "Считано от:"
    std::string variant;       // "Вид документ:" for the word processor
};
// `variants`: the document variants offered for the word processor, empty otherwise.
using GvrsDialog =
    std::function<std::optional<GvrsInputs>(frame::ZFormc&, const std::vector<std::string>& variants)>;

// frmDekl: the defaults of kind 31 in, the confirmed values out.
struct DeklInputs {
    std::string number;          // "Изходящ номер:"
    Date numberDate;
    std::string town, position, nkid, nkp;
    Date leaving;                // "Напускане:"
    std::string article, paragraph, item, law;
    Date from, to;               // "Период обезщет.: от", "до"
    std::string preparer, workingTime, statutoryTime, phone, variant;
    std::vector<std::string> variants; // offered for the word processor (defaults in), empty otherwise
};
using DeklDialog = std::function<std::optional<DeklInputs>(frame::ZFormc&, const DeklInputs& defaults)>;

// frmDek6, Make_D6 and the printout, as the declarations run them: without
// Zap_Dek6 their own message, else the editor, the file of the chosen row
// and its print; true when the file was written (and printed).
using Dek6Run = std::function<bool(frame::ZFormc&)>;

// Ex_Nsi_Izb with the chosen unit's key; Ex_GodOblGr with the payments and
// the period's end date.
using NsiStatistics = std::function<void(frame::ZFormc&, const std::string& unitKey)>;
using CivilIncomeWorkbook = std::function<void(frame::ZFormc&, const data::Cursor& payments, const Date& end)>;

struct ReportServices {
    GvrsDialog frmGvrs;
    DeklDialog frmDekl;
    Dek6Run frmDek6;
    NsiStatistics Ex_Nsi_Izb;
    CivilIncomeWorkbook Ex_GodOblGr;
};

// The services of the whole run; a field left empty is not built.
ReportServices& reportServices();

} // namespace kb::reports

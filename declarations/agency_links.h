#pragma once

// The firm-data page's links to the agencies' programs: the check box that
// ties the firm to the institute's declaration program of the year (its
// folder RO<year>\ copied from the template firm Empty\ and its EMPLOYER and
// EMPLOYEN tables filled), the check box of the revenue agency's
// notification program (WTD<year>\ or the older TD<year>\, with the carry-over
// of a 2003 installation into initexe.ini and TmpData.dat), and the starts of
// the programs by the two "НОИ" buttons through AgencyPrograms. Only data
// files are copied: no ".EXE" of a template goes anywhere, and nothing of a
// firm or template folder is run.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "declarations/agency_programs.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::declarations {

inline constexpr std::string_view MsgCopyFailed =
    "Неуспешен опит за копиране на програмата. Отстранете проблема и опитайте пак.";

// Copies the plain files of `from` into `to` (made when missing), leaving
// out every file with ".EXE" in its name; false when a copy failed.
bool copyProgramFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// "Данни за" clicked into `ticked`: the box's state afterwards. Sets NoiDir
// (and Id_Rab "-1" after a fresh copy) in oOb; the caller runs the page's
// change test.
bool linkNoiData(frame::ZFormc& z, bool ticked);

// "Уведомления за" clicked: the box's state afterwards; sets TdDir.
// `moment` dates the carried-over records ("yyyy.mm.dd.hh.mm.ss").
bool linkNotices(frame::ZFormc& z, bool ticked, const std::string& moment);

// Writes initexe.ini and TmpData.dat of the later notification program in
// `target` from an installation of the older program of 2003 in `td2003`;
// `town` is the firm configuration's town (c_grad).
void writeNoticeCarryOver(const std::filesystem::path& td2003, const std::filesystem::path& target,
                          std::string_view town, const std::string& moment);

// The second "НОИ" button: the notification program in TdDir.
void startNotices(frame::ZFormc& z, const AgencyPrograms& programs);

// The first "НОИ" button's click: from 2009 the institute's desktop program
// (with NoiPath) or `benefitDialog`; before, the declaration program of
// StartRo. `startRo` is the declaration-program folder (NoiDir while no
// past year runs).
void startNoi(frame::ZFormc& z, const AgencyPrograms& programs, const std::function<void()>& benefitDialog);

// The right click: the years of the firm's other RO<year>\ folders, sorted.
std::vector<std::string> pastNoiYears(const std::filesystem::path& firm, std::string_view noiDir);
// "Грешка в ДОС" is offered for the year: the template's RO<year>\ holds
// U_CMD1.BAT and the firm's RO<year>\ no U_CMD.BAT.
bool dosErrorOffered(const frame::ZFormc& z, const std::string& year);
// After "Край" of the year choice: the template's U_CMD1.BAT copied as the
// firm's U_CMD.BAT when asked (always from 2009), then the year's program
// started in its folder and waited for.
void startPastNoi(frame::ZFormc& z, const AgencyPrograms& programs, const std::string& year, bool dosError);

// The revenue agency's page of the economic activities, which the label
// "Ик.д-ст:" opens: the site is NapSite of AgencyPrograms.MEM in the program
// folder, DefaultNapSite when that is not set.
inline constexpr const char* DefaultNapSite = "https://www.nap.bg";
std::string activityPageUrl(const std::filesystem::path& programFolder);
// Opens the page with the desktop's handler while the program is online;
// offline, or when the handler fails, says where the page is.
void openActivityPage(frame::ZFormc& z, const std::filesystem::path& programFolder, bool online);

} // namespace kb::declarations

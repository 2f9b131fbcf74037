#pragma once

// The Word appendices of a benefit document: the ten boxes of the form that
// choose them, the template of each, the bank texts the templates read, the
// 2016 mode's check of the declared account, and the making of the
// documents through the word engine.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date.h"

namespace kb::frame {
class Prompter;
}

namespace kb::benefits {

class FrmBol;

struct AppendixBox {
    const char* control; // Check3 .. Check12
    const char* caption;
    const char* tooltip; // empty: none
    const char* section; // the placeholder section
};
inline constexpr int AppendixCount = 10;
const std::array<AppendixBox, AppendixCount>& appendixBoxes();

// Row 8's caption for section I under the 2011 rules.
inline constexpr std::string_view CaptionRow8Section1 = "Приложение № 15 към чл.3 ал.1";

// What chooses a template: the section, the rule periods and the sheet's
// year (0: the year box is empty).
struct AppendixRules {
    int section = 0;
    bool rules2011 = false;
    bool e15 = false;
    int sheetYear = 0;
};
// The template prefix of row `row` (1 to 10).
std::string appendixTemplate(int row, const AppendixRules& r);

inline constexpr std::string_view Pril1Template = "PRIL1_";
inline constexpr std::string_view Pril1Section = "PRIL1";

// The bank texts of the templates.
struct BankTexts {
    std::string cDek_Banka, cDek_Bic, cDek_Iban, cDek_Klon;
};
inline constexpr std::string_view DottedTown = "гр. ................................";
// `bankName`, `bic` of the chosen bank (empty: none); `templates` the
// template folder holding Bank_Kod; `firmTown` FirmGr.
BankTexts bankTexts(std::string_view bankName, std::string_view bic, std::string_view iban,
                    const std::filesystem::path& templates, std::string_view firmTown);

inline constexpr std::string_view SkaEmpty = "- не е въведена бакова сметка\r\n";
inline constexpr std::string_view SkaWrong = "- грешена бакова сметка\r\n";
inline constexpr std::string_view SkaNoBank = "- липсва банка за въведената бакова сметка\r\n";
// Empty when the IBAN can be used, else one line per fault; the IBAN check
// shows its own message on `prompter` (none: quiet).
std::string CheckSka(std::string_view iban, const std::filesystem::path& templates, frame::Prompter* prompter);

// Word button on and the ten boxes usable.
bool ImaWord(const std::array<bool, AppendixCount>& ticked, bool wordAvailable);

inline constexpr std::string_view TitleMade = "ВНИМАНИЕ!";
inline constexpr std::string_view MsgEdit =
    "За редактиране и разпечатване трбва да отворите съответния файл от съответната папка и да извършите "
    "необходимото!";
inline constexpr std::string_view MsgReminder15 =
    "ВНИМАНИЕ!При повече от едно приложение 15 към един болничен лист коригирайте общия брой приложения, при "
    "условие, че не са въведени всички приложения!";
inline constexpr std::string_view TitleReminder15 = "ВНИМАНИЕ!!!";
inline constexpr std::string_view MsgReminderOld =
    "Не забравяйте да въведете входящ номер и дата на болничния лист, да прегледате внимателно и останалите "
    "реквизити и при необходимост да ги промените!";
inline constexpr std::string_view TitleReminderOld = "ВНИМАНИЕ";
// "Файлът  бе създаден в папка с име - <path>."
std::string madeMessage(std::string_view shownPath);

// The Word button: the documents of the ticked boxes (the 2016 mode: the
// one PRIL1_ document). The paths of the documents made, in order; the 2016
// mode's document is opened by the desktop.
std::vector<std::filesystem::path> makeAppendices(FrmBol& form, const std::array<bool, AppendixCount>& ticked,
                                                  const Date& today);

} // namespace kb::benefits

#pragma once

// The firm-data page's data: the boxes bound to the parameter object, the
// change check against the stored configuration row, the validation of the
// input masks, the save into zCnfg and the cancel. The page shows and edits
// a FirmForm; nothing here knows a widget.

#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "frame/users.h"

namespace kb::frame {

class ZFormc;
class ZPbl;

inline constexpr std::string_view MsgNoRightsFirm = "Нямате права да променяте въведаната информация!";
inline constexpr std::string_view MsgBadActivity =
    "Грешен пореден номер за Икономическа дейност или все още няма информация за размера на праговете! Няма да "
    "имате коректни прагове с този номер! Коригирайте номера и опитайте пак.";
inline constexpr std::string_view MsgNoiActivityDiffers =
    "Различнен код за икономичеса дейност с въведения в програмата на НОИ. Ще променя праговете и икономическата "
    "дейност спрямо програмата на НОИ!";
inline constexpr std::string_view MsgActivityErased =
    "Изтрит код за икономическа дейност на работодателя. Ще нулирам праговете на категориите!";
inline constexpr std::string_view MsgFirmChanged = "Направили сте промени в общите данни!";
inline constexpr std::string_view MsgFirmChangedHow = "Ако наистина се отказвате от промените натиснете бутон Отказ.";

// The mask shown in the e-mail box in place of a held password.
inline constexpr std::string_view PasswordMask = "********";

// The values of the page's boxes, as the user typed them.
struct FirmForm {
    std::string FirmAdr, Bulstat, DanNom, DanSl, DanTDD;
    std::string VidBos, Boss, VidCh, Schety;
    double MinZapl = 0, PrKlas = 0;
    int DefOtp = 0;
    double ZoMin = 0, ZoMax = 0, GlDete = 0;
    std::string Id_Rab, DanSka;
    double NostChas = 0;
    std::string FirmGr, TpNoi;
    double PrTzPb = 0;
    std::string PostKod, Telefon;
    std::string eMailBox; // address, or address ':' password, or address ':' PasswordMask
    double PlosDan = 0, PlosDanG = 0; // fractions (.999)
    std::string NoiDir, TdDir;        // set by the agency-program check boxes
};

// The e-mail box's text for an address and whether a password is held.
std::string mailBoxText(std::string_view address, bool passwordHeld);

// What the e-mail box asks for the password.
struct MailBox {
    std::string address;
    enum class Password { Keep, Remove, Set } password = Password::Remove;
    std::string newPassword; // for Set
};
MailBox parseMailBox(std::string_view box);

// The page's boxes as the parameter object holds them.
FirmForm formFromParams(const ZPbl& oOb);
// The boxes as the load would derive them from the stored row `crCnfg`
// (the cancel): the directorate from 2010 with the tax office behind it, the
// address with the held password's mask.
FirmForm formFromStored(const data::Record& cnfg, int year, bool passwordHeld);

// The change check: true when a box differs from the stored row (texts
// trimmed, numbers by value).
bool formChanged(const FirmForm& form, const data::Record& cnfg, int year, bool passwordHeld);

// The first fault of the boxes against their input masks (a message in
// Bulgarian naming the box), empty when every box is acceptable. `iban`:
// the tax account box must then be empty or a valid IBAN.
std::string validateForm(const FirmForm& form, bool iban);

// What the save did.
enum class SaveResult {
    Saved,
    NoRights, // the rights message was shown, nothing written
    Refused,  // a box failed its mask: the message was shown, nothing written
};

// The firm-data save: rights, the staff-category thresholds, the zCnfg row
// (c_Prik cleared), the password in the credential store, the work-accident
// percent into the contribution profile, the reload of oOb and the removal
// of FStart.mem. Messages through the context's Prompter. The person cursor
// and the pay sheet are the page's to refresh afterwards (see
// needsCursorRebuild). Throws kb::dbf::DbfError when zCnfg cannot be
// written; the stored row is then unchanged.
SaveResult saveFirmData(ZFormc& zformc, const FirmForm& form);

// True when the save is to rebuild the person cursor: the stored c_NoiDir
// is not empty.
bool needsCursorRebuild(const ZFormc& zformc);

// Puts the boxes into the parameter object (as the bound boxes do while the
// user types); the e-mail box sets eMail and eMail_Pass only.
void applyForm(ZPbl& oOb, const FirmForm& form);

} // namespace kb::frame

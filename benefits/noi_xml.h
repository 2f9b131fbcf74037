#pragma once

// The firm's folder for the institute's desktop program (..\NOI\c_<BULSTAT>)
// and its three files: the Company file c_<BULSTAT>.xml, Insured.xml and
// Representatives.xml; with the text and date routines the sick-leave XML
// shares with them. Every file is UTF-8, one line, written under a
// temporary name and renamed when whole.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "personnel/person_form.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::benefits {

// A folder or file of the desktop program's folder that could not be made;
// what() is the message, naming it.
class NoiFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text trimmed, with the Windows-1251 signs 0x80-0xBF replaced by plain
// letters or signs ("№" by "N", « » by "<" ">", the dashes by "-").
std::string KorUtp8(std::string_view text);

// Appends the date to `parent` as three elements holding the day, month and
// year without leading zeros; an empty date as three empty elements.
void NoiXmlDate(pugi::xml_node parent, Date date, const char* day = "Day", const char* month = "Month",
                const char* year = "Year");

// The list position of a 'не' / 'да' / 'непопълнено' list as "0", "1", "9".
std::string Insur019(int n);

// A Bulgarian mobile number by its length: 13 characters after "+359", 12
// after "359", else exactly 10 (blanks inside count).
bool IsMobileBG(std::string_view phone);

// An address with every "№" as "No.", trimmed; an e-mail field's address
// (the text before a colon, trimmed).
std::string noiAddress(std::string_view address);
std::string noiMail(std::string_view mailField);

// An element with text, and the document's bytes: declaration, one line.
pugi::xml_node noiText(pugi::xml_node parent, const char* name, std::string_view value);
std::string noiBytes(const pugi::xml_document& doc);
// The root of one of the folder's files, with the xsi and xsd namespaces.
pugi::xml_node noiRoot(pugi::xml_document& doc, const char* name);
// Writes the bytes whole; NoiFileError naming the file when it cannot.
void noiWrite(const std::filesystem::path& file, const std::string& bytes);

// The firm's values the folder's files take (from oOb, trimmed).
struct NoiFirm {
    std::string Bulstat, FirmGr, PostKod, FirmAdr, Telefon, eMail, FirmNm;
};

// The choices of the dialog NoiXmlCfg.
struct NoiCfgRequest {
    std::vector<std::string> offices; // district names of the template list, in code order
    int office = 0;                   // the position chosen at the start (1-based; 0 none)
    std::string folder;               // the full path of the folder to be made
};
struct NoiCfgChoice {
    bool delegated = false; // "Упълномощено лице"
    int office = 0;         // 1-based; 0 none chosen
};
using NoiCfgAsk = std::function<NoiCfgChoice(const NoiCfgRequest&)>;

// The relative path of the folder (..\NOI\c_<BULSTAT>) and its absolute place.
std::string noiFolderName(std::string_view bulstat);
std::filesystem::path noiFolder(const frame::ZFormc& z, std::string_view relative);
// True for a Bulstat of 9, 10 or 13 digits, the only ones that name a folder.
bool validNoiBulstat(std::string_view bulstat);

// The firm's folder: returned at once when it exists; else made, after the
// dialog, with Export, OnlineExport, the Company file, Insured.xml and, when
// POPP.MEM exists, Representatives.xml. NoiFileError (nothing stored) for a
// Bulstat that names no folder or a folder or Company file that fails.
std::string NoiPath(frame::ZFormc& z, const NoiFirm& firm, const NoiCfgAsk& ask);

// The Company file's bytes (office code and name as chosen).
std::string companyXml(const NoiFirm& firm, bool delegated, int office, std::string_view officeName);
// Representatives.xml from POPP.MEM's representative.
std::string representativesXml(const std::filesystem::path& poppMem, std::string_view town);

// Insured.xml of the firm's persons insured for sickness and maternity; false
// when the file could not be written.
bool MakeInsured(const frame::ZFormc& z, const std::filesystem::path& folder);

// The person page's, the employment deletion's and the month closing's
// rewrite of Insured.xml while the firm is linked to the desktop program.
class NoiInsured final : public personnel::InsuredUpdater {
public:
    explicit NoiInsured(frame::ZFormc& z) : m_z(&z) {}
    bool UpdateInsured() override;

private:
    frame::ZFormc* m_z; // not owned
};

inline constexpr std::string_view MsgNoiBulstat =
    "Булстат на фирмата трябва да е от 9, 10 или 13 цифри! Папката за програмата на НОИ не е създадена.";

} // namespace kb::benefits

#pragma once

// The child tax relief declaration as a word-processor document: the
// template dekl-detsa_ (art. 22в) or dekl-detsa22g_ (art. 22г) of the
// template folder's WordDoc, filled cell by cell into
// ZapWord\<personal number>\ of the firm and opened by the desktop.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "annual/child_relief.h"
#include "platform/date.h"

namespace kb::docx {
class Document;
}
namespace kb::data {
class Cursor;
}
namespace kb::frame {
class Prompter;
class Shell;
} // namespace kb::frame

namespace kb::annual {

// The identifier kinds, by the position stored in EgnTypD and DREgnTyp.
inline constexpr const char* IdentifierKinds[4] = {"EГН", "ЛН", "ЛНЧ", "СлНом"};
// The name of a stored position; positions outside 1..4 count as the first.
std::string identifierKind(int position);

// The firm's data the employer's table shows (FirmNm, Bulstat, Schety, VidCh).
struct DeclarationFirm {
    std::string name, bulstat, accountant, title;
};

// What the dialog holds besides the stored list.
struct DeclarationForm {
    int year = 0;            // the tax year
    Declaration declaration; // the article, Part I and Part III as saved
    int extraRows = 0;       // Text18: the list of additional rows
    Date date;               // Text9: the declaration's date
    OtherParent declaring;   // Text10 to Text13 and Combo4
    int declaringRole = 1;   // the position of VidDR in Combo3 (01, 02, 04)
};

struct Declarant {
    std::string egn;
    StaffMember person;
};

// The declarant of the document: the certificate's person, its names and
// foreigner flag from the staff, else from the certificate's first row (a
// person the staff no longer lists).
Declarant certificateDeclarant(const std::filesystem::path& firmFolder, const data::Cursor& wzFish,
                               const CertificatePerson& person);

// Fills an opened template: the employer, the declarant, one block of
// table 5 per child of `children` (in their order), the attached documents,
// the dates, the other parent's declaration and every "~CYEAR~". Throws
// docx::DocxError for a template whose tables lack a cell written to.
void fillDeclaration(docx::Document& doc, const DeclarationFirm& firm, const Declarant& declarant,
                     const DeclarationForm& form, const std::vector<ListedChild>& children);

// The file stem of the article: "dekl-detsa_" or "dekl-detsa22g_".
std::string declarationStem(bool cl22g);

// Makes the document of `today` and opens it; what was made, or nothing when
// the user kept an existing one or a message said why none was made (a
// declarant whose number is not 10 digits, a missing or unusable template,
// a file that could not be written).
std::optional<std::filesystem::path> makeDeclarationDocument(
    const std::filesystem::path& firmFolder, const std::filesystem::path& templateFolder, frame::Prompter& prompter,
    frame::Shell& shell, const Date& today, const DeclarationFirm& firm, const Declarant& declarant,
    const DeclarationForm& form, const std::vector<ListedChild>& children);

} // namespace kb::annual

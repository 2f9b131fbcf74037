#pragma once

// The child tax relief declarations of one declarant and tax year over the
// firm's free tables Deca_18 (the children, a child belonging to the
// declarant who saved it last), Dekl_22 (one declaration per declarant,
// year and article) and DRoditel (the other parents). The declarant is the
// certificate's person: its unit and personal number key every table.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "annual/slbel_inputs.h"
#include "platform/date.h"

namespace kb::data {
class Record;
}

namespace kb::annual {

struct OtherParent {
    std::string egn;
    int kind = 1; // 1 "EГН", 2 "ЛН", 3 "ЛНЧ", 4 "СлНом"
    std::string ime, prez, fam;
};

struct Child {
    std::string egnD;
    int egnTypD = 1;
    std::string imeD, prezD, famD;
    Date rd;
    bool mld = true, priRod = true;
    std::string egn2; // the other parent, empty: none
    std::string typR, drVid;
    bool telk = false;
};

struct Declaration {
    bool cl22g = false;
    bool zaRab = true, mlr = true;
    std::string egnDR, vidDR;
    int brTelk = 0, brDekDR = 1, brOfDc = 0, deca4R = 0;
    Date dkDt;
    int year = 0; // DGod: the year it was made for
};

// A row of the list: a child with its other parent.
struct ListedChild {
    Child child;
    std::optional<OtherParent> parent; // from DRoditel by Egn2
};

// A person of the firm's staff (zKadri) by personal number.
struct StaffMember {
    std::string ime, prez, fam;
    bool foreigner = false; // zkLnch
};
std::optional<StaffMember> staffMember(const std::filesystem::path& firmFolder, std::string_view egn);

// The birth date of a child's personal number (the empty date when it
// gives none), and whether the child is of age in tax year `year`.
Date childBirthDate(std::string_view egn);
bool ofAge(const Date& birth, int year);

class ChildRelief {
public:
    ChildRelief(std::filesystem::path firmFolder, CertificatePerson declarant, int year);

    // Builds the list for article `cl22g` (22г: the disabled children only).
    // `opening`: a declaration of the year without children left is deleted,
    // and the children are joined with the most recent declaration of the
    // article of another year.
    void load(bool cl22g, bool opening);

    const std::vector<ListedChild>& children() const { return m_children; }
    // The declaration joined to the list (of the year, or at opening the
    // most recent of another year); nothing when there is none.
    const std::optional<Declaration>& declaration() const { return m_declaration; }
    // A declaration of the year and article exists ("Изтриване" enabled).
    bool declared() const { return m_declared; }

    // A child of any declarant by its identifier.
    std::optional<Child> findChild(std::string_view egnD) const;
    std::optional<OtherParent> findParent(std::string_view egn) const;
    // A person of the firm's staff.
    std::optional<StaffMember> findStaff(std::string_view egn) const { return staffMember(m_folder, egn); }

    // Update or insert, keyed by the identifier; the child moves to this
    // declarant. `parent` written to DRoditel when given.
    void saveChild(const Child& c, const std::optional<OtherParent>& parent);
    void deleteChild(std::string_view egnD);
    // The declaration of the year and article (Deca4R the list's count), its
    // declaring other parent, and SLBEL07.MEM erased.
    void saveDeclaration(const Declaration& d, const OtherParent& declaring);
    void deleteDeclaration(bool cl22g);

private:
    // The Dekl_22 row of this declarant, year and article.
    bool isDeclaration(const data::Record& r, bool cl22g) const;

    std::filesystem::path m_folder;
    CertificatePerson m_person;
    int m_year;
    std::vector<ListedChild> m_children;
    std::optional<Declaration> m_declaration;
    bool m_declared = false;
};

} // namespace kb::annual

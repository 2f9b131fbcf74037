#pragma once

// The register of the benefit documents prepared for the insurance
// institute: one row of DOC_NOI per document, the employer's appendix 15 of a
// sick leave in DOC_P15 (one row per person, sheet number and insured kind)
// and its month pieces in DOC_P15D. A document is pending while DataMark is
// empty; only pending documents are looked up, corrected and deleted.
//
// The tables are free tables of the firm folder (data/defs_free.cpp); the
// start-up creates them. Every call opens the tables it needs shared and
// closes them again, so another user's writes are seen at once.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date.h"

namespace kb::dbf {
class Io;
}

namespace kb::benefits {

inline constexpr std::string_view DocTable = "DOC_NOI";
inline constexpr std::string_view P15Table = "DOC_P15";
inline constexpr std::string_view P15DTable = "DOC_P15D";

// The sections in the order of the form's list; VDoc is the position, 1 to 6.
inline constexpr std::array<std::string_view, 6> SectionCaptions{
    "Опис болнични - I",
    "Парично обезщетение при бременност и раждане - II",
    "Парично обезщетение за отглеждане на малко дете - III",
    "Декларация за промяна на обстоятелствата - IV",
    "Парично обезщетение за раждане на дете до 15 к.д. - V",
    "Парично обезщетение след навършване на 6 м. да 410 к.д. - VI",
};

// One row of the attached-document table KodDoc: the code stored in KdDoc,
// the short name of the list of possible documents, the sections that offer
// it ("1,2,3,"), a column nothing reads, and the long name of the questions.
struct KodDocRow {
    std::string code, shortName, sections, unused, longName;
};
// The 20 rows; with `appendix15` (the 2011 rules and section I) code "18"
// takes the appendix-15 names.
std::vector<KodDocRow> kodDocTable(bool appendix15);

// The institute's reason code of an absence kind's own code; empty for none.
std::string_view reasonCode(std::string_view oKod);

// The sick-leave number: series letter, year (4 digits), number (7 digits,
// zero-padded). A number beyond 7 digits keeps its digits (the save refuses
// it by its year and number checks first).
std::string composeBolNo(std::string_view series, int year, long number);

struct Document {
    std::uint32_t recno = 0;
    Date DataMark;
    std::string God, Mes, EGN, VDoc, DDoc, BolNo;
    Date BolOt, BolDo;
    int BrDoc = 0;
    std::string KdDoc;
    int DSka = 0;
    std::string BBic, BSka, OKod;
    Date Dat_Izd;
    std::string Vhod_Nom;
    Date Dat_Predst;
    int Br15 = 0;
};

struct Appendix15 {
    std::uint32_t recno = 0;
    std::string Egn, BolNo, Vid_Osg;
    int PNom = 1;
    int Osg_Risk = 2;
    int Ima_6 = 2;
    Date Data_6;
    int Ima_12 = 3;
    Date Data_12, Dat_Nap, Dat_Prek, Dat_Tust;
    std::string Zap_Tust;
    Date Dat_Zap;
    int Den_Chas = 1;
    double Sr_BTV = 0;
};

struct MonthPiece {
    int Mes = 0, God = 0, Ot = 0, Do = 0, BrDn = 0, RabVr = 0;
};

// The writes of one save, undone in reverse order when a later one fails.
class WriteUnit {
public:
    void done(std::function<void()> undo) { m_undo.push_back(std::move(undo)); }
    // Puts back what was written; a failure while putting back is ignored
    // (the first failure is the one reported).
    void rollback() noexcept;

private:
    std::vector<std::function<void()>> m_undo;
};

class BenefitRegister {
public:
    // `io` replaces the files' I/O (tests).
    explicit BenefitRegister(std::filesystem::path firmFolder, std::shared_ptr<dbf::Io> io = {});

    // Every pending document, in record order.
    std::vector<Document> pending() const;
    // Every document of the personal number, marked or not, in record order.
    std::vector<Document> documentsOf(std::string_view egn) const;
    // The pending documents with the keys given; an absent key matches any
    // value, and a blank BolNo matches any number (sections II to VI).
    std::vector<Document> findPending(std::optional<std::string_view> egn, std::string_view vDoc,
                                      std::string_view dDoc, std::optional<std::string_view> bolNo) const;
    // One more than the highest whole-number Vhod_Nom of all rows (marked ones
    // too); 2 for an empty register, which counts as 1.
    long nextIncomingNumber() const;

    // The appendices 15 of a sheet number: of one person (ordered by PNom) or,
    // without a person, of anyone.
    std::vector<Appendix15> appendices(std::optional<std::string_view> egn, std::string_view bolNo) const;

    // Deletions (the deletion flag). Each returns how many rows it removed.
    int removeDocuments(const std::vector<Document>& docs, WriteUnit* unit = nullptr);
    int removeAppendices(std::optional<std::string_view> egn, std::string_view bolNo, WriteUnit* unit = nullptr);
    int removePieces(std::string_view egn, std::string_view bolNo, std::optional<std::string_view> vidOsg,
                     WriteUnit* unit = nullptr);

    // The save's writes; each records its undo in the unit.
    // Updates the pending rows matching the document's keys (a blank BolNo
    // matches any); returns how many.
    int updateDocument(const Document& d, WriteUnit& unit);
    void insertDocument(const Document& d, WriteUnit& unit);
    // Updates the rows of Egn, BolNo and Vid_Osg (PNom kept); returns how many.
    int updateAppendix(const Appendix15& a, WriteUnit& unit);
    void insertAppendix(const Appendix15& a, WriteUnit& unit);
    void insertPiece(std::string_view egn, std::string_view bolNo, std::string_view vidOsg, const MonthPiece& p,
                     WriteUnit& unit);
    std::vector<MonthPiece> pieces(std::string_view egn, std::string_view bolNo, std::string_view vidOsg) const;

    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::shared_ptr<dbf::Io> m_io;
};

} // namespace kb::benefits

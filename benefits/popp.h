#pragma once

// The two comma-separated records of the benefit text files for the
// insurance institute: the header POPP (the firm, its representative, the
// bearer and the counts per kind) and one detail POPO per pending document,
// under the appendix-15 rules with its appendix block. Lines are built in
// UTF-8 and end with CR LF; the files are written in Windows-1251.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "benefits/register.h"
#include "platform/date.h"

namespace kb::benefits {

// The institute's kind code of a section (VDoc 1..6): 0 1 2 3 6 7.
int noiKind(std::string_view vDoc);

struct PoppPerson {
    std::string first, middle, family, capacity, egn;
    int egnKind = 0;  // the representative: 0..3; the bearer: 2 foreigner, else 0
    std::string card;
    Date cardDate;
    std::string office;
};

struct PoppHeader {
    std::string Bulstat;
    PoppPerson representative, bearer;
    bool lEPL = false;
    bool paid = false;       // "Изплатено"
    int month = 0, year = 0; // the current period
    Date accrual, filing;
    std::array<int, 6> documents{}, attached{}; // per kind 1..6
    std::string producerId;
};

// The header line; NoiFileError when a count does not fit its field (over 99
// documents or 999 attached documents of a kind).
std::string poppRecord(const PoppHeader& h);

struct PopoRow {
    Document doc;
    bool foreign = false;
    std::string first, middle, family;       // the person's, from zKadri
    std::optional<Appendix15> appendix;      // the joined DOC_P15 row (section I)
    std::vector<MonthPiece> pieces;          // its DOC_P15D rows in stored order
};

struct PopoContext {
    std::string Bulstat;
    bool e15 = false;
    std::string repFirst, repFamily, repCapacity;
    std::string producerId;
};

std::string popoRecord(const PopoRow& row, const PopoContext& c);

} // namespace kb::benefits

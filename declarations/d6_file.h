#pragma once

// The revenue agency's Declaration 6 text file: one record of 59 fields (a
// head of 6, four blocks of 13, the software producer's identifier) in
// Windows-1251, ended by CR LF and the byte 26, under NAP\ of the firm
// folder. The run writes NAP\NRA62007_<Bulstat>_<yyyymm>_<yyyymmdd>.TXT;
// Make_D6 adds the payment kind, or names a month-13 row by the person. The
// name is cut to 60 characters, the telephone written with its digits only,
// an e-mail address longer than 48 characters left out.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "platform/date.h"

namespace kb::frame {
class Prompter;
}

namespace kb::declarations {

struct D6Head {
    std::string id;     // Bulstat, or the self-insured person's number
    std::string name;   // firm name, or the person's names
    std::string email;
    std::string phone;  // as typed; the file takes its digits
};

struct D6Block {
    int month = 0, year = 0; // month 13 for the yearly row: no date, no kind
    Date date;
    int kkor = 0;
    int kind = 0;
    double Doo = 0, UchF = 0, Unff = 0, Ppf = 0, Zzo = 0, Gvz = 0, Dan38 = 0;
    double total() const { return Doo + UchF + Unff + Ppf + Zzo + Gvz + Dan38; }
};

// A block from a row of the store (Zap_Dek6, Zap_Dek627): its month and
// year, and the fields with `suffix` ("Gr" the civil-contract block).
D6Block d6BlockOf(const data::Record& row, const std::string& suffix = {});

// The record's line without CR LF; an absent block is 13 empty fields.
std::string d6Line(const D6Head& head, const std::array<std::optional<D6Block>, 4>& blocks,
                   std::string_view producerId);

// NRA62007_<Bulstat>_<yyyymm>_<yyyymmdd>.TXT; `kind` > 0 adds the payment
// kind before the day (Make_D6), `personEgn` names a month-13 file.
std::string d6FileName(std::string_view bulstat, int year, int month, const Date& today, int kind = 0,
                       std::string_view personEgn = {});

// A line of the run's printout: its block and its place (1 the month's
// block, 2 civil contracts, 3 an earlier month, 4 the tax of other months).
struct D6PrintLine {
    int ord = 1;
    D6Block block;
};

struct D6File {
    bool written = false;
    std::filesystem::path path;
    std::string name; // without the folder
    std::vector<D6PrintLine> printout; // the run's printout, by place; empty: none
};

// Writes the record into NAP\ of the firm folder under `name` (a temporary
// name first, renamed when whole, replacing a file of the same name). A
// file that cannot be made shows the message under "НЕУСПЕШЕН ОПИТ!".
D6File writeD6File(frame::Prompter& prompter, const std::filesystem::path& firm, const std::string& name,
                   const std::string& line);

} // namespace kb::declarations

#pragma once

// The one error of the table store. Its message is for the user: Bulgarian,
// naming the file and, where it applies, the field and the record. Its kind
// tells the cases a caller handles apart from the rest.

#include <stdexcept>
#include <string>
#include <system_error>

namespace kb::dbf {

class DbfError : public std::runtime_error {
public:
    enum class Kind {
        General,
        HeldByAnother, // another user holds the table or the firm in a way the open conflicts with
        Damaged,       // the table's file holds fewer rows than its header counts: writes wait for a repair
    };

    explicit DbfError(const std::string& what, Kind kind = Kind::General) : std::runtime_error(what), m_kind(kind) {}
    explicit DbfError(const char* what, Kind kind = Kind::General) : std::runtime_error(what), m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// A system error as a short Bulgarian phrase ("файлът липсва", "няма права за
// достъп"), for the end of a message that already names the file.
std::string describeSystemError(const std::error_code& ec);

} // namespace kb::dbf

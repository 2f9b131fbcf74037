#pragma once

// The one error of the table store. Its message is for the user: Bulgarian,
// naming the file and, where it applies, the field and the record.

#include <stdexcept>
#include <string>
#include <system_error>

namespace kb::dbf {

class DbfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A system error as a short Bulgarian phrase ("файлът липсва", "няма права за
// достъп"), for the end of a message that already names the file.
std::string describeSystemError(const std::error_code& ec);

} // namespace kb::dbf

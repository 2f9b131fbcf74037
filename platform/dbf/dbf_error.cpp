/*
 * Turns a system error code into a short Bulgarian phrase chosen by its errno number, with the
 * library's own text for the rest.
 */
#include "platform/dbf/dbf_error.h"

#include <cerrno>

namespace kb::dbf {

std::string describeSystemError(const std::error_code& ec)
{
    // The numbers are errno values only in these two categories; in another one the same number
    // can mean something else.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
        switch (ec.value()) {
        case ENOENT: return "файлът или папката липсва";
        case EACCES:
        case EPERM: return "няма права за достъп";
        case EROFS: return "носителят е само за четене";
        case ENOSPC: return "няма свободно място на диска";
        case EDQUOT: return "надхвърлена е квотата на диска";
        case EEXIST: return "файлът вече съществува";
        case EISDIR: return "това е папка, а не файл";
        case EIO: return "входно-изходна грешка на диска";
        case ENOLCK: return "файловата система не поддържа заключване";
        case EMFILE:
        case ENFILE: return "отворени са твърде много файлове";
        default: break;
        }
    }
    // Reached for other categories and for numbers without a phrase above, so this text may not be
    // Bulgarian.
    return ec.message();
}

} // namespace kb::dbf

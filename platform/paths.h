#pragma once

// Windows-style paths on a case-sensitive file system.
//
// The tables and the system's own texts name files the Windows way
// (`..\Empty\NewData\`, `ARXIVY\TEMP`, `NACHOTP.DBF`, `Firma3\`): backslashes
// or slashes separate, and letter case does not matter. resolve() maps such a
// path onto what exists under a base folder: each component is matched against
// the entries on disk without regard to case (ASCII and Cyrillic), and from the
// first component that does not exist on, the rest is taken as spelled, so a
// file or folder created at the result gets the spelling the text gives.
//
// A path built from outside data (a personal number, a firm name, the value of
// a stored expression) goes through resolveInside(), which refuses anything
// that would leave the base folder.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb::paths {

// A path that cannot be resolved, leaves its folder, or a folder that cannot be
// made. what() is a message in Bulgarian, ready to show to the user.
class PathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Bound {
    Free,   // the system's own texts: `..` may climb above the base
    Inside, // outside data: the result must stay inside the base
};

// The kinds of Windows path a text can be.
enum class PathKind {
    Relative, // `Firma1\`, `..\Empty\`
    Rooted,   // `\DATA\Firma1\` or `/srv/kb/Firma1/`: from the root of the file system
    Drive,    // `C:\KAMBREL\Firma1\` or `C:Firma1`
    Network,  // `\\server\share\Firma1\`
};

PathKind kindOf(std::string_view winPath);

// The components between separators (`\` or `/`); empty ones are dropped.
std::vector<std::string> components(std::string_view winPath);

// `winPath` mapped onto the disk under `base` (made absolute). A rooted path
// starts from `/`. Throws PathError for a drive or network path, which this
// system cannot reach, and, with Bound::Inside, for any path that is not
// relative or whose `..` would climb above `base`, or whose result lies outside
// `base` once symbolic links are followed.
std::filesystem::path resolve(const std::filesystem::path& base, std::string_view winPath,
                              Bound bound = Bound::Free);

inline std::filesystem::path resolveInside(const std::filesystem::path& base, std::string_view winPath)
{
    return resolve(base, winPath, Bound::Inside);
}

// The existing file or folder that `winPath` names under `folder`, matched
// without regard to case (`findFile(firm, "zPerson.dbf")` finds ZPERSON.DBF);
// nothing when there is none.
std::optional<std::filesystem::path> findFile(const std::filesystem::path& folder, std::string_view winPath,
                                              Bound bound = Bound::Free);

// True when `name` matches `pattern` without regard to case; `?` stands for one
// character, `*` for any run of characters (possibly none).
bool matches(std::string_view name, std::string_view pattern);

// The entries of a folder whose names match the last component of `winPattern`
// ("ARXIVY\VL_F???_201012*.ARJ"); the components before it name the folder
// under `base` and are resolved as above. Sorted by name; empty when the folder
// does not exist.
std::vector<std::filesystem::path> glob(const std::filesystem::path& base, std::string_view winPattern,
                                        Bound bound = Bound::Free);

// Makes the folders of `winPath` under `base` that do not exist yet, with the
// spelling given, and returns the resolved path. Throws PathError when a folder
// cannot be made.
std::filesystem::path makeFolders(const std::filesystem::path& base, std::string_view winPath,
                                  Bound bound = Bound::Free);

// One file-name component made from outside data, safe to join to a folder:
// path separators, drive colons, the characters Windows forbids in names
// (< > : " / \ | ? *) and control characters are removed, runs of dots become
// one dot (so `..` never survives), leading dots and blanks and trailing dots
// and blanks are dropped, and a Windows device name (CON, NUL, COM1, ...) gets
// a leading '_'. The result may be empty; a caller must refuse an empty name.
std::string sanitizeComponent(std::string_view name);

} // namespace kb::paths

#pragma once

// A program folder for the desktop tests: the template firm Empty\ of the
// build tree, firm folders made from it with a firm row, units, persons and
// users, and the firm list. Real tables in a temporary folder, removed at the
// end.

#include <filesystem>
#include <string>
#include <vector>

namespace kb::test {

struct UnitSetup {
    std::string key, parent, text;
};

struct PersonSetup {
    std::string egn, name, tate, famil, unit;
};

struct UserSetup {
    std::string number, name, password; // an empty password: none
    bool plain = false;                  // stored as older data did: the password itself
};

struct FirmSetup {
    std::string name = "Демо ООД";
    int year = 2024;
    int month = 3;
    std::vector<UnitSetup> units;
    std::vector<PersonSetup> persons;
    std::vector<UserSetup> users;
};

// The units and persons most tests use: unit _1 "Администрация" with two
// persons, unit _2 "Производство" with the sub-unit _21 "Цех 1" (one person)
// and the empty leaf _22 "Цех 2"; the person 7501010010 works in _1 and _21.
FirmSetup demoFirm();

class Installation {
public:
    // A fresh folder under the system's temporary folder, named after `name`,
    // holding a copy of the template firm from the build tree.
    explicit Installation(const std::string& name);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    // The template firm of the build tree is there (the tests need it).
    static bool templateBuilt();

    // A firm folder `folder` (below the root) made from the template firm.
    std::filesystem::path addFirm(const std::string& folder, const FirmSetup& setup);
    // FCONFIG.DBF of the root: (name, work_path) rows in this order.
    void firmList(const std::vector<std::pair<std::string, std::string>>& rows);
    // Rewrites the stored password value of a user of a firm (another
    // user's change seen by this one).
    static void setPassword(const std::filesystem::path& firm, const std::string& number,
                            const std::string& password);

private:
    std::filesystem::path m_root;
};

} // namespace kb::test

#pragma once

// The move of a firm's economic-activity codes to the 2009 classification
// (the updater's dialog frmnkid): the old codes of the annual register are
// mapped one by one, in list order, to codes of BulNok; the mapping and the
// occupation-code changes of nkp2009uk are then written into zDodGod,
// zPerson and zDlagnos.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb::monthcycle {

inline constexpr const char* NkidOrderMessage = "Избирайте кодовете последователно!";
inline constexpr const char* NkidWrongCodeMessage =
    "Грешен новкод за КИД 20009. Проверете отново и натиснете ENTER.";

class Nkid2009 {
public:
    // Reads the firm's name and the distinct non-empty activity codes of zDodGod.
    Nkid2009(std::filesystem::path firmFolder, std::filesystem::path templateFolder);

    const std::string& firmName() const { return m_firm; }
    const std::vector<std::string>& oldCodes() const { return m_old; }
    // The new code and its name of each old code mapped so far (empty where not yet).
    const std::vector<std::string>& newCodes() const { return m_new; }
    const std::vector<std::string>& newNames() const { return m_names; }

    // The message that refuses choosing old code `index` (0-based) while an
    // earlier one is unmapped; nothing when it may be chosen.
    std::optional<std::string> choose(std::size_t index) const;
    // Maps old code `index` to `code` when BulNok holds exactly one row of it;
    // otherwise the message, and nothing changes.
    std::optional<std::string> map(std::size_t index, const std::string& code);
    // Every old code has a new one ("Направи промените" is enabled).
    bool complete() const;
    // Writes the mapping and the occupation-code changes.
    void apply() const;

private:
    std::filesystem::path m_folder, m_tpl;
    std::string m_firm;
    std::vector<std::string> m_old, m_new, m_names;
};

} // namespace kb::monthcycle

#pragma once

// The structure units' keys and the unit-tree editor without its window.
// A top unit's key is '_' and one key character, each lower level adds one
// character to its parent's key: '1'..'9', then the characters of codes 65
// to 121 ('A'..'y'); 'z' and above are never given, so that ztSort (the key
// padded with 'z' to 6) puts every unit after its sub-units and the root
// (empty key) last. Every change is written to zTree at once.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::dbf {
class Io;
}

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {

inline constexpr std::string_view MsgUnitLimit =
    "Максималният брой структурни единици за всеки клон не може да бъде надвишава 66 броя. За допълнителна "
    "информация по въпроса позвънете в КИВРО";
inline constexpr std::string_view MsgUnitDepth =
    "Достигнат максимален брой на подклонове за даденото ниво! Въведеният клон няма да бъде записан";
inline constexpr std::string_view MsgNoUnit = "Няма избран клон.";
inline constexpr std::string_view MsgHasSubUnits = "Има неизтрити подклонове.";
inline constexpr std::string_view MsgUnitHasPast =
    "Има дани за стари месеци в посочения клон. Изтриване в този случай не се допуска. Ако все пак това е "
    "неизбежно, свържете се с разработчика.";
inline constexpr std::string_view MsgUnitHasPersons =
    "Има въведени хора в това звено. Първо трябва да се прехвърлят в новосъздаден клон и след това може да се "
    "премине към изтриване на клона.";
inline constexpr std::string_view AskDeleteUnit = "Сигурно ли е че желаете изтриването на клона?";

inline constexpr int UnitKeyWidth = 6;

// The key character of position n among a parent's children; empty above 66.
std::string NTOCKey(int n);
// The key character of n for the re-keying: the digit up to 9, above it the
// character of code n + 55.
std::string newKey(int n);
// The position number of a key character (the inverse of NTOCKey).
int keyPosition(char c);
// The key padded with 'z' to 6 characters.
std::string ztSortOf(std::string_view key);

// The unit-tree editor frmTree as the rules see it: adds, renames and
// deletes units of zTree. Each write tests the right ZZSI first and clears
// the archived mark c_Prik.
struct Unit {
    std::string ztKey, ztParent, ztText;
};

class UnitTreeEditor {
public:
    explicit UnitTreeEditor(frame::ZFormc& z, std::shared_ptr<dbf::Io> io = {});

    // The units of zTree in key order, without the root.
    std::vector<Unit> units() const;

    // A new unit named `text` (surrounding blanks removed): a sub-unit of
    // `selected` (`sub`), or its sibling (a top unit when nothing or a top
    // unit is selected). Returns the key given, or nothing when refused
    // (message shown).
    std::optional<std::string> add(const std::optional<std::string>& selected, bool sub, std::string_view text);
    bool rename(const std::string& key, std::string_view text);
    // After its checks and the question; true when deleted.
    bool remove(const std::optional<std::string>& key);

    // Any unit added, renamed or deleted (also a sub-unit the depth refused).
    bool lRet = false;

private:
    bool allowed();
    frame::ZFormc* m_z;
    std::shared_ptr<dbf::Io> m_io;
};

// Re-keys older data whose keys numbered the children in decimal ('_10' ->
// '_A', '_121' -> '_C1' under '_12' -> '_C') in zTree and every table that
// carries a unit key; rewrites every ztSort. Every replacement is planned
// before the first write, and a failed write puts back what was written
// (then throws). True when any key changed.
bool upd_Key(const std::filesystem::path& folder, std::shared_ptr<dbf::Io> io = {});

// Sets `cField` to `cNew` in every row of the table whose `cField` equals
// `cOld` (trailing blanks aside); a missing table is skipped.
void ch_key(const std::filesystem::path& folder, std::string_view cTable, std::string_view cField,
            std::string_view cNew, std::string_view cOld, std::shared_ptr<dbf::Io> io = {});

} // namespace kb::personnel

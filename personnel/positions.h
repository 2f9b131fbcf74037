#pragma once

// The firm's positions zDlagnos as the positions dialog frmAddDlg keeps
// them: add, correct, recode, merge and delete, and the names of the
// occupation classification NKP of the template folder. A recode or merge
// rewrites the position of every employment (zPerson) and of every month of
// the annual store (zDodGod); every write tests the right ZZKI first and
// clears the archived mark c_Prik.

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

inline constexpr std::string_view MsgHours =
    "Законоустановеното работно време за длъжността трябва да бъде 8, 7 или 6 часа! Отстранете проблема.";
inline constexpr std::string_view MsgCodeExists = "Въведеният код вече съществува!";
inline constexpr std::string_view TitleBadCode = "ГРЕШЕН КОД";
inline constexpr std::string_view MsgNkpMany = "ВНИМАНИЕ! Повече от една длъжност с въведения код бяха намерени в НКПД!";
inline constexpr std::string_view TitleNkp = "ГРЕШКА В НКПД";
inline constexpr std::string_view MsgNkpNone = "Липсва такава длъжност в НКПД!";
inline constexpr std::string_view MsgPositionUsed =
    "Изтриването на тази длъжност не се допуска, защото има лице на което е въведена!";

struct Position {
    std::string zdKod, zdIme;
    double zdChas = 8;
    friend bool operator==(const Position&, const Position&) = default;
};

class PositionsList {
public:
    explicit PositionsList(frame::ZFormc& z, std::shared_ptr<dbf::Io> io = {});

    // zDlagnos in code order (List1).
    const std::vector<Position>& rows() const { return m_rows; }
    void reload();

    // The classification's name of an 8-character code; nothing, after its
    // message, when it has none or more than one.
    std::optional<std::string> nkpName(std::string_view code) const;

    // The classification by code (code, name), for the code box's list; empty
    // without NKP.DBF.
    std::vector<Position> classification() const;

    // Save of the dialog: `editFrom` is the code of the row an edit started
    // from (nothing: an addition). True when anything was written.
    bool save(const std::optional<std::string>& editFrom, std::string_view code, std::string_view name, double hours);
    // Delete of the selected position; true when deleted.
    bool remove(std::string_view code);
    // End: the person page's positions list wlDlag rebuilt.
    void end();

private:
    bool allowed();
    // The positions of NKP by code, read once.
    const std::vector<Position>& nkp() const;
    // Every zPerson and zDodGod row of `from` takes `to`, planned first and
    // put back when a write fails.
    void recode(const std::string& from, const std::string& to);

    frame::ZFormc* m_z;
    std::shared_ptr<dbf::Io> m_io;
    std::vector<Position> m_rows;
    mutable std::optional<std::vector<Position>> m_nkp;
};

} // namespace kb::personnel

/*
 * Builds a throwaway program folder with real tables for the desktop tests. The constructor copies
 * the built template firm into Empty below a temporary root; addFirm copies that again for each
 * firm and fills it row by row, and firmList writes the list of firms beside them. The destructor
 * removes the whole root, so the object must outlive everything that uses its files.
 */
#include "ui_fixture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "data/create_table.h"
#include "data/table_access.h"
#include "frame/users.h"
#include "platform/text.h"

namespace kb::test {

namespace fs = std::filesystem;

namespace {

fs::path templateSource()
{
    return fs::path(KB_BINARY_DIR) / "Empty";
}

void copyTables(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    // Looks at one level only; subfolders are skipped, which is why the constructor copies NewData
    // with a call of its own.
    for (const auto& entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file())
            continue;
        // Upper case for the comparison only, so .dbf and .DBF both match while the copy keeps its
        // name. Memo and index files go along because the tables depend on them.
        const std::string ext = text::toUpper(entry.path().extension().string());
        if (ext == ".DBF" || ext == ".DBC" || ext == ".DCT" || ext == ".FPT" || ext == ".CDX")
            fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
}

void append(const fs::path& folder, const std::string& table,
            const std::vector<std::pair<std::string, data::Value>>& values)
{
    // Opened anew for each row, so no handle is left over when a later step opens or recreates the
    // same table.
    auto t = data::openTable(folder, table);
    data::Record r(data::fieldsOf(t));
    for (const auto& [name, value] : values)
        r.set(name, value);
    data::appendRecord(t, r);
}

// The firm's single configuration row: the template's, changed, or a new one.
void configure(const fs::path& folder, const std::vector<std::pair<std::string, data::Value>>& values)
{
    auto t = data::openTable(folder, "zCnfg");
    const auto rows = data::readRows(t);
    if (rows.empty()) {
        append(folder, "zCnfg", values);
        return;
    }
    // Only the named fields of the first row change; the rest keep the template's values.
    data::replaceFields(t, rows.front().recno, data::Changes(values.begin(), values.end()));
}

} // namespace

FirmSetup demoFirm()
{
    FirmSetup f;
    // An empty parent marks a top-level unit, and _21 and _22 hang below _2.
    f.units = {
        {"_1", "", "Администрация"},
        {"_2", "", "Производство"},
        {"_21", "_2", "Цех 1"},
        {"_22", "_2", "Цех 2"},
    };
    // One entry per employment. 7501010010 stands twice, and addFirm takes the names from the
    // first entry only, so both should agree.
    f.persons = {
        {"7501010010", "Иван", "Петров", "Иванов", "_1"},
        {"8002020020", "Мария", "Иванова", "Георгиева", "_1"},
        {"7501010010", "Иван", "Петров", "Иванов", "_21"},
        {"9003030030", "Георги", "Стоянов", "Димитров", "_21"},
    };
    f.users = {{"1", "Счетоводител", "parola"}, {"2", "Касиер", ""}};
    return f;
}

bool Installation::templateBuilt()
{
    return fs::exists(templateSource() / "ZDATA.DBC");
}

Installation::Installation(const std::string& name)
    : m_root(fs::temp_directory_path() / ("kb_ui_" + name + "_" + std::to_string(::getpid())))
{
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    if (!templateBuilt())
        throw std::runtime_error("the template firm is not built: " + templateSource().string());
    copyTables(templateSource(), m_root / "Empty");
    copyTables(templateSource() / "NewData", m_root / "Empty" / "NewData");
}

Installation::~Installation()
{
    // The overload with an error code does not throw, which matters because an exception leaving a
    // destructor ends the program.
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

fs::path Installation::addFirm(const std::string& folder, const FirmSetup& setup)
{
    const fs::path firm = m_root / folder;
    // Comes first, since everything below opens tables that this copy brings.
    copyTables(m_root / "Empty", firm);

    configure(firm, {{"c_Firm", data::Value(setup.name)},
                     {"c_God", data::Value(setup.year)},
                     {"c_Month", data::Value(setup.month)},
                     {"c_BrDni", data::Value(0)},
                     {"c_MinZapl", data::Value(933.0)},
                     {"c_ZoMin", data::Value(933.0)},
                     {"c_ZoMax", data::Value(3750.0)},
                     {"c_DefOtp", data::Value(20)}});
    // Every employment below refers to this code in zpDlag, so its row has to exist.
    append(firm, "zDlagnos", {{"zdKod", data::Value("24111003")},
                              {"zdIme", data::Value("Счетоводител")},
                              {"zdChas", data::Value(8.0)}});
    for (const UnitSetup& u : setup.units)
        append(firm, "zTree", {{"ztKey", data::Value(u.key)},
                               {"ztParent", data::Value(u.parent)},
                               {"ztText", data::Value(u.text)}});
    // Numbers already written to zKadri, which holds one row per person, while zPerson and zMesIzm
    // get one per employment. The demo firm's four entries give three rows in zKadri and four in
    // each of the others.
    std::vector<std::string> people;
    for (const PersonSetup& p : setup.persons) {
        if (std::find(people.begin(), people.end(), p.egn) == people.end()) {
            people.push_back(p.egn);
            append(firm, "zKadri", {{"zkEgn", data::Value(p.egn)},
                                    {"zkName", data::Value(p.name)},
                                    {"zkTate", data::Value(p.tate)},
                                    {"zkFamil", data::Value(p.famil)},
                                    {"zkObrazov", data::Value("02")},
                                    {"zkOkrag", data::Value("01")}});
        }
        append(firm, "zPerson", {{"zpEgn", data::Value(p.egn)},
                                 {"zpParent", data::Value(p.unit)},
                                 {"zpKateg", data::Value("01")},
                                 {"zpDlag", data::Value("24111003")},
                                 {"zpKod_Kal", data::Value("01")},
                                 {"zpVidOsig", data::Value("01")},
                                 {"zpRabVrem", data::Value(8.0)},
                                 {"zpOsnZap", data::Value(1500.0)},
                                 {"zpTrNoi", data::Value(true)},
                                 {"zpDataPost", data::Value(*Date::fromYmd(2020, 1, 6))}});
        append(firm, "zMesIzm", {{"zmEgn", data::Value(p.egn)}, {"zmParent", data::Value(p.unit)}});
    }
    if (!setup.users.empty()) {
        // Replaces the template's users with an empty table, closed at once because append opens
        // it again. With no users in the setup the template's table stays as it is.
        data::createTable(firm, data::tableDef("Usrs"), {.overwrite = true}).close();
        for (const UserSetup& u : setup.users)
            append(firm, "Usrs", {{"UsrNb", data::Value(u.number)},
                                  {"Ime", data::Value(u.name)},
                                  {"Pass", data::Value(u.plain ? u.password : frame::storedPasswordOf(u.password))}});
    }
    return firm;
}

void Installation::firmList(const std::vector<std::pair<std::string, std::string>>& rows)
{
    // Recreated on every call, so the rows given replace the earlier list instead of extending it.
    data::createTable(m_root, data::tableDef("FCONFIG"), {.overwrite = true}).close();
    for (const auto& [name, path] : rows)
        append(m_root, "FCONFIG", {{"frmname", data::Value(name)}, {"work_path", data::Value(path)}});
}

void Installation::setPassword(const fs::path& firm, const std::string& number, const std::string& password)
{
    auto t = data::openTable(firm, "Usrs");
    // Changes each row with this number; if none matches, the table stays untouched and nothing is
    // reported.
    for (const data::Row& row : data::readRows(t))
        if (text::trim(row.record.get("UsrNb").asText()) == number)
            data::replaceFields(t, row.recno, {{"Pass", data::Value(frame::storedPasswordOf(password))}});
}

} // namespace kb::test

/*
 * Stores the form's person and employment, and removes an employment. Save runs the checks, then
 * the category question, then the credential store, and only then writeAll, which touches zKadri,
 * zPerson and zMesIzm; its row changes are noted in an Undo, and a failure plays them back in
 * reverse before Cancel. Regim picks the path: 2 edits the employment found by number and unit,
 * other modes insert one together with its month. After a successful write, complete brings the
 * cursor, tree and pay sheet up to date, and it resets Regim and Premest last because its steps
 * still depend on them. Delete reuses the Undo to remember removed rows but recalls them itself.
 */
#include "personnel/person_form.h"

#include <algorithm>
#include <tuple>

#include "data/table_access.h"
#include "frame/kinds.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/line.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "personnel/checks.h"
#include "personnel/person_form_internal.h"
#include "platform/credentials.h"
#include "platform/text.h"

// The person form's Save (checks, writes and completion) and Delete.

namespace kb::personnel {

using data::Value;
using frame::Answer;
using frame::Icon;
using namespace Internal;

// --- Save ----------------------------------------------------------------------------

std::string PersonForm::mailAddress() const
{
    // The box may hold 'address:password'; the part before the first colon is the address. Without
    // a colon find returns npos and substr keeps the whole text.
    const std::string box = text("zkMail");
    return trimmed(box.substr(0, box.find(':')));
}

// No value and an empty value mean different things to Save: text without a colon leaves the
// stored password alone, while 'address:' yields an empty string and removes it.
std::optional<std::string> PersonForm::mailPassword() const
{
    const std::string box = text("zkMail");
    const auto colon = box.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    // The split is at the first colon, so a password may itself contain colons.
    return trimmed(box.substr(colon + 1));
}

// Gathers every failing rule instead of stopping at the first, so the user sees them together in
// this order. The result is errors.empty(), so the caller must pass an empty list. Modes 1 and 3
// check the whole person, mode 2 only position and category before the shared rules below.
bool PersonForm::checks(std::vector<std::string_view>& errors) const
{
    const frame::ZFormc& z = *m_z;
    const bool foreigner = get("zkLnch").isLogical() && get("zkLnch").asLogical();
    const std::string egn = text("zkEgn");
    const std::string dlag = std::string(text::trimRight(text("zpDlag")));
    // A position must be one of the list's codes, which stand in the second column; typed text
    // that matches no row is reported separately from an empty box.
    bool knownPosition = false;
    for (const auto& r : list("wlDlag"))
        if (r[1] == dlag)
            knownPosition = true;
    auto position = [&] {
        if (dlag.empty())
            errors.push_back(check::NoPosition);
        else if (!knownPosition)
            errors.push_back(check::BadPosition);
    };
    if (Regim == 1 || Regim == 3) {
        // A foreigner's number is exempt from ValEgn, but must still be ten characters wide and
        // come with a birth date.
        if (!foreigner && !ValEgn(egn))
            errors.push_back(check::BadEgn);
        const Value rd = get("zkLnchRD");
        if (foreigner && !(rd.isDate() && !rd.asDate().isEmpty()))
            errors.push_back(check::NoBirthDate);
        if (text::width(egn) != 10)
            errors.push_back(check::EgnLength);
        if (text("zkName").empty())
            errors.push_back(check::NoName);
        // The father's name is required only for years before 2014, and never of a foreigner.
        if (z.oOb && z.oOb->CurGod < 2014 && !foreigner && text("zkTate").empty())
            errors.push_back(check::NoFather);
        if (text("zkFamil").empty())
            errors.push_back(check::NoFamily);
        position();
        if (text("zpKateg").empty())
            errors.push_back(check::NoCategory);
        if (text("zpKod_Kal").empty())
            errors.push_back(check::NoCalendar);
        if (text("zkOkrag").empty())
            errors.push_back(check::NoDistrict);
        if (text("zkObrazov").empty())
            errors.push_back(check::NoEducation);
        // The insured kind and activity matter only when zpTrNoi is set. The activity is further
        // limited to firms with a NoiDir and to kinds other than '14' and '28'; an empty kind
        // therefore reports both lines when the activity is empty too.
        if (get("zpTrNoi").isLogical() && get("zpTrNoi").asLogical()) {
            const std::string kind = text("zpVidOsig");
            if (kind.empty())
                errors.push_back(check::NoInsuredKind);
            if (z.oOb && !z.oOb->NoiDir.empty() && kind != "14" && kind != "28" && text("zpLNkid").empty())
                errors.push_back(check::NoActivity);
        }
    } else if (Regim == 2) {
        if (text("zpKateg").empty())
            errors.push_back(check::NoCategory);
        position();
    }
    if (Regim >= 1 && Regim <= 3) {
        // The employment's hire date and salary: the month is computed from them.
        const Value post = get("zpDataPost"), nap = get("zpDataNap"), zap = get("zpOsnZap");
        // The order of the dates is compared only once a hire date exists. Leaving on the day of
        // hire passes; an empty leaving date means there is nothing to compare.
        if (!post.isDate() || post.asDate().isEmpty())
            errors.push_back(check::NoHireDate);
        else if (nap.isDate() && !nap.asDate().isEmpty() && nap.asDate() < post.asDate())
            errors.push_back(check::LeaveBeforeHire);
        if (zap.isNumber() && zap.asNumber() < 0)
            errors.push_back(check::NegativeSalary);
    }
    // Mail is optional, and only the part before the colon is validated, so a password never makes
    // the address fail.
    if (!text("zkMail").empty() && !ValidMail(mailAddress()))
        errors.push_back(check::BadMail);
    // fZabFnk answers true when the user is barred from the function, which blocks the save even
    // if the data is correct.
    if (frame::fZabFnk(z, "ZZKI"))
        errors.push_back(check::NoRights);
    return errors.empty();
}

// What a save wrote, to put back when a later write fails.
struct PersonForm::Undo {
    // One row change. For an inserted row asRead is a blank record and written is empty, since
    // undoing it means removing the row; for an update they hold the old row and the fields that
    // were replaced.
    struct Step {
        kb::dbf::Table* table;
        std::uint32_t recno;
        bool inserted;
        data::Record asRead;
        data::Changes written;
    };
    // Held by pointer because each Step keeps the address of its table: the vector may grow
    // without moving the tables themselves.
    std::vector<std::unique_ptr<kb::dbf::Table>> tables;
    std::vector<Step> steps;
    // No value here means the store had no entry under the key, so restoring means removing the
    // new one.
    std::optional<std::string> oldPassword;
    // Tells a store that was changed from one never touched; without it a failed save could remove
    // a password it had not written.
    bool passwordChanged = false;

    kb::dbf::Table& open(const std::filesystem::path& folder, std::string_view name, std::shared_ptr<dbf::Io> io)
    {
        kb::dbf::OpenOptions o;
        o.io = std::move(io);
        tables.push_back(std::make_unique<kb::dbf::Table>(data::openTable(folder, name, o)));
        return *tables.back();
    }
    // The record number is known only after the append, so the step is noted afterwards; an append
    // that throws leaves no step behind.
    void insert(kb::dbf::Table& t, const data::Record& row)
    {
        const std::uint32_t recno = data::appendRecord(t, row);
        steps.push_back({&t, recno, true, data::Record(row.fieldsPtr()), {}});
    }
    void update(kb::dbf::Table& t, const data::Row& row, const data::Changes& c)
    {
        // Noted first: a write that fails half done is put back too.
        steps.push_back({&t, row.recno, false, row.record, c});
        data::replaceFields(t, row.recno, c);
    }
    // Goes backwards so that later changes are undone before the earlier ones they followed. Each
    // step has its own try, so one row that cannot be restored does not keep the others from being
    // tried.
    void putBack()
    {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            try {
                if (it->inserted)
                    it->table->remove(it->recno);
                else
                    payroll::MonthStore::putBack(*it->table, it->recno, it->asRead, it->written);
            } catch (const std::exception&) {
                // the first failure is the one reported
            }
        }
        // A second call then finds nothing to do.
        steps.clear();
    }
};

namespace {

// Returns a copy of the first matching row with its record number; further matches are ignored.
std::optional<data::Row> findRow(kb::dbf::Table& t, const std::function<bool(const data::Record&)>& match)
{
    for (auto& row : data::readRows(t))
        if (match(row.record))
            return row;
    return std::nullopt;
}

// Builds a full row from a list of changes; fields not named keep what a new record of that table
// starts with.
data::Record recordOf(kb::dbf::Table& t, const data::Changes& c)
{
    data::Record r(data::fieldsOf(t));
    for (const auto& [name, value] : c)
        r.set(name, value);
    return r;
}

} // namespace

// Writes the rows in the order person, employment, month and reports whether enough were written:
// two for an edit, three for a new employment. It may also throw, so the caller must undo in both
// cases. duplicateContract is only ever raised here, never cleared.
bool PersonForm::writeAll(Undo& undo, bool& duplicateContract)
{
    frame::ZFormc& z = *m_z;
    const std::string egn = text("zkEgn");
    const bool foreigner = get("zkLnch").isLogical() && get("zkLnch").asLogical();
    const std::string unit = z.Par;
    int written = 0;

    // The district combo's four characters: district and office.
    const std::string okrag = text("zkOkrag");
    // A combo value of '2201' is stored as zkOkrag '22' and NapKod '01'; a plain '22' leaves
    // NapKod empty. The length of service goes into the person's row too, taken from the
    // employment's zpStag fields.
    data::Changes kadri = {
        {"zkEgn", Value(egn)}, {"zkLnch", Value(foreigner)}, {"zkPol", get("zkPol")},
        {"zkLnchRD", (Regim != 2 && !foreigner) || (foreigner && false) ? Value(Date()) : get("zkLnchRD")},
        {"zkOkrag", Value(okrag.substr(0, std::min<std::size_t>(2, okrag.size())))},
        {"NapKod", Value(okrag.size() > 2 ? okrag.substr(2, 2) : std::string())},
        {"zkMail", Value(mailAddress())},
        {"zkStag_G", get("zpStag_G")}, {"zkStag_M", get("zpStag_M")}, {"zkStag_D", get("zpStag_D")},
    };
    // The index relies on zkLnchRD being the fourth entry of the list above; inserting a field
    // before it would blank the wrong one. This also empties the date in an edit, where the list
    // above keeps it, if a non-foreigner's number is not valid.
    if (!foreigner && !ValEgn(egn))
        kadri[3].second = Value(Date());
    for (const char* f : {"zkName", "zkTate", "zkFamil", "zkPKod", "zkNasM", "zkAdres", "zkLKart", "zkLKData",
                          "zkLKRpu", "zkObrazov", "zkSpec", "zkSpec2", "zkDipNom", "zkSertif", "zkNStep", "zkLTel",
                          "ObKod", "NmKod", "RnKod"}) {
        const Value v = get(f);
        kadri.emplace_back(f, v.isText() ? Value(trimmed(v.asText())) : v);
    }
    // Number and unit together identify an employment, so one person can have rows in several
    // units.
    data::Changes person = {{"zpEgn", Value(egn)}, {"zpParent", Value(unit)}};
    for (const char* f : {"zpDogNom", "zpDogDat", "zpKateg", "zpDlag", "zpSpec_G", "zpSpec_M", "zpSpec_D", "zpStag_G",
                          "zpStag_M", "zpStag_D", "zpDataPost", "zpDataNap", "zpOsnZap", "zpTrNoi", "zpRabVrem",
                          "zpVidOsig", "zpKod_Kal"}) {
        const Value v = get(f);
        person.emplace_back(f, v.isText() ? Value(trimmed(v.asText())) : v);
    }
    const bool noiDir = z.oOb && !z.oOb->NoiDir.empty();
    // Without a NoiDir the activity control is not consulted: the code of the employment last
    // filled is carried on, or an empty one for a new entry made with no employment filled.
    person.emplace_back("zpLNkid", Value(noiDir ? text("zpLNkid") : (Regim == 1 && !m_hasFilled ? std::string()
                                                                                               : m_lastActivity)));

    // The three tables are opened before the first write, so a table that fails to open stops the
    // save with no row changed.
    kb::dbf::Table& tKadri = undo.open(z.firmFolder, "zKadri", m_io);
    kb::dbf::Table& tPerson = undo.open(z.firmFolder, "zPerson", m_io);
    kb::dbf::Table& tMonth = undo.open(z.firmFolder, "zMesIzm", m_io);

    // A duplicate contract number of another person (a warning after the save).
    const std::string dog = text("zpDogNom");
    const std::string kind = text("zpVidOsig");
    // Both contracts must be of a kind in InsuredKinds, and the other row must belong to a
    // different number; the same person may repeat a contract number. The comparison is textual,
    // so '7' and '007' count as different.
    if ((Regim == 1 || Regim == 2) && !dog.empty() && among(kind, InsuredKinds))
        for (const auto& row : data::readRows(tPerson)) {
            const data::Record& r = row.record;
            if (textOf(r, "zpEgn") != egn && textOf(r, "zpDogNom") == dog && among(textOf(r, "zpVidOsig"), InsuredKinds))
                duplicateContract = true;
        }

    // 6. The leave entitlement.
    LeaveYear year;
    // Without oOb the LeaveYear keeps its own defaults, 365 days and a default leave of 0.
    if (z.oOb)
        year = {z.oOb->BegGod, z.oOb->EndGod, z.oOb->DniGod, z.oOb->DefOtp};
    const Value post = get("zpDataPost"), nap = get("zpDataNap");
    const Date hire = post.isDate() ? post.asDate() : Date(), leave = nap.isDate() ? nap.asDate() : Date();
    const int entitlement = leaveEntitlement(hire, leave, kind, year);

    // The insured kind's defaults.
    auto defaults = [&](bool newEmployment) -> data::Changes {
        // A transfer gets no defaults, nor does an empty kind or a firm without a DOO table; the
        // month row is then written without them and the save goes on.
        if (kind.empty() || Premest || !z.oOb)
            return {};
        const auto doo = findDoo(z.firmFolder, z.oOb->CurGod);
        if (!doo)
            return {};
        DooInput in;
        // The year of the table found, which can be earlier than CurGod because findDoo searches
        // downwards.
        in.dooYear = doo->first;
        in.kind = kind;
        in.PrTzPb = z.oOb->PrTzPb;
        in.newEmployment = newEmployment;
        const Value rd = get("zkLnchRD");
        in.bornAfter1959 = bornAfter1959(egn, foreigner, rd.isDate() ? rd.asDate() : Date());
        // Translates a standard code into the firm's own through two parallel lists. With Vid
        // {'01', '05'} and Kod {'101', '205'}, standard '05' gives '205' and '09' gives an empty
        // string. The lists are captured by reference, so the returned function must not outlive
        // them.
        auto own = [](const std::vector<std::string>& vid, const std::vector<std::string>& kod) {
            return [&vid, &kod](std::string_view standard) {
                for (std::size_t i = 0; i < vid.size() && i < kod.size(); ++i)
                    if (text::trim(vid[i]) == text::trim(standard))
                        return std::string(text::trimRight(kod[i]));
                return std::string();
            };
        };
        return dooDefaults(dooRowOf(doo->second, kind), in, own(z.oN->Vid, z.oN->Kod), own(z.oU->Vid, z.oU->Kod));
    };

    // 7.1 The person.
    auto mine = [&](const data::Record& r) { return textOf(r, "zkEgn") == egn; };
    if (const auto row = findRow(tKadri, mine))
        undo.update(tKadri, *row, kadri); // also mode 1 over a row the checks did not take as known
    else
        undo.insert(tKadri, recordOf(tKadri, kadri));
    // Counts rows for the return value; the person's row counts whether it was updated or
    // inserted.
    ++written;

    if (Regim == 2) {
        // 7.2 The employment and, when the dates changed, its entitlement.
        const auto row = findRow(tPerson, [&](const data::Record& r) {
            return textOf(r, "zpEgn") == egn && textOf(r, "zpParent") == unit;
        });
        // If the employment is not found the count stays at 1, the result is false and Save puts
        // the person's row back.
        if (row) {
            undo.update(tPerson, *row, person);
            ++written;
        }
        data::Changes month;
        // The comparisons need the employment as it was when filled; without it the month row is
        // left alone.
        if (m_hasFilled) {
            const double stored = m_filled->has("RPlOtp") && m_filled->get("RPlOtp").isNumber()
                                      ? m_filled->get("RPlOtp").asNumber()
                                      : 0;
            // The entitlement is reconsidered only when a date was edited, so a differing stored
            // value survives an edit of, say, the address.
            const bool datesChanged = !(m_filled->get("zpDataPost") == post) || !(m_filled->get("zpDataNap") == nap);
            if (int(stored) != entitlement && datesChanged) {
                // These kinds have no leave, so the stored days go to 0 without a question.
                if (among(kind, LeaveFreeKinds))
                    month.emplace_back("RPlOtp", Value(0));
                else {
                    const std::string q = "С направените корекции се променят разрешените дни платен отпуск от " +
                                          std::to_string(int(stored) % 100) + " дни на " +
                                          std::to_string(entitlement % 100) +
                                          " дни. Желаете ли да запиша промяната ?";
                    // Any answer but Yes keeps the stored days; the dates themselves are saved
                    // either way.
                    if (z.prompter().ask(q, Answer::Yes, Icon::Information, frame::TitleAttention) == Answer::Yes)
                        month.emplace_back("RPlOtp", Value(entitlement));
                }
            }
            // A changed insured kind brings new rates; passing false leaves out the items that
            // belong to a new employment.
            if (textOf(*m_filled, "zpVidOsig") != kind)
                for (auto& c : defaults(false))
                    month.push_back(std::move(c));
        }
        // The month row is not counted: if there is none, the edit still succeeds.
        if (!month.empty())
            if (const auto mrow = findRow(tMonth, [&](const data::Record& r) {
                    return textOf(r, "zmEgn") == egn && textOf(r, "zmParent") == unit;
                }))
                undo.update(tMonth, *mrow, month);
        return written >= 2;
    }

    // 7.3 A new employment and its month.
    undo.insert(tPerson, recordOf(tPerson, person));
    ++written;
    // The month row carries the same number and unit as the employment, which is how edit and
    // delete find it again.
    data::Changes month = {{"zmEgn", Value(egn)}, {"zmParent", Value(unit)}, {"RPlOtp", Value(entitlement)},
                           {"RNpOtp", Value(30)}};
    for (auto& c : defaults(true))
        month.push_back(std::move(c));
    undo.insert(tMonth, recordOf(tMonth, month));
    ++written;
    // The three rows are counted unconditionally on this path, so a failure here shows up as an
    // exception and not as false.
    return written >= 3;
}

// Clears the mark in each row of the table first and in memory last, so a write that throws leaves
// Prik as it was.
void clearArchivedMark(frame::ZFormc& z, std::shared_ptr<dbf::Io> io)
{
    kb::dbf::OpenOptions o;
    o.io = std::move(io);
    kb::dbf::Table t = data::openTable(z.firmFolder, "zCnfg", o);
    for (const auto& row : data::readRows(t))
        data::replaceFields(t, row.recno, {{"c_Prik", Value(false)}});
    if (z.oOb)
        z.oOb->Prik = false;
}


// Check errors, a declined question and a refused password return false with the entry still open.
// A failed write also returns false, but ends the entry through Cancel.
bool PersonForm::Save()
{
    frame::ZFormc& z = *m_z;
    // 4. The tree's number takes the entered one.
    const std::string egn = text("zkEgn");
    set("zkEgn", Value(egn));
    std::vector<std::string_view> errors;
    if (!checks(errors)) {
        std::string msg(MsgErrorsHead);
        for (auto e : errors)
            msg += "\n" + std::string(e);
        // Works because each check line ends in a comma and checks returns false only with at
        // least one line, so the last comma can be swapped for a full stop.
        msg.pop_back(); // the last comma
        msg += ".\n" + std::string(MsgErrorsTail);
        z.prompter().message(msg, Icon::Stop, frame::TitleAttention);
        return false;
    }
    const std::string dlag = std::string(text::trimRight(text("zpDlag")));
    const std::string kateg = text("zpKateg");
    // The first digit of an eight-character position code is its category: '21234567' with
    // category 2 passes, with category 3 it asks. Codes of another length are not compared, and
    // only Yes lets the mismatch through.
    if (dlag.size() == 8 && !kateg.empty() && std::atoi(kateg.c_str()) != dlag[0] - '0' &&
        z.prompter().ask(AskCategory, Answer::No, Icon::Exclamation, frame::TitleAttention) != Answer::Yes)
        return false;

    // The document password lives only in the credential store: a store that
    // refuses refuses the save before anything is written.
    Undo undo;
    const std::string key = personPasswordKey(z.firmFolder, egn);
    std::optional<std::string> password = mailPassword();
    // A password kept from an old 'address:password' value is used only if the box has no colon
    // now; typing 'address:' counts as a wish to remove it.
    if (!password && !m_legacyPassword.empty())
        password = m_legacyPassword;
    // With no password to store, the credential store is not needed, so a missing store blocks the
    // save only when there is one to keep or remove.
    if (password) {
        try {
            if (!z.credentials)
                throw platform::CredentialError("no credential store");
            // Read before the change, since a later table failure needs the old value to restore.
            undo.oldPassword = z.credentials->get(key);
            if (password->empty())
                z.credentials->remove(key);
            else
                z.credentials->set(key, *password);
            undo.passwordChanged = true;
        } catch (const std::exception&) {
            z.prompter().message(MsgPasswordRefused, Icon::Stop, frame::TitleAttention);
            return false;
        }
    }

    // The shell's number is switched before the writes and kept here so that a failed save can
    // return to the earlier person.
    const std::string previousEgn = z.Egn;
    z.Egn = egn;
    bool duplicate = false;
    bool ok = false;
    try {
        // An exception and a false result are handled alike below.
        ok = writeAll(undo, duplicate);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        // Nothing half stored: no person without its employment, no
        // employment without its month.
        undo.putBack();
        // The store is not part of the table undo, so it is restored separately; a refusal here is
        // swallowed and the write failure stays the message shown.
        if (undo.passwordChanged && z.credentials) {
            try {
                if (undo.oldPassword)
                    z.credentials->set(key, *undo.oldPassword);
                else
                    z.credentials->remove(key);
            } catch (const std::exception&) {
            }
        }
        // Restored before Cancel runs, so the page goes back to the earlier person and not to the
        // number that was not stored.
        z.Egn = previousEgn;
        z.prompter().message(MsgWriteFailed, Icon::Stop, frame::TitleAttention);
        Cancel();
        return false;
    }
    // Cleared only after success, so that it is not applied to a later save, yet remains for
    // another try after a failure.
    m_legacyPassword.clear();
    complete(duplicate);
    return true;
}

// Runs after the rows are stored, so nothing here undoes them.
void PersonForm::complete(bool duplicateContract)
{
    frame::ZFormc& z = *m_z;
    const int mode = Regim;
    try {
        clearArchivedMark(z, m_io);
    } catch (const std::exception&) {
        // the rows are stored; the mark stays as it was
    }
    if (z.oOb && !z.oOb->NoiPath.empty())
        m_insured->UpdateInsured();
    const std::string noiDir = z.oOb ? z.oOb->NoiDir : std::string();
    frame::spwperson(z, z.SortLica, noiDir, z.oOb ? &z.oOb->crBulNok : nullptr);
    // An edit does not rebuild the tree; its node merely gets a new text further down.
    if (mode != 2)
        m_host->FillTree(Premest);
    EnDis(false);
    m_state = PageState::Idle; // out of the entry before the tree's guard looks
    frame::PozLice(z);
    if (mode == 2)
        m_host->setNodeText(z.Egn + " " + text("zkName") + " " + text("zkTate") + " " + text("zkFamil"));
    // A transfer keeps the pay sheet's loaded month, so it is not replaced here, and saveMonth
    // below stores that month.
    if (!Premest)
        m_host->FillFish(z);
    // An absence of the month that the hire or leaving date now cuts.
    if (z.oSm && z.oN) {
        const Value post = get("zpDataPost"), nap = get("zpDataNap");
        for (const payroll::Line& line : z.oSm->Akn) {
            // SeekKod counts from 1, so code position 3 is flag Ots[2]. Unknown codes and lines
            // that are not absences are skipped.
            const int kind = z.oN->SeekKod(line.code());
            if (kind <= 0 || std::size_t(kind) > z.oN->Ots.size() || !z.oN->Ots[std::size_t(kind - 1)])
                continue;
            const Date from = line.date(9), to = line.date(10);
            const Value& nameValue = line(2);
            const std::string name = nameValue.isText() ? trimmed(nameValue.asText()) : std::string();
            // Both ends count: for an absence from the 5th to the 9th, a date on the 5th or 9th
            // matches and the 10th does not. An empty date or an absence without a start never
            // matches.
            auto within = [&](const Value& d) {
                return d.isDate() && !d.asDate().isEmpty() && !from.isEmpty() && d.asDate() >= from &&
                       d.asDate() <= to;
            };
            // The user is only told; the absence line stays unchanged. Hire and leaving dates are
            // tested separately, so one absence can bring two messages.
            if (within(post))
                z.prompter().message("Въведената дата на постъпване променя броя на дните на " + name +
                                         ". Коригирайте отсъствието от месечни изменения.",
                                     Icon::Question, frame::TitleAttention);
            if (within(nap))
                z.prompter().message("Въведената дата на напускане променя броя на дните на " + name +
                                         ". Коригирайте отсъствието от месечни изменения.",
                                     Icon::Question, frame::TitleAttention);
        }
    }
    m_host->saveMonth(z);
    const std::string key = z.Egn + z.Par;
    // Number followed by unit is the key of a person's node. Without a tree nobody calls back into
    // select, so the form positions the cursor and selects the person itself.
    if (!m_host->selectNode(key)) {
        frame::PozLice(z);
        select(Selection::Person, false);
    }
    m_host->enableTree(true);
    // Reset only now, because the tree rebuild and the pay sheet steps above read Premest.
    Regim = 0;
    Premest = false;
    contractTip.clear();
    // The contract number is already stored at this point; the message is a warning and undoes
    // nothing.
    if (duplicateContract)
        z.prompter().message(MsgDuplicateContract, Icon::Exclamation, frame::TitleAttention);
    m_host->formChanged();
}

// --- Delete --------------------------------------------------------------------------

void PersonForm::Delete()
{
    // Removes one employment and its month rows, matched by number and unit. The person's row in
    // zKadri stays, so their other employments are unaffected.
    frame::ZFormc& z = *m_z;
    if (frame::fZabFnk(z, "ZZKI")) {
        z.prompter().message(MsgNoRights, Icon::Stop, "ВНИМАНИЕ");
        return;
    }
    if (z.prompter().ask(AskDelete, Answer::No, Icon::Information, TitleDelete) != Answer::Yes)
        return;
    // Copied because z.Egn and z.Par are moved to the next person further down, while the unit is
    // still needed as a fallback.
    const std::string egn = z.Egn, unit = z.Par;
    Undo undo;
    try {
        for (auto [table, fe, fp] : {std::tuple{"zPerson", "zpEgn", "zpParent"}, std::tuple{"zMesIzm", "zmEgn", "zmParent"}}) {
            kb::dbf::Table& t = undo.open(z.firmFolder, table, m_io);
            for (const auto& row : data::readRows(t))
                if (textOf(row.record, fe) == egn && textOf(row.record, fp) == unit) {
                    t.remove(row.recno);
                    // Noted after the removal, unlike an update, so the recovery below recalls
                    // only rows that were really removed.
                    undo.steps.push_back({&t, row.recno, false, row.record, {}});
                }
        }
        // The archived mark stays as it was: the archive still holds the
        // employment, so nothing stored is missing from it.
    } catch (const std::exception&) {
        // Removed rows are still in the table under their record numbers, so recalling them is
        // enough; no field values need restoring. Each row is tried even if another fails.
        for (auto& s : undo.steps)
            try {
                s.table->recall(s.recno);
            } catch (const std::exception&) {
            }
        z.prompter().message(MsgWriteFailed, Icon::Stop, frame::TitleAttention);
        return;
    }
    // Asked before FillTree, because the rebuilt tree no longer has the deleted node to count
    // from.
    const std::optional<std::string> next = m_host->nextPersonNode();
    const std::string noiDir = z.oOb ? z.oOb->NoiDir : std::string();
    frame::spwperson(z, z.SortLica, noiDir, z.oOb ? &z.oOb->crBulNok : nullptr);
    if (z.oOb && !z.oOb->NoiPath.empty())
        m_insured->UpdateInsured();
    m_host->FillTree(false);
    EnDis(false);
    bool shown = false;
    if (next) {
        // The first ten characters are the number and the rest is the unit: '12345678900102' gives
        // '1234567890' and '0102'. The min keeps substr from throwing on a shorter key. Both are
        // set before the selection, which reads them.
        z.Egn = next->substr(0, 10);
        z.Par = next->substr(std::min<std::size_t>(10, next->size()));
        shown = m_host->selectNode(*next);
        if (!shown) {
            frame::PozLice(z);
            select(Selection::Person, false);
            shown = true;
        }
    }
    // With no next person the selection falls back to the unit of the deleted employment. The
    // number and the cursor row are cleared first so that nothing still refers to the removed
    // person.
    if (!shown) {
        z.Egn.clear();
        z.wzPersonRow.reset();
        // Without a tree the form selects the unit itself, as one without sub-units, since it has
        // just held a person.
        if (!m_host->selectNode(unit))
            select(Selection::Unit, true);
        ClearP();
    }
    Regim = 0;
    m_host->formChanged();
}

} // namespace kb::personnel

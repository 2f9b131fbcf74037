/*
 * Chooses the recipient, password and subject of a report's mail, and writes a run's payslips as
 * one PDF per group of rows. For the mail, mailInputs takes what is needed from the form,
 * chooseMail decides without touching the form, and Ret_Ml_Ps_Sb hands out one of the three
 * answers. The PDF run first clears old files if asked, then takes the groups in the order of
 * their first row and names, paginates, writes and mails one before it starts the next. An
 * exception while a file is named, laid out or written costs that file alone, and the closing
 * message counts what succeeded.
 */
#include "reports/output_stage.h"

#include <algorithm>
#include <set>

#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "platform/credentials.h"
#include "platform/text.h"

namespace kb::reports {

namespace {

// The person documents: their recipient is the selected person.
constexpr int PersonDocuments[] = {2, 3, 4, 5, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 33, 36};

// An absent field, a field that is not text and a blank text all give an empty string, so callers
// need just one test for "no address".
std::string fieldText(const expr::FieldSource& row, std::string_view upperName)
{
    data::Value v;
    if (!row.get(upperName, v) || !v.isText())
        return {};
    return std::string(text::trim(v.asText()));
}

// The type letter in front keeps values of different types apart when they display alike, such as
// the number 12 and the text "12".
std::string keyOf(const data::Value& v)
{
    return std::string(1, v.typeLetter()) + v.toDisplay();
}

// The rows of one group, lent from the report's rows.
class GroupRows final : public report::RowSource {
public:
    GroupRows(const report::RowSource& all, std::vector<std::size_t> rows) : m_all(all), m_rows(std::move(rows)) {}
    std::size_t size() const override { return m_rows.size(); }
    // `i` counts within the group and is translated to the report's row: with m_rows {0, 2},
    // row(1) is the report's row 2.
    const expr::FieldSource& row(std::size_t i) const override { return m_all.row(m_rows[i]); }

private:
    // Held by reference, so the report's rows must outlive the group.
    const report::RowSource& m_all;
    std::vector<std::size_t> m_rows;
};

std::string grouping(const std::string& pattern)
{
    // The marker is five characters long, so the expression starts at `at + 5` and runs to the
    // first ')', or to the end of the pattern when there is none. "F_#KEY(ZPEGN)" gives "ZPEGN"; a
    // pattern without the marker gives an empty string.
    const std::size_t at = pattern.find("#KEY(");
    if (at == std::string::npos)
        return {};
    const std::size_t end = pattern.find(')', at + 5);
    return pattern.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

// The UTF-8 character whose code point follows that of the text's first
// character (a Cyrillic "А" gives "Б", not a broken byte).
std::string nextCharacter(std::string_view s)
{
    // Bytes are read as unsigned, because lead bytes above 0x7F could be negative as plain char
    // and fail the comparisons below. The text must not be empty; raiseLastPart handles an empty
    // part before calling.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    char32_t cp = b(0);
    // The lead byte tells the length of the sequence. "А" is D0 90: 0x10 << 6 | 0x10 gives 0x410,
    // the increment makes it 0x411, and the encoder below writes D0 91, "Б".
    if (cp >= 0xF0 && s.size() >= 4) {
        cp = (cp & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    } else if (cp >= 0xE0 && s.size() >= 3) {
        cp = (cp & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    } else if (cp >= 0xC0 && s.size() >= 2) {
        cp = (cp & 0x1F) << 6 | (b(1) & 0x3F);
    }
    ++cp;
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

// Builds "person-doc:", the firm's part, ":" and the trimmed egn. The firm's part is the firm's
// own key with as many characters cut as "firm-mail:" has, so this depends on that prefix staying
// in step with firmPasswordKey. A change in the format would lose touch with passwords already
// stored.
std::string personPasswordKey(const std::filesystem::path& firmFolder, std::string_view egn)
{
    return "person-doc:" + frame::firmPasswordKey(firmFolder).substr(std::string_view("firm-mail:").size()) + ":" +
           std::string(text::trim(egn));
}

// No credential store, a blank egn and no stored entry all give an empty string; the caller cannot
// tell them apart.
std::string heldPersonPassword(const frame::ZFormc& z, std::string_view egn)
{
    if (!z.credentials || text::trim(egn).empty())
        return {};
    return z.credentials->get(personPasswordKey(z.firmFolder, egn)).value_or(std::string());
}

// Without a colon, find gives npos and substr takes the whole text, so a plain address passes
// through unchanged.
std::string mailAddressOf(std::string_view zkMail)
{
    return std::string(text::trim(zkMail.substr(0, zkMail.find(':'))));
}

MailChoice chooseMail(int nSpr, std::optional<std::string_view> cSubject, const MailInputs& in)
{
    MailChoice c;
    if (cSubject)
        c.subject = std::string(*cSubject);
    // Without the automatic address, the caller's subject is all that is filled in; address and
    // password stay empty.
    if (!in.autoMl)
        return c;
    const bool personDocument =
        std::find(std::begin(PersonDocuments), std::end(PersonDocuments), nSpr) != std::end(PersonDocuments);
    const std::string personMail = mailAddressOf(in.personMail);
    // All three conditions must hold. A selected person with a blank address, or a report number
    // outside PersonDocuments, falls through to the firm's address below.
    if (in.personSelected && !personMail.empty() && personDocument) {
        c.address = personMail;
        c.password = in.personPassword ? in.personPassword() : std::string();
    }
    // The month and year are added on this path alone: "Report" becomes "Report March 2016" for
    // the firm, while a mail to the person keeps the subject as given.
    if (c.address.empty()) {
        c.address = in.firmMail;
        c.password = in.firmPassword ? in.firmPassword() : std::string();
        c.subject += " " + in.monthName + " " + std::to_string(in.year);
    }
    return c;
}

MailInputs mailInputs(frame::ZFormc& z)
{
    MailInputs in;
    const frame::ZPbl* o = z.oOb.get();
    if (!o)
        return in;
    in.autoMl = o->AutoMl == 1;
    in.personSelected = !text::trim(z.Egn).empty();
    // The row index is checked against the cursor's size; a stale or unset index leaves the
    // person's address empty, which sends the choice to the firm.
    if (z.wzPerson && z.wzPersonRow && *z.wzPersonRow < z.wzPerson->size()) {
        const data::Record& r = (*z.wzPerson)[*z.wzPersonRow];
        if (r.has("zkMail") && r["zkMail"].isText())
            in.personMail = r["zkMail"].asText();
    }
    // The two password functions hold a reference to `z` and a pointer to its oOb, so the inputs
    // must be used while the form is alive and oOb is not replaced.
    in.personPassword = [&z] { return heldPersonPassword(z, z.Egn); };
    in.firmMail = o->eMail;
    in.firmPassword = [o] { return o->PassMl; };
    // Mesec is indexed from 0 and CurMes from 1; a month outside 1 to 12 gives an empty name
    // instead of an index out of range.
    in.monthName = o->CurMes >= 1 && o->CurMes <= 12 ? o->Mesec[o->CurMes - 1] : std::string();
    in.year = o->CurGod;
    return in;
}

std::string Ret_Ml_Ps_Sb(frame::ZFormc& z, int n, int nSpr, std::optional<std::string_view> cSubject)
{
    // The whole choice is made again on each call, so a caller asking for all three parts goes
    // through it three times. Any n other than 0 and 1 gives the subject.
    const MailChoice c = chooseMail(nSpr, cSubject, mailInputs(z));
    return n == 0 ? c.address : n == 1 ? c.password : c.subject;
}

std::string raiseLastPart(std::string_view name)
{
    // A name without '_' is treated as one part: "7" gives "8". An empty last part starts at 1, so
    // "F_" gives "F_1".
    const std::size_t at = name.rfind('_');
    const std::string head(at == std::string_view::npos ? std::string_view() : name.substr(0, at + 1));
    const std::string_view part = at == std::string_view::npos ? name : name.substr(at + 1);
    if (part.empty())
        return head + "1";
    // Just the leading digits are read, and leading zeros are not restored: "F_007" gives "F_8",
    // and "F_09b" gives "F_10".
    if (part[0] >= '0' && part[0] <= '9') {
        long long v = 0;
        for (std::size_t i = 0; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
            v = v * 10 + (part[i] - '0');
        return head + std::to_string(v + 1);
    }
    return head + nextCharacter(part);
}

PdfRunResult runPdfPerPerson(const report::RowSource& rows, const PdfRunOptions& options,
                             const PdfRunServices& s, const std::string& title, int month, int year)
{
    PdfRunResult result;
    frame::Prompter& prompter = *s.prompter;
    // Runs before anything is written, otherwise it would take away this run's own files.
    if (options.deleteOld) {
        // With the error code, a folder that cannot be opened gives an empty loop instead of an
        // exception.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(options.folder, ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
            // The extension was upper-cased above, so ".pdf" matches too. A file that cannot be
            // moved is reported and the run goes on.
            if (entry.is_regular_file() && (ext == ".PDF" || ext == ".EDOX" || ext == ".P7S"))
                if (!s.trash(entry.path()))
                    prompter.message("Старият файл " + entry.path().string() + " не може да се премести в кошчето.",
                                     frame::Icon::Exclamation);
        }
    }
    const std::string key = grouping(options.pdfFile);
    const std::string subject = "Фиш " + std::to_string(month) + "'" + std::to_string(year);
    std::set<std::string> used;
    std::set<std::string> done; // group values already written
    std::vector<std::string> failed;

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const expr::FieldSource& row = rows.row(i);
        // The value is taken from the row itself. A value already in `done` was handled at its
        // first row, so its later rows are passed over.
        const std::string value = key.empty() ? std::string() : keyOf(s.evaluate(key, row));
        if (!done.insert(value).second)
            continue;
        std::vector<std::size_t> members;
        // Members need not be adjacent: keys A, B, A give the groups {0, 2} and {1}. The scan can
        // start at `i`, since an earlier row with this value would have made the group already.
        for (std::size_t j = i; j < rows.size(); ++j)
            if (j == i || (!key.empty() && keyOf(s.evaluate(key, rows.row(j))) == value))
                members.push_back(j);
        // The address and the egn come from the group's first row and stand for the whole group.
        const std::string address = mailAddressOf(fieldText(row, "ZKMAIL"));
        const std::string egn = fieldText(row, "ZPEGN");

        std::string name;
        std::filesystem::path file;
        try {
            name = s.fileName(options.pdfFile, row);
            // Compared with the names of this run, not with the folder's contents. If "F_A" is
            // taken the next is "F_B", and the loop goes on until a name is free.
            while (used.count(name))
                name = raiseLastPart(name);
            // Reserved before the write, so the name of a file that fails is not given to a later
            // group.
            used.insert(name);
            file = options.folder / (name + ".PDF");
            const GroupRows group(rows, std::move(members));
            const report::Document doc = s.paginate(group);
            s.output->writePdf(doc, file, {title, address, s.passwordOf ? s.passwordOf(egn) : std::string()});
        } catch (const std::exception& e) {
            // A file not written (or not protected) is named and not counted.
            prompter.message(e.what(), frame::Icon::Stop);
            continue;
        }
        ++result.files;

        if (!options.mail)
            continue;
        if (!address.empty()) {
            bool sent = false;
            try {
                // A throw counts like a refusal: the mail is left out of the total, while the PDF
                // stays written and counted.
                sent = s.send(address, subject, file);
            } catch (const std::exception&) {
                sent = false;
            }
            if (sent)
                ++result.mails;
        } else if (options.reportMissingMail) {
            prompter.message("Няма въведен eMail адрес на " + fieldText(row, "IME") + " с ЕГН: " + egn + ".",
                             frame::Icon::Exclamation);
        }
    }

    std::string folder = options.folder.string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // Bulgarian endings depend on the count: one file gives "Създаден 1 файл", three give
    // "Създадени 3 файла". Zero takes the singular form.
    const bool many = result.files > 1;
    result.message = std::string("Създаден") + (many ? "и" : "") + " " + std::to_string(result.files) + " файл" +
                     (many ? "а" : "") + " в папка " + folder + ".";
    if (options.mail) {
        const bool manyMails = result.mails > 1;
        result.message += std::string(" Изпратен") + (manyMails ? "и" : "") + " по електронна поща " +
                          std::to_string(result.mails) + " фиш" + (manyMails ? "а" : "") + ".";
    }
    prompter.message(result.message, frame::Icon::None, "Резултат от обработката");
    return result;
}

} // namespace kb::reports

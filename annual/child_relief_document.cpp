/*
 * Turns a declaration into a saved document in one pass: makeDeclarationDocument checks the
 * number, settles the target path, finds the template, has fillDeclaration write the cells, then
 * saves and opens the result. Exceptions from the folder, filling and saving steps become messages
 * and an empty result. Cells are addressed by table, row and column counted from 1, so the
 * templates and the numbers used here must change together. The two articles share the filling
 * code and differ in row offsets and in how many children fit.
 */
#include "annual/child_relief_document.h"

#include <algorithm>
#include <cctype>

#include "data/record.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/shell.h"
#include "platform/docx.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::annual {

namespace {

constexpr std::string_view DocExtension = ".docx";
constexpr std::string_view MsgExists = "Декларацията вече е създадена. Желаете ли да я изтрия и да я създам отново?";
constexpr std::string_view MsgNoNumber = "ЕГН на декларатора не е от 10 цифри. Документът не е създаден.";

// Tables of the template, numbered in document order.
enum Tables { Employer = 2, DeclarantTable = 4, ChildBlocks = 5, Documents = 6, DeclarationDate = 7,
              OtherParentTable = 8, OtherParentDate = 9 };
constexpr int BlockRows = 12;

std::string ddmmyyyy(const Date& d)
{
    if (d.isEmpty())
        return {};
    // The date text is yyyymmdd, so 5 March 2016 goes from 20160305 to 05032016, without
    // separators. The empty date gives an empty string.
    const std::string s = d.toDtos();
    return s.substr(6, 2) + s.substr(4, 2) + s.substr(0, 4);
}

int codeNumber(std::string_view code)
{
    const std::string c(text::trim(code));
    // The cast to unsigned char matters: isdigit is undefined for negative values, which bytes of
    // Cyrillic text can be. Blank or non-numeric codes give 0, while 02 gives 2.
    if (c.empty() || !std::all_of(c.begin(), c.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        return 0;
    return std::stoi(c);
}

bool tenDigits(std::string_view egn)
{
    // Nothing is trimmed, so a number with a blank around it is refused.
    return egn.size() == 10 && std::all_of(egn.begin(), egn.end(), [](unsigned char c) { return std::isdigit(c); });
}

void names(docx::Document& doc, int table, int row, const std::string& ime, const std::string& prez,
           const std::string& fam)
{
    doc.setCell(table, row, 1, ime);
    doc.setCell(table, row, 2, prez);
    doc.setCell(table, row, 3, fam);
}

void fillChild(docx::Document& doc, int number, const ListedChild& l)
{
    const Child& c = l.child;
    // Blocks follow each other in one table: child 1 has base 0 and rows 1 to 12, child 3 has base
    // 24 and rows 25 to 36.
    const int base = BlockRows * (number - 1);
    doc.setCell(ChildBlocks, base + 1, 1, "Таблица " + std::to_string(number));
    doc.tickCellCheckBox(ChildBlocks, base + 1, 3, codeNumber(c.typR));
    names(doc, ChildBlocks, base + 3, c.imeD, c.prezD, c.famD);
    doc.setCell(ChildBlocks, base + 3, 4, "6.4. " + identifierKind(c.egnTypD));
    doc.setCellChars(ChildBlocks, base + 4, 4, c.egnD);
    doc.tickCellCheckBox(ChildBlocks, base + 5, 2, c.mld ? 1 : 2);
    doc.setCellChars(ChildBlocks, base + 6, 1, ddmmyyyy(c.rd));
    if (c.priRod)
        doc.tickCellCheckBox(ChildBlocks, base + 7, 1, 1);
    // A number without a DRoditel row still fills the block: the names come out blank, the kind is
    // the default first one, and the number is taken from the child.
    if (!c.egn2.empty()) {
        OtherParent p;
        if (l.parent)
            p = *l.parent;
        names(doc, ChildBlocks, base + 9, p.ime, p.prez, p.fam);
        doc.setCell(ChildBlocks, base + 9, 4, "6.4. " + identifierKind(p.kind));
        doc.setCellChars(ChildBlocks, base + 10, 4, c.egn2);
    }
    if (const int situation = codeNumber(c.drVid); situation > 69)
        doc.tickCellCheckBox(ChildBlocks, base + 11, 1, situation - 74);
}

// A count of Part III: ticked when above 0, the count beside it.
void count(docx::Document& doc, int row, int n)
{
    if (n > 0)
        doc.tickCellCheckBox(Documents, row, 3, 1);
    // Written for zero as well, so the cell shows 0 beside an unticked box.
    doc.setCell(Documents, row, 4, std::to_string(n));
}

} // namespace

std::string identifierKind(int position)
{
    return IdentifierKinds[position >= 1 && position <= 4 ? position - 1 : 0];
}

Declarant certificateDeclarant(const std::filesystem::path& firmFolder, const data::Cursor& wzFish,
                               const CertificatePerson& person)
{
    Declarant d{person.egn, {}};
    // The staff list has precedence even if the certificate's row differs. With neither source the
    // names stay blank and the foreigner flag false, but the number is still set.
    if (const auto staff = staffMember(firmFolder, person.egn))
        d.person = *staff;
    else if (!wzFish.empty())
        d.person = {frame::trimmedOf(wzFish[0], "zkName"), frame::trimmedOf(wzFish[0], "zkTate"),
                    frame::trimmedOf(wzFish[0], "zkFamil"), frame::logicalOf(wzFish[0], "zkLnch")};
    return d;
}

std::string declarationStem(bool cl22g)
{
    return cl22g ? "dekl-detsa22g_" : "dekl-detsa_";
}

void fillDeclaration(docx::Document& doc, const DeclarationFirm& firm, const Declarant& declarant,
                     const DeclarationForm& form, const std::vector<ListedChild>& children)
{
    const Declaration& d = form.declaration;
    const int most = d.cl22g ? Cl22gChildren : Cl22vChildren;
    // Without zaRab the employer's table keeps whatever the template has in it.
    if (d.zaRab) {
        doc.setCell(Employer, 2, 2, firm.name);
        doc.setCellChars(Employer, 3, 2, text::trim(firm.bulstat));
        doc.setCell(Employer, 5, 2, firm.accountant + ", " + firm.title);
    }

    const StaffMember& p = declarant.person;
    doc.setCellChars(DeclarantTable, 1, 3, declarant.egn);
    doc.setCell(DeclarantTable, 1, 14, p.foreigner ? "3" : "1");
    doc.setCell(DeclarantTable, 3, 2, p.ime);
    doc.setCell(DeclarantTable, 3, 3, p.prez);
    doc.setCell(DeclarantTable, 3, 4, p.fam);
    doc.tickCellCheckBox(DeclarantTable, 4, 2, p.foreigner ? 2 : 1);

    // All copies are made before any block is filled, because rows 1 to 12 are the pattern and
    // copying them later would repeat the first child's data. For three children the copies land
    // below rows 12 and 24.
    for (int k = 1; k < static_cast<int>(children.size()); ++k)
        doc.copyRowsBelow(ChildBlocks, 1, BlockRows, BlockRows * k);
    for (std::size_t i = 0; i < children.size(); ++i)
        fillChild(doc, static_cast<int>(i) + 1, children[i]);

    // Article 22г has one more row at the top of the table, for brTelk, which pushes the other
    // counts down by one: brDekDR goes to row 3 instead of 2.
    const int k = d.cl22g ? 1 : 0;
    if (d.cl22g)
        count(doc, 2, d.brTelk);
    count(doc, 2 + k, d.brDekDR);
    count(doc, 3 + k, d.brOfDc);
    // Additional rows are counted only when there are more than the form holds; otherwise this row
    // is left as the template has it.
    if (form.extraRows > most)
        count(doc, 4 + k, form.extraRows);

    doc.setCellChars(DeclarationDate, 2, 2, ddmmyyyy(form.date));

    const OtherParent& o = form.declaring;
    names(doc, OtherParentTable, 1, o.ime, o.prez, o.fam);
    doc.setCell(OtherParentTable, 1, 4, "4. " + identifierKind(o.kind));
    doc.setCellChars(OtherParentTable, 2, 4, o.egn);
    // The role is passed as a position and ticks the box of the same number.
    doc.tickCellCheckBox(OtherParentTable, 3, 1, form.declaringRole);
    int shared = 0;
    for (const ListedChild& l : children) {
        // The check for an empty number is needed because children without another parent also
        // have an empty egn2 and would all match.
        if (o.egn.empty() || l.child.egn2 != o.egn)
            continue;
        if (shared < most) {
            // Each child takes two rows, names then number: the first uses 5 and 6, the second 7
            // and 8.
            const int row = 5 + 2 * shared;
            names(doc, OtherParentTable, row, l.child.imeD, l.child.prezD, l.child.famD);
            doc.setCell(OtherParentTable, row, 4, "8.4. " + identifierKind(l.child.egnTypD));
            doc.setCellChars(OtherParentTable, row + 1, 4, l.child.egnD);
        }
        // Counting goes on past the last printed child, so the test after the loop can tell that
        // some did not fit.
        ++shared;
    }
    if (shared > most)
        doc.tickCellCheckBox(OtherParentTable, d.cl22g ? 9 : 11, 1, 1);

    // This is the date stored with the declaration, separate from form.date written in the
    // declarant's own part above.
    doc.setCellChars(OtherParentDate, 2, 2, ddmmyyyy(d.dkDt));
    doc.replace("~CYEAR~", std::to_string(form.year));
}

std::optional<std::filesystem::path> makeDeclarationDocument(
    const std::filesystem::path& firmFolder, const std::filesystem::path& templateFolder, frame::Prompter& prompter,
    frame::Shell& shell, const Date& today, const DeclarationFirm& firm, const Declarant& declarant,
    const DeclarationForm& form, const std::vector<ListedChild>& children)
{
    // The number names a folder: only a personal number of 10 digits may.
    if (!tenDigits(declarant.egn)) {
        prompter.message(MsgNoNumber, frame::Icon::Stop);
        return std::nullopt;
    }
    const std::string stem = declarationStem(form.declaration.cl22g);
    // The name carries the day, so the question about an existing document arises only for the
    // same article on the same day; earlier days' documents are kept.
    const std::string name = stem + today.toDtos() + std::string(DocExtension);
    std::filesystem::path target;
    try {
        const std::filesystem::path folder = paths::makeFolders(firmFolder, "ZapWord\\" + declarant.egn);
        if (const auto existing = paths::findFile(folder, name)) {
            // Any answer but yes keeps the existing document. A yes deletes nothing yet: the old
            // file is replaced only when the new one is saved, so a missing template or failed
            // filling leaves it intact.
            if (prompter.ask(MsgExists, frame::Answer::No) != frame::Answer::Yes)
                return std::nullopt;
            target = *existing;
        } else {
            target = folder / name;
        }
    } catch (const std::exception& e) {
        prompter.message(e.what(), frame::Icon::Stop);
        return std::nullopt;
    }
    // The template has the article's stem without a date.
    const std::string file = stem + std::string(DocExtension);
    const std::filesystem::path wordDoc = templateFolder / "WordDoc";
    const std::optional<std::filesystem::path> source = paths::findFile(wordDoc, file);
    if (!source) {
        prompter.message("Липсва макетен файл " + file + " в папка " + wordDoc.lexically_normal().string(),
                         frame::Icon::Stop);
        return std::nullopt;
    }
    try {
        docx::Document doc = docx::Document::open(*source);
        fillDeclaration(doc, firm, declarant, form, children);
        doc.save(target); // through a temporary file renamed over the target
    } catch (const std::exception& e) {
        prompter.message(e.what(), frame::Icon::Stop);
        return std::nullopt;
    }
    // The document already exists on disk at this point, so failing to open it is only a warning
    // and the path is still returned.
    if (const shell::Result opened = shell.openPath(target); !opened.ok)
        prompter.message(opened.message, frame::Icon::Exclamation);
    return target;
}

} // namespace kb::annual

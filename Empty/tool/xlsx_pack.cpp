// kb_mkxlsx <source.xml> <target.xlsx>: builds a template workbook from its
// reviewed XML source. The source holds the styles part as it stands and
// each sheet in a short form:
//
//   <workbook-source>
//     <styleSheet xmlns="…/spreadsheetml/2006/main"> … </styleSheet>
//     <sheet name="f76" landscape="1">       (hidden="1": a hidden sheet)
//       <col min="1" max="1" width="4"/>
//       <text ref="A2" s="1">Предприятие:</text>
//       <num ref="D8" s="2">1</num>
//       <style ref="D10:AH10" s="3"/>           (styled empty cells)
//       <formula ref="J13" s="2">SUM(J12:J12)</formula>
//       <merge ref="D6:AH6"/>
//     </sheet>
//     <name name="Sum" ref="'SprFL'!$A$13:$S$13"/>   (a workbook's name)
//   </workbook-source>
//
// A sheet with protected="1" is protected without a password.
//
// Texts become inline strings, so the package needs no shared-string part.

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "platform/xlsx.h"
#include "platform/zip.h"

namespace {

namespace fs = std::filesystem;

// Put at the very start of each part, since an XML declaration may have nothing before it.
constexpr const char* Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Bound to the prefix r, which the r:id attributes of the workbook's sheets need.
constexpr const char* RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// What the source says about one cell, collected from one or more elements. isText tells an empty
// text, written as an empty string, from a cell that has only a style. The style is the index of a
// cell format in the styles part, copied as given.
struct Cell {
    std::string style, text, number, formula;
    bool isText = false;
};

// Builds a worksheet part in two steps: it gathers the source elements into cells, columns and
// merges, then writes them in the order the format demands. The map is keyed by row and column
// because rows and cells must be written in ascending order, while the source may list them in
// any.
std::string sheetXml(pugi::xml_node sheet)
{
    std::map<std::pair<int, int>, Cell> cells;
    std::ostringstream merges, cols;
    int merged = 0;
    for (pugi::xml_node n : sheet.children()) {
        const std::string name = n.name();
        // Columns and merges go to streams of their own, as the first belong before the cell data
        // and the second after it, wherever they stand in the source.
        if (name == "col") {
            cols << "<col min=\"" << n.attribute("min").value() << "\" max=\"" << n.attribute("max").value()
                 << "\" width=\"" << n.attribute("width").value() << "\" customWidth=\"1\"/>";
            continue;
        }
        if (name == "merge") {
            merges << "<mergeCell ref=\"" << n.attribute("ref").value() << "\"/>";
            ++merged;
            continue;
        }
        const std::string ref = n.attribute("ref").value();
        // Without a colon, substr takes the whole reference and the range is that one cell.
        const std::size_t colon = ref.find(':');
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        if (!kb::xlsx::parseCell(ref.substr(0, colon), r1, c1))
            throw std::runtime_error("bad cell " + ref);
        r2 = r1;
        c2 = c1;
        if (colon != std::string::npos && !kb::xlsx::parseCell(ref.substr(colon + 1), r2, c2))
            throw std::runtime_error("bad range " + ref);
        // D10:AH10 gives 31 cells in row 10. A range whose end lies before its start gives none.
        // Content given with a range is repeated in each of its cells.
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) {
                Cell& cell = cells[{r, c}];
                // Elements for the same cell add up, and one without s keeps the style set before:
                // after a style element for D10:AH10 with s="3", a text at D10 without s is still
                // written with style 3.
                if (n.attribute("s"))
                    cell.style = n.attribute("s").value();
                if (name == "text") {
                    cell.isText = true;
                    cell.text = n.text().get();
                } else if (name == "num") {
                    cell.number = n.text().get();
                } else if (name == "formula") {
                    cell.formula = n.text().get();
                }
            }
    }
    std::ostringstream out;
    out << Decl << "<worksheet xmlns=\"" << MainNs << "\" xmlns:r=\"" << RelNs << "\">";
    out << "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!cols.str().empty())
        out << "<cols>" << cols.str() << "</cols>";
    out << "<sheetData>";
    // 0 means that no row is open yet. For cells in A2, C2 and D8, row 2 is opened and gets two
    // cells, the change to 8 closes it and opens the next, and the test after the loop closes row
    // 8. Rows without cells are not written.
    int row = 0;
    for (const auto& [rc, c] : cells) {
        if (rc.first != row) {
            if (row)
                out << "</row>";
            row = rc.first;
            out << "<row r=\"" << row << "\">";
        }
        out << "<c r=\"" << kb::xlsx::cellName(rc.first, rc.second) << "\"";
        if (!c.style.empty())
            out << " s=\"" << c.style << "\"";
        // If a cell was given more than one kind of content, the formula wins, then the text, then
        // the number. The formula is written without a result; fullCalcOnLoad in the workbook has
        // it calculated on opening.
        if (!c.formula.empty())
            out << "><f>" << kb::xlsx::escapeXml(c.formula) << "</f></c>";
        else if (c.isText)
            out << " t=\"inlineStr\"><is><t xml:space=\"preserve\">" << kb::xlsx::escapeXml(c.text) << "</t></is></c>";
        else if (!c.number.empty())
            out << "><v>" << c.number << "</v></c>";
        else
            out << "/>";
    }
    if (row)
        out << "</row>";
    out << "</sheetData>";
    // From here the order is fixed by the worksheet schema: protection, merges, margins, page
    // setup. Spreadsheet programs may refuse or repair a sheet with these out of order.
    if (sheet.attribute("protected").as_bool())
        out << "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"/>";
    // Left out when there are no merges, because the element must hold at least one; the same goes
    // for cols above.
    if (merged)
        out << "<mergeCells count=\"" << merged << "\">" << merges.str() << "</mergeCells>";
    out << "<pageMargins left=\"0.4\" right=\"0.4\" top=\"0.6\" bottom=\"0.6\" header=\"0.3\" footer=\"0.3\"/>";
    out << "<pageSetup paperSize=\"9\" orientation=\""
        << (sheet.attribute("landscape").as_bool() ? "landscape" : "portrait") << "\"/>";
    out << "</worksheet>";
    return out.str();
}

// Binary mode keeps line ends as they are on Windows. The stream is a temporary, so the file is
// closed when the statement ends and can be packed afterwards.
void write(const fs::path& p, const std::string& s)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

} // namespace

// Writes the parts of the package as files into a work folder, packs them into the target and
// removes the folder. Returns 2 for wrong arguments and 1 for a failure, with its message on
// stderr.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: kb_mkxlsx <source.xml> <target.xlsx>\n";
        return 2;
    }
    try {
        pugi::xml_document src;
        if (!src.load_file(argv[1]))
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        pugi::xml_node root = src.document_element();
        const fs::path target = argv[2];
        // Stands beside the target and carries its name, so builds of different workbooks in one
        // folder do not meet: f76.xlsx uses .mkxlsx-f76.xlsx. Leftovers of an earlier run are
        // removed first.
        const fs::path work = target.parent_path() / (".mkxlsx-" + target.filename().string());
        fs::remove_all(work);

        std::ostringstream styles;
        styles << Decl;
        // Raw format adds no indentation or line breaks, so the styles go over as the source has
        // them.
        root.child("styleSheet").print(styles, "", pugi::format_raw);
        write(work / "xl/styles.xml", styles.str());

        // Three lists grow together, one entry per sheet: the content types, the workbook's sheets
        // and the relationships that join the two. A part missing from one of them makes the
        // package inconsistent.
        std::ostringstream types, wb, rels;
        types << Decl << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              << "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              << "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              << "<Override PartName=\"/xl/workbook.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              << "<Override PartName=\"/xl/styles.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
        wb << Decl << "<workbook xmlns=\"" << MainNs << "\" xmlns:r=\"" << RelNs << "\">"
           << "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
        rels << Decl << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             << "<Relationship Id=\"rIdStyles\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/>";
        // Counts from 1 and ties the lists together: the second sheet is sheet2.xml, sheetId 2 and
        // rId2 in both the workbook and its relationships. The styles use rIdStyles, which cannot
        // clash with a numbered id.
        int i = 0;
        std::vector<std::string> parts;
        for (pugi::xml_node sheet : root.children("sheet")) {
            ++i;
            const std::string part = "xl/worksheets/sheet" + std::to_string(i) + ".xml";
            write(work / part, sheetXml(sheet));
            parts.push_back(part);
            // Part names here start at the package root with a slash, whereas the relationship
            // targets below are relative to the workbook's folder xl.
            types << "<Override PartName=\"/" << part
                  << "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
            // The hidden variant closes the sheetId value and leaves its own value open for the
            // text that follows, giving sheetId="2" state="hidden" r:id="rId2".
            wb << "<sheet name=\"" << kb::xlsx::escapeXml(sheet.attribute("name").value()) << "\" sheetId=\"" << i
               << (sheet.attribute("hidden").as_bool() ? "\" state=\"hidden" : "") << "\" r:id=\"rId" << i << "\"/>";
            rels << "<Relationship Id=\"rId" << i
                 << "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                    "Target=\"worksheets/sheet"
                 << i << ".xml\"/>";
        }
        types << "</Types>";
        wb << "</sheets>";
        // Names belong between the sheets and calcPr, and the element is left out when the source
        // has none, since it may not be empty.
        if (root.child("name")) {
            wb << "<definedNames>";
            for (pugi::xml_node n : root.children("name"))
                wb << "<definedName name=\"" << kb::xlsx::escapeXml(n.attribute("name").value()) << "\">"
                   << kb::xlsx::escapeXml(n.attribute("ref").value()) << "</definedName>";
            wb << "</definedNames>";
        }
        wb << "<calcPr fullCalcOnLoad=\"1\"/></workbook>";
        rels << "</Relationships>";
        write(work / "[Content_Types].xml", types.str());
        write(work / "xl/workbook.xml", wb.str());
        write(work / "xl/_rels/workbook.xml.rels", rels.str());
        // The package's entry point: readers follow this relationship from the root to the
        // workbook, and from there to the styles and sheets.
        write(work / "_rels/.rels",
              std::string(Decl) +
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                  "Target=\"xl/workbook.xml\"/></Relationships>");

        // The fixed parts are listed by hand and the sheets come from parts, so a new kind of part
        // has to be added here as well as written above.
        kb::zip::ZipWriter zip(target);
        for (const char* p : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                              "xl/styles.xml"})
            zip.add(work / p, p);
        for (const std::string& p : parts)
            zip.add(work / p, p);
        zip.close();
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::cerr << "kb_mkxlsx: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

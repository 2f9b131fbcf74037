/*
 * Writes finished UP-2 and UP-3 rows into tables 4 and 5 of an open document and formats values
 * for the templates' expressions. Both fillers take their rows in the order given, sort nothing,
 * and keep one running table row that moves down past whatever was inserted or written. A change
 * in the number of lines a record takes therefore has to be matched in that counter. The tables
 * are changed in place, so a second fill would work on tables that have already grown.
 */
#include "annual/up_documents.h"

#include <cstdio>

#include "frame/currency.h"
#include "platform/docx.h"
#include "platform/text.h"
#include "report/slvo.h"
#include "report/text_functions.h"

namespace kb::annual {

namespace {

constexpr int Table4 = 4;
constexpr int Table5 = 5;

std::string numbered(int n, int width)
{
    return report::fixedText(n, width, 0) + ".";
}

std::string plain(double v, int decimals)
{
    return std::string(text::trim(report::fixedText(v, 20, decimals)));
}

} // namespace

std::string up2Remark(const Up2Row& row)
{
    std::string s = "В брутното възнаграждение е включено:  основна заплата";
    if (row.Klas != 0)
        s += ", прослужено време";
    if (row.Dopl != 0)
        s += ", допълнително възнаграждение";
    if (row.SocP != 0)
        s += ", социални начисления в размер на " + plain(row.SocP, 2) + " " + std::string(frame::currencyOf(row.God, row.Mes).label);
    // The currency label may end in a period of its own; then just a space follows, otherwise ". "
    // closes the sentence.
    s += !s.empty() && s.back() == '.' ? " " : ". ";
    s += "Направени са дължимите вноски в ДОО. Спазени са изискванията на чл. 96 от ППЗП, чл. 9 ал. 1 и ал. 2 от "
         "КСО и чл. 46 от НПОС.";
    return s;
}

void Fill_UP2(docx::Document& doc, const std::vector<Up2Row>& wzVed)
{
    if (wzVed.empty())
        return;
    int k = 0;
    for (const Up2Row& r : wzVed)
        if ((r.Gr == "20" || r.Gr == "50") && !r.DniB.empty())
            ++k;
    // The loop writes 2n + k rows from row 5: figures and words for each record, plus k benefit
    // lines. Two of them are already in the table, so 2(n - 1) + k are added. With 3 records and 1
    // benefit line, 5 are inserted and 7 written. Remark rows are inserted when they come up and
    // are not counted here.
    const int n = static_cast<int>(wzVed.size());
    for (int i = 0; i < 2 * (n - 1) + k; ++i)
        doc.insertRowAbove(Table4, 5);
    int early = 0, yearly = 0;
    std::string current = wzVed.front().Gr;
    int r = 5;
    for (std::size_t i = 0; i < wzVed.size(); ++i) {
        const Up2Row& row = wzVed[i];
        // The remark is built from the last record of the group just left, so its amounts and
        // currency month are that record's. Gr compares as text, and groups from "10" up get no
        // remark.
        if (row.Gr != current) {
            if (i > 0 && wzVed[i - 1].Gr < "10") {
                doc.insertRowAbove(Table4, r);
                doc.mergeCells(Table4, r, 1, 8);
                doc.setCell(Table4, r, 1, up2Remark(wzVed[i - 1]));
                ++r;
            }
            current = row.Gr;
        }
        std::string number;
        if (row.Gr == "50")
            number = " - ";
        else if (row.Gr == "20")
            number = numbered(++yearly, 2);
        else
            number = numbered(++early, 2);
        doc.setCell(Table4, r, 1, number);
        doc.setCell(Table4, r, 2, row.zdIme);
        doc.setCell(Table4, r, 3, row.OtData.toText());
        doc.setCell(Table4, r, 4, row.DoData.toText());
        doc.setCell(Table4, r, 5, std::to_string(row.God));
        doc.setCell(Table4, r, 6, std::to_string(row.Mes));
        doc.setCell(Table4, r, 7, std::to_string(row.Den));
        doc.setCell(Table4, r, 8, plain(row.Bruto, 2));
        if ((row.Gr == "20" || row.Gr == "50") && !row.DniB.empty()) {
            ++r;
            doc.mergeCells(Table4, r, 2, 8);
            doc.setCell(Table4, r, 2, "Ползвани обезщетения от НОИ: " + row.DniB);
        }
        ++r;
        doc.mergeCells(Table4, r, 2, 8);
        doc.setCell(Table4, r, 2, "Словом: " + report::Slvo(row.Bruto, row.God, row.Mes));
        ++r;
    }
}

int Fill_UP3_Ots(docx::Document& doc, double nDays, int nRow, const std::string& cLabel)
{
    if (nDays == 0)
        return 0;
    doc.insertRowAbove(Table5, nRow);
    doc.mergeCells(Table5, nRow, 1, 7);
    doc.setCell(Table5, nRow, 1,
                " - през периода ползвани " + plain(nDays, 0) + " дни " + cLabel + " признати за осигурителен стаж");
    return 1;
}

void Fill_UP3(docx::Document& doc, const std::vector<Up3Row>& crVed)
{
    // New rows go in above row r, which pushes the placeholder row down; r keeps pointing at it.
    int r = 13;
    bool overtime = false;
    for (std::size_t i = 0; i < crVed.size(); ++i) {
        const Up3Row& row = crVed[i];
        // A new row above r with the running number, position and period.
        auto periodCells = [&](int at) {
            doc.insertRowAbove(Table5, at);
            doc.setCell(Table5, at, 1, numbered(static_cast<int>(i + 1), 3));
            doc.setCell(Table5, at, 2,
                        std::string(text::trim(row.zdIme)) + " раб.вр. - " + plain(row.RabVr, 2) + "ч.");
            doc.setCell(Table5, at, 3, row.OtData.toText());
            doc.setCell(Table5, at, 4, row.DoData.toText());
        };
        if (row.Kod == '0') {
            periodCells(r);
            doc.setCell(Table5, r, 5, report::fixedText(row.God, 2, 0));
            doc.setCell(Table5, r, 6, report::fixedText(row.Mes, 2, 0));
            doc.setCell(Table5, r, 7, report::fixedText(row.Dni, 2, 0));
            doc.setCell(Table5, r, 8, plain(row.Chas, 0));
            ++r;
            // Each call returns what it added, so r stays on the placeholder: from r = 14, with
            // days in o1 and o3 only, it ends at 16.
            r += Fill_UP3_Ots(doc, row.o1, r, "платен отпуск");
            r += Fill_UP3_Ots(doc, row.o2, r, "временна неработоспособност");
            r += Fill_UP3_Ots(doc, row.o3, r, "за отглеждане на дете");
            r += Fill_UP3_Ots(doc, row.o4, r, "неплатен отпуск");
            r += Fill_UP3_Ots(doc, row.o5, r, "за бременност и раждане");
        } else {
            // The first row with another Kod ends the first section: its placeholder is deleted,
            // the row that moves up is stepped over, and writing goes on below it. r does not go
            // back, so rows with Kod '0' have to come first.
            if (!overtime) {
                overtime = true;
                doc.deleteRow(Table5, r);
                ++r;
            }
            periodCells(r);
            doc.setCell(Table5, r, 5, report::fixedText(row.Chas2005, 6, 0));
            ++r;
        }
    }
    // Removes the placeholder of the last section written; with no rows at all that is row 13
    // itself.
    doc.deleteRow(Table5, r);
}

std::string Ret_Str_Wd(const RetStrValue& cvar, int nc, int nd, bool lt)
{
    std::string s;
    if (cvar.kind == RetStrValue::Number)
        s = report::fixedText(cvar.number, nc, nd);
    else if (cvar.kind == RetStrValue::Text)
        s = cvar.text;
    return lt ? std::string(text::trim(s)) : s;
}

} // namespace kb::annual

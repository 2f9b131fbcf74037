#pragma once

// frmNoi "Трансфер към програмата на НОИ": the declaration run's result text,
// the cover letter's data of the authorising and authorised persons
// (PPIS07.MEM of the firm folder) and the two print choices.

#include <QDialog>

#include <filesystem>
#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace kb::declarations::ui {

class FrmNoi final : public QDialog {
public:
    // `year` the firm's year: before 2007 no letter data.
    FrmNoi(const std::string& message, const std::filesystem::path& firmFolder, int year,
           QWidget* parent = nullptr);

    void finish(); // "Край"

    bool letterWanted() const;
    bool d6Wanted() const;

    QPlainTextEdit* textBox() const { return m_text; }
    QCheckBox* letterBox() const { return m_letter; }
    QCheckBox* d6Box() const { return m_d6; }
    QLineEdit* person(int i) const { return m_u[i]; }

    // The first authorising person's text without the settings file.
    static std::string defaultU1();

private:
    std::filesystem::path m_folder;
    int m_year;
    QPlainTextEdit* m_text;
    QLineEdit* m_u[3];
    QCheckBox* m_letter;
    QCheckBox* m_d6;
};

} // namespace kb::declarations::ui

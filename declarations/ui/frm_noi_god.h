#pragma once

// frmNoiGod "Избор на година": the year of a past declaration program of
// the institute, and whether its DOS error fix is to be put in place.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QListWidget;

namespace kb::declarations::ui {

class FrmNoiGod final : public QDialog {
public:
    // `dosErrorOffered` tells for a year whether "Грешка в ДОС" may be ticked.
    FrmNoiGod(const std::vector<std::string>& years, std::function<bool(const std::string&)> dosErrorOffered,
              QWidget* parent = nullptr);

    bool lRet = false;
    std::string year() const;
    bool dosError() const;

    QListWidget* yearList() const { return m_years; }
    QCheckBox* dosErrorBox() const { return m_dos; }

    void finish(); // "Край"

private:
    void selected();

    std::function<bool(const std::string&)> m_offered;
    QListWidget* m_years;
    QCheckBox* m_dos;
};

} // namespace kb::declarations::ui

#pragma once

// The person search: finds person nodes of the tree whose text (personal
// number and names) contains a typed part, and selects the chosen one in the
// tree as a click would.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kb::frame::ui {

class Ole1;

class SearchPerson final : public QDialog {
    Q_OBJECT
public:
    // `tree` is not owned and outlives the dialog.
    explicit SearchPerson(Ole1& tree, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Търсене на лица от персонала по част от името или ЕГН-то";
    static constexpr const char* Prompt = "Въведете част от името или ЕГН-то на лицето:";
    static constexpr const char* NothingFound = "Няма намерени данни в зададените ограничения.";

    QLineEdit* searchBox() const { return m_box; }
    QPushButton* searchButton() const { return m_search; }
    QPushButton* positionButton() const { return m_position; }
    QPushButton* endButton() const { return m_end; }
    QTreeWidget* results() const { return m_results; }
    QLabel* messageLine() const { return m_message; }

    void search();
    void position();

private:
    void typed(const QString& text);

    Ole1& m_tree; // not owned
    // Owned by the dialog.
    QLineEdit* m_box = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_position = nullptr;
    QPushButton* m_end = nullptr;
    QTreeWidget* m_results = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace kb::frame::ui

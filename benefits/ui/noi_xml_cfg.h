#pragma once

// "Настройка на текущата фирма за работа с програмота на НОИ": the sender's
// kind and the institute's territorial office of the firm, asked once, when
// the firm's folder for the institute's desktop program is made. It has no
// way to cancel: "Край" closes it with what is chosen.

#include <QDialog>

#include "benefits/noi_xml.h"

class QComboBox;
class QPushButton;
class QRadioButton;

namespace kb::benefits::ui {

class NoiXmlCfg final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Настройка на текущата фирма за работа с програмота на НОИ";

    explicit NoiXmlCfg(const NoiCfgRequest& request, QWidget* parent = nullptr);
    NoiCfgChoice choice() const;

    // Modal; the choice when it closes.
    static NoiCfgChoice ask(const NoiCfgRequest& request, QWidget* parent);

    QRadioButton* Option1 = nullptr; // "Осигурител/Самоосигуряващ се"
    QRadioButton* Option2 = nullptr; // "Упълномощено лице"
    QComboBox* Combo1 = nullptr;     // the territorial offices
    QPushButton* Command1 = nullptr; // "Край"

protected:
    void reject() override {} // Escape does not close it
};

} // namespace kb::benefits::ui

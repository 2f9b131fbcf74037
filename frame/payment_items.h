#pragma once

// FrmUpgr's rules: making a firm accrual or deduction kind from a template
// kind of the release, renaming a kind and changing its closing rule, the
// algorithm update from the templates of Empty\NewData\, and the print
// cursor wrNstPer. The dialog in ui/ shows the state held here.

#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"

namespace kb::frame {

class Prompter;
class ZFormc;

inline constexpr std::string_view UpgrCaption = "Настроика на разплащателни пера";
inline constexpr std::string_view MsgDuplicateCode = "Въведеният от вас код вече съществува!";
inline constexpr std::string_view TitleDuplicateCode = "ДУБЛИРАН КОД!";
inline constexpr std::string_view MsgPriorityWarning =
    "ВНИМАНИЕ! Приоритета за изчисляване на перата е по възходящ ред на кода! Въведеният от вас код може да е след "
    "преводите по картови сметки и сумата ще е отрицателна във ведомостта. Желателно е кода да е по малък от 900. "
    "Ако не е сигурно какво правите ви съветваме да се откажете!";
inline constexpr std::string_view MsgRetiredKind = "Избраното перо вече е изтрито и не може да се коригира!";
inline constexpr std::string_view MsgAskUpdate =
    "ВНИМАНИЕ! Актуализацията на алгоритмите за изчисляване на начисления и удръжки се пуска когато сте получили от "
    "разработчика инструкция за обновяване на алгоритмите! Тази точка се пуска, само от един компютър. Не трябва да "
    "има стартирана друга програма за заплати в този момент. Ще продължите ли?";
inline constexpr std::string_view MsgUpdateDone = "Актуализацията мина успешно!";
inline constexpr std::string_view MsgAskPrintFirm = "Настройките на текущата фирма ли желаете да разпечатвате?";
inline constexpr std::string_view TitleAskPrintFirm = "ТЕКУЩА ФИРМА ИЛИ ОБЩИ НАСТРОЙКИ";
inline constexpr std::string_view PrintSubject = "Справка за настройка на разплажателни пера";
inline constexpr std::string_view RetiredKind = "-  ";

class FrmUpgr {
public:
    // The context outlives the dialog.
    explicit FrmUpgr(ZFormc& zformc);

    // The choice: false accruals (zRekwN, oN), true deductions (zRekwU, oU).
    bool deductions = false;
    int Mode = -1; // 0 new kind, 1 correction, -1 the starting state
    int Chk = 0;
    bool lAktu = false;

    // The inputs.
    int templateIndex = -1; // into templates(), new kinds
    int kindIndex = -1;     // into firmKinds(), corrections
    std::string code;       // own code, 3 characters
    std::string name;       // up to 30 characters
    int closing = 0;        // 1 "Постоянно", 2 "Eднократно", 0 none

    std::string caption() const;
    bool updateEnabled() const; // the firm's current year before 2010

    // "Ново перо": the template kinds not retired, ordered by zrKod.
    void startNew();
    const std::vector<data::Record>& templates() const { return m_templates; }
    // Choosing a template kind: its help text; the code proposed when the firm
    // does not use it; the closing rule from the template.
    void chooseTemplate(int index);

    // "Корекция старо": the firm's kinds.
    void startCorrection();
    const std::vector<data::Record>& firmKinds() const { return m_kinds; }
    // False (with its message) for a retired kind; the choice is then cleared.
    bool chooseKind(int index, Prompter& prompter);

    // The help text shown for the chosen kind.
    std::string helpText() const;

    // After each change of the code, the name or the closing rule: messages
    // for a duplicate code (then false) and the priority warning; true when
    // "Запис" is enabled.
    bool checkSave(Prompter& prompter, bool codeChanged);

    // "Запис": stores the kind, reloads oN or oU, returns to the starting
    // state. False when the inputs are not complete or the code is taken.
    bool save(Prompter& prompter);

    // "Отказ".
    void cancel();

    // "Актуализация": asks first; true when the update ran (lAktu set).
    bool algorithmUpdate(Prompter& prompter);

    // The print cursor wrNstPer of the firm's (or the release's) kinds.
    data::Cursor printCursor(bool firm) const;

private:
    std::vector<data::Record> readKinds(bool templ) const;
    bool codeTaken(std::string_view code) const;

    ZFormc* m_z; // not owned
    std::vector<data::Record> m_templates;
    std::vector<data::Record> m_kinds;
};

} // namespace kb::frame

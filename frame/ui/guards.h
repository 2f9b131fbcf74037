#pragma once

// The messages of the unsaved-edit guards (stop icon, "ВНИМАНИЕ!", two
// lines): the tree's click and the page-switch guard share them.

namespace kb::frame::ui::guards {

inline constexpr const char* PersonEditing =
    "Опитвате се да въведете или да коригирате лице!\n"
    "Ако наистина се отказвате от операцията натиснете бутон Отказ.";
inline constexpr const char* PaySheetChanged =
    "Променели сте данните на лицето в месечни изменения!\n"
    "Ако наистина се отказвате от промените натиснете бутон Отказ.";
inline constexpr const char* CalendarEditing =
    "Опитвате се да променяте системния календар!\n"
    "Ако наистина се отказвате от операцията натиснете бутон Отказ.";
inline constexpr const char* FirmDataChanged =
    "Направили сте промени в общите данни!\n"
    "Ако наистина се отказвате от промените натиснете бутон Отказ.";

} // namespace kb::frame::ui::guards

#pragma once

// A user's action that calls the core: what the core throws (a table held by
// another user, a refused write, a stored formula that fails) is shown in a
// stop box titled "ГРЕШКА!" with its message, and the program goes on. The
// core leaves its data as it was when it throws; the page stays as it is.

#include <exception>
#include <utility>

#include "frame/prompter.h"

namespace kb::frame::ui {

inline constexpr const char* MsgUnknownError = "Неочаквана грешка. Операцията е прекратена.";

// Runs `action`; false when it threw (the error has been shown).
template <class Action>
bool uiAction(Prompter& prompter, Action&& action)
{
    try {
        std::forward<Action>(action)();
        return true;
    } catch (const std::exception& e) {
        prompter.message(e.what(), Icon::Stop, TitleError);
    } catch (...) {
        prompter.message(MsgUnknownError, Icon::Stop, TitleError);
    }
    return false;
}

} // namespace kb::frame::ui

#pragma once

// Bounds that keep one evaluation of a stored text finite in time and memory,
// whatever the text: stored formulas come from shared folders and upgrade
// scripts, and a bad one must fail, never hang.

#include <cstddef>
#include <string>
#include <string_view>

namespace kb::expr {

// No text the evaluator makes (a function's result, a concatenation) may pass
// this many characters.
inline constexpr std::size_t MaxTextLength = 1000000;

// One evaluation, with everything evaluated inside it (TYPE(), procedures
// running other formulas), may take this many steps: each node evaluated is
// one, and text work one for every TextBytesPerStep bytes handled.
inline constexpr long MaxSteps = 1000000;
inline constexpr std::size_t TextBytesPerStep = 64;

// Whether a text of these parts, joined, has more than MaxTextLength
// characters; characters are counted only when the bytes could pass it.
bool tooLongText(std::string_view a, std::string_view b = {});

// "текстът би бил по-дълъг от 1000000 знака"
std::string tooLongTextMessage();

} // namespace kb::expr

/*
 * Hands each conversion between byte encodings on to platform/text.
 */
#include "frame/encoding.h"

#include "platform/text.h"

namespace kb::frame {

std::string CyrToDos(std::string_view cp1251)
{
    return text::cp1251BytesToMik(cp1251);
}

std::string CyrToWin(const std::string& mik)
{
    return text::mikBytesToCp1251(mik);
}

std::string CyrToWin(const data::Value& mik)
{
    // A number or another value that is not text gives the empty text too.
    if (!mik.isText())
        return {};
    return CyrToWin(mik.asText());
}

std::string W1251TOUTF8(std::string_view cp1251)
{
    return text::cp1251ToUtf8(cp1251);
}

} // namespace kb::frame

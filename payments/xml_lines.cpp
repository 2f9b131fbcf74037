/*
 * Builds XML text line by line in one growing buffer; the other writers all go through raw(),
 * which alone adds the indentation and the line end.
 */
#include "payments/xml_lines.h"

namespace kb::payments {

// "A&B" becomes "A&amp;B", and a CR LF pair becomes two blanks. Quotes are left unchanged, so the
// result suits element texts, not attribute values.
std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r':
        case '\n': out += ' '; break;
        default: out += c;
        }
    }
    return out;
}

void XmlLines::raw(int indent, std::string_view line)
{
    // The indent must not be negative: the cast would turn it into a huge count.
    m_text.append(static_cast<std::size_t>(indent), ' ');
    m_text += line;
    m_text += "\r\n";
}

void XmlLines::element(int indent, std::string_view name, std::string_view text)
{
    raw(indent, "<" + std::string(name) + ">" + xmlEscape(text) + "</" + std::string(name) + ">");
}

void XmlLines::open(int indent, std::string_view tag)
{
    raw(indent, "<" + std::string(tag) + ">");
}

void XmlLines::close(int indent, std::string_view name)
{
    raw(indent, "</" + std::string(name) + ">");
}

} // namespace kb::payments

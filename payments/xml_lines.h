#pragma once

// The XML of the bank files, written line by line: each element on its own
// line at the indentation the bank's program expects, lines ended by CR LF,
// the reserved characters of element texts as entities.

#include <string>
#include <string_view>

namespace kb::payments {

// "&", "<" and ">" as entities; CR and LF as blanks.
std::string xmlEscape(std::string_view text);

class XmlLines {
public:
    // A line as it stands, after `indent` blanks.
    void raw(int indent, std::string_view line);
    // <name>text</name>, the text escaped.
    void element(int indent, std::string_view name, std::string_view text);
    void open(int indent, std::string_view tag);  // <tag>; `tag` may hold attributes
    void close(int indent, std::string_view name); // </name>
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace kb::payments

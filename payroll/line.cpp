/*
 * Gives checked access to the columns of one accrual or deduction line by their 1-based numbers,
 * over an array that starts at 0. The typed readers turn a value of another type into 0, an empty
 * date or empty text, so a column can be read before it is filled.
 */
#include "payroll/line.h"

#include <stdexcept>

namespace kb::payroll {

namespace {

std::size_t index(int c)
{
    if (c < 1 || c > LineColumns)
        throw std::out_of_range("line column " + std::to_string(c) + " outside 1..20");
    // Column 20 gives element 19, the last one.
    return static_cast<std::size_t>(c - 1);
}

const std::string& emptyText()
{
    // code() returns a reference, so its fallback must outlive the call.
    static const std::string s;
    return s;
}

} // namespace

Line::Line() = default;

Line::Line(std::string code, std::string name)
{
    m_col[0] = data::Value(std::move(code));
    m_col[1] = data::Value(std::move(name));
}

void Line::reset(std::string_view code, std::string_view name)
{
    // A text equal to the one wanted is kept, not made again.
    if (!m_col[0].isText() || m_col[0].asText() != code)
        m_col[0] = data::Value(code);
    if (!m_col[1].isText() || m_col[1].asText() != name)
        m_col[1] = data::Value(name);
    // Element 2 is column 3, the first after code and name.
    for (std::size_t c = 2; c < m_col.size(); ++c)
        if (!m_col[c].isNull())
            m_col[c] = data::Value();
}

data::Value& Line::operator()(int c)
{
    return m_col[index(c)];
}

const data::Value& Line::operator()(int c) const
{
    return m_col[index(c)];
}

const std::string& Line::code() const
{
    return m_col[0].isText() ? m_col[0].asText() : emptyText();
}

double Line::amount() const
{
    return number(AmountColumn);
}

double Line::number(int c) const
{
    const data::Value& v = (*this)(c);
    return v.isNumber() ? v.asNumber() : 0.0;
}

Date Line::date(int c) const
{
    const data::Value& v = (*this)(c);
    return v.isDate() ? v.asDate() : Date();
}

} // namespace kb::payroll

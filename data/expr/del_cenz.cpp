/*
 * Answers whether a code is absent from one field of a reference table. Registration folds the
 * permitted table and field pairs into the procedure's closure; each call folds its two names,
 * checks the pair against that list and scans the rows until one matches. A refused name, a failed
 * read and a type mismatch all end as a ProcedureError.
 */
#include "data/expr/del_cenz.h"

#include "data/expr/eval_error.h"
#include "data/expr/object.h"
#include "data/expr/operators.h"
#include "platform/text.h"

namespace kb::expr {

namespace {

bool sameCode(const Value& code, const Value& field)
{
    // An empty field matches no code. The test precedes the type check, which would throw for any
    // code that is not itself null.
    if (field.isNull())
        return false;
    if (code.isText() && field.isText())
        return kb::text::trimRight(code.asText()) == kb::text::trimRight(field.asText());
    if (code.type() != field.type())
        throw ProcedureError("кодът е " + std::string(data::typeName(code.type())) + ", а полето е "
                                 + std::string(data::typeName(field.type())),
                             ErrorKind::TypeMismatch);
    return compareValues(code, field, true, Op::EqEq) == 0;
}

} // namespace

void addDelCenz(Procedures& procedures, TableReader& reader, std::vector<TableField> allowed)
{
    // Folded once here, because the lambda compares them with == against the folded call
    // arguments.
    for (TableField& a : allowed) {
        a.table = foldName(a.table);
        a.field = foldName(a.field);
    }
    procedures.add(
        "DelCenz", 3, 3,
        [&reader, allowed = std::move(allowed)](CallContext&, const Args& a) {
            const Value& code = a[0];
            const std::string table = foldName(kb::text::trim(a.text(1)));
            const std::string field = foldName(kb::text::trim(a.text(2)));
            bool listed = false;
            for (const TableField& t : allowed)
                listed = listed || (t.table == table && t.field == field);
            if (!listed)
                throw ProcedureError("таблицата „" + a.text(1) + "“ с поле „" + a.text(2)
                                         + "“ не е сред разрешените справочни таблици",
                                     ErrorKind::NotAllowed);
            bool found = false;
            const bool read = reader.scan(table, field, [&](const Value& v) {
                // Returning false below stops the scan at the first match, so no later row
                // overwrites found.
                found = sameCode(code, v);
                return !found;
            });
            if (!read)
                throw ProcedureError("таблицата „" + a.text(1) + "“ или полето „" + a.text(2)
                                         + "“ не може да бъде прочетено");
            return Value(!found);
        },
        Effects::None);
}

} // namespace kb::expr

#pragma once

// The firm's tables as DelCenz reads them: a code-deletion check over the
// reference codes that persons carry. Only the pairs listed in
// delCenzTables() are readable; the firm folder is read at each call, so
// another user's rows are seen.

#include <vector>

#include "data/expr/del_cenz.h"

namespace kb::frame {

class ZFormc;

class FirmTableReader final : public expr::TableReader {
public:
    explicit FirmTableReader(const ZFormc& zformc) : m_zformc(&zformc) {}
    bool scan(std::string_view table, std::string_view field,
              const std::function<bool(const expr::Value&)>& visit) override;

private:
    const ZFormc* m_zformc; // not owned
};

// The tables and fields whose codes come from a reference list: the
// education level (zCenz) and the district (zOkrazi) of a person.
std::vector<expr::TableField> delCenzTables();

} // namespace kb::frame

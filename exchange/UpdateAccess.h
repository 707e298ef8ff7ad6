#pragma once
// Rules of the ACT!-to-table engine that need no ACT! and no form.
#include <QString>

namespace db {
class TKADaoTable;
}

// The field is one of the fields of an index of the table (whole names, ignoring case: "ID"
// is not part of an index over "CustomerID"). Index fields of existing rows are never
// overwritten by an exchange.
bool IsIndexedField(const db::TKADaoTable& table, const QString& fieldName);

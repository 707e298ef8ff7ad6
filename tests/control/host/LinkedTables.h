#pragma once
// Linked databases made for a test and linked to the form (ChangeDBTest.cpp).
#include "control/BrindleImpl1.h"
#include "control/BrindleLinks.h"

#include <QList>
#include <QStringList>

namespace tablestest {
// An engine database with the statements run and the saved queries ({name, SQL}) made.
void MakeDatabase(const QString& file, const QStringList& statements, const QList<QStringList>& queries,
                  const QString& password);
// The form linked to a database as the record's one and connected, on the table.
TTableObj& Link(TBrindle& f, const QString& file, const QString& table);
}  // namespace tablestest

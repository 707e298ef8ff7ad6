#pragma once
// A server's table as a SQLite virtual table: every statement that reads it asks the server for
// the rows it needs, with the conditions and the order the server evaluates as SQLite would
// (comparisons of a column with a value, IN lists, IS NULL, LIKE with a fixed prefix), every
// value bound; SQLite checks its conditions again over the rows that come back, and evaluates
// alone what the server cannot (Jet functions, joins with local tables). Nothing of the table
// is kept but the keys of the rows seen, where the key is not one integer column.
#include "platform/jet/engine/odbc/OdbcConnection.h"

#include <QHash>
#include <optional>
#include <vector>

namespace plat::jet {

// A table of the server: its columns and its primary key, read from the server's catalogue.
struct TOdbcTableShape {
    QString Quoted;  // the table's name in the server's SQL
    QList<TFieldDesc> Fields;
    QStringList Names;  // the columns' names in the server's SQL
    QList<TOdbcColumn> Columns;
    QList<bool> Nullable;
    QList<int> KeyColumns;  // empty: the table has no primary key and is read only

    // The rowid of a row is its key's value where the key is one integer column; otherwise a
    // number the table gives each key it meets.
    bool IntegerKey() const {
        return KeyColumns.size() == 1 && Columns[KeyColumns[0]].Cell == TOdbcCell::Integer;
    }
    // The rowid of the key values (in KeyColumns' order).
    int64_t RowidOf(const TRow& key);
    // The key values of a rowid given out; nullopt for one never given.
    std::optional<TRow> KeyOf(int64_t rowid) const;

private:
    QHash<QByteArray, int64_t> rowids_;
    std::vector<TRow> keys_;  // by rowid - 1
};

// Adds the server's condition that column (named name in the server's SQL) compares with a value
// as the engine compares what it reads of the column: op is SQLite's constraint operator (EQ, GT,
// GE, LT, LE). Numbers compare by value (a decimal column 0.1 with 0.1, not with the double
// nearest to it); times and timestamps, which the engine reads to the second, as every instant
// of the value's second. The condition may hold for more rows than the engine's, never for
// fewer. False, adding nothing, where the server cannot compare the value so.
bool AddComparison(const TOdbcColumn& column, const QString& name, int op, const TStored& value,
                   QStringList& conditions, QList<TOdbcValue>& values);
// Whether AddComparison's equality is "name = ?" with one parameter, as an IN list needs.
bool IsPlainEquality(const TOdbcColumn& column);

// Makes schema.name of db the virtual table of the server's table.
void ServeOdbcTable(TSqlite& db, std::shared_ptr<const TOdbcConnection> connection,
                    std::shared_ptr<TOdbcTableShape> shape, const QString& schema, const QString& name);

}  // namespace plat::jet

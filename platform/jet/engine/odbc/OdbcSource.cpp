#include "platform/jet/engine/odbc/OdbcSource.h"

#include "platform/jet/engine/Values.h"
#include "platform/jet/engine/odbc/OdbcConnection.h"
#include "platform/jet/engine/odbc/OdbcVirtualTable.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

using namespace dao;

namespace plat::jet {
namespace {

using ConnectionPtr = std::shared_ptr<const TOdbcConnection>;

// Rows a server cursor gives at a time: a screen of rows and more, in one round trip.
constexpr int CursorBlockRows = 1024;

// A table of the server.
struct TServerTable {
    QString Schema;  // "" for a server without schemas
    QString Name;
};

// A column's DAO type and size from its ODBC type and size, and how its cells are read.
struct TColumnType {
    int16_t Type;
    TOdbcCell Cell;
};

TColumnType columnType(int64_t sqlType, int64_t size) {
    const bool shortValue = size > 0 && size <= 255;
    switch (sqlType) {
        case SQL_BIT:
            return {dbBoolean, TOdbcCell::Boolean};
        case SQL_TINYINT:
            return {dbByte, TOdbcCell::Integer};
        case SQL_SMALLINT:
            return {dbInteger, TOdbcCell::Integer};
        case SQL_INTEGER:
            return {dbLong, TOdbcCell::Integer};
        case SQL_BIGINT:
            return {dbBigInt, TOdbcCell::Integer};
        case SQL_REAL:
            return {dbSingle, TOdbcCell::Real};
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return {dbDouble, TOdbcCell::Real};
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            // A double keeps 15 digits; a column of more (or of no precision) is read as text.
            return {dbDecimal, size > 0 && size <= std::numeric_limits<double>::digits10 ? TOdbcCell::Real
                                                                                       : TOdbcCell::Decimal};
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP:
            return {dbDate, TOdbcCell::Date};
        case SQL_GUID:
            return {dbGUID, TOdbcCell::Guid};
        case SQL_BINARY:
        case SQL_VARBINARY:
            return {shortValue ? dbBinary : dbLongBinary, TOdbcCell::Bytes};
        case SQL_LONGVARBINARY:
            return {dbLongBinary, TOdbcCell::Bytes};
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            return {shortValue ? dbText : dbMemo, TOdbcCell::Text};
        default:  // long texts, intervals and types of the server's own: read as text
            return {dbMemo, TOdbcCell::Text};
    }
}

QString text(const TOdbcConnection& connection, const TOdbcHandle& statement, int column) {
    const TStored value = connection.Cell(statement, column, TOdbcCell::Text);
    return IsNull(value) ? QString() : std::get<QString>(value);
}

int64_t integer(const TOdbcConnection& connection, const TOdbcHandle& statement, int column) {
    const TStored value = connection.Cell(statement, column, TOdbcCell::Integer);
    return IsNull(value) ? 0 : std::get<int64_t>(value);
}

QString noColumns(const QString& table) {
    return QStringLiteral("ODBC--call failed. The server gives no columns of '%1'.").arg(table);
}

// A table's shape as the server's catalogue tells it. A driver that cannot tell the primary key
// leaves the table without one (read only).
std::shared_ptr<TOdbcTableShape> readShape(const TOdbcConnection& connection, const TServerTable& table) {
    auto shape = std::make_shared<TOdbcTableShape>();
    shape->Quoted = connection.Quoted(table.Schema, table.Name);
    {
        const std::unique_ptr<TOdbcHandle> statement = connection.Statement();
        const QString schema = connection.Pattern(table.Schema);
        const QString name = connection.Pattern(table.Name);
        SQLWCHAR* const inSchema = table.Schema.isEmpty() ? nullptr : OdbcText(schema);
        connection.Check(
            SQLColumnsW(statement->Get(), nullptr, 0, inSchema, SQL_NTS, OdbcText(name), SQL_NTS, nullptr, 0),
            *statement);
        for (SQLRETURN rc; (rc = SQLFetch(statement->Get())) != SQL_NO_DATA;) {
            connection.Check(rc, *statement);
            // A driver that ignores the pattern's escapes gives similar names too.
            if (text(connection, *statement, 2) != table.Schema || text(connection, *statement, 3) != table.Name)
                continue;
            // Cells are read in column order, as every driver allows.
            TFieldDesc column;
            column.Name = text(connection, *statement, 4);
            const int64_t sqlType = integer(connection, *statement, 5);
            const int64_t size = integer(connection, *statement, 7);
            const int64_t digits = integer(connection, *statement, 9);
            const bool nullable = integer(connection, *statement, 11) != SQL_NO_NULLS;
            const TColumnType type = columnType(sqlType, size);
            column.Type = type.Type;
            column.Size = IsSizedType(type.Type) ? int32_t(size) : FixedSize(type.Type);
            shape->Fields << column;
            shape->Names << connection.Quoted({}, column.Name);
            shape->Columns << TOdbcColumn{SQLSMALLINT(sqlType), SQLULEN(std::max<int64_t>(size, 0)),
                                          SQLSMALLINT(std::max<int64_t>(digits, 0)), type.Cell};
            shape->Nullable << nullable;
        }
    }
    if (shape->Fields.isEmpty())
        connection.Context().Raise(errOdbcCallFailed, noColumns(table.Name));
    const std::unique_ptr<TOdbcHandle> statement = connection.Statement();
    SQLWCHAR* const inSchema = table.Schema.isEmpty() ? nullptr : OdbcText(table.Schema);
    if (!SQL_SUCCEEDED(
            SQLPrimaryKeysW(statement->Get(), nullptr, 0, inSchema, SQL_NTS, OdbcText(table.Name), SQL_NTS)))
        return shape;
    QList<std::pair<int64_t, int>> keys;  // by their place in the key
    for (SQLRETURN rc; (rc = SQLFetch(statement->Get())) != SQL_NO_DATA;) {
        // Part of a key would name more than one row.
        if (!SQL_SUCCEEDED(rc))
            return shape;
        const QString name = text(connection, *statement, 4);
        const int64_t place = integer(connection, *statement, 5);
        const auto column = std::find_if(shape->Fields.cbegin(), shape->Fields.cend(),
                                         [&](const TFieldDesc& c) { return c.Name == name; });
        if (column == shape->Fields.cend())
            return shape;
        keys << std::make_pair(place, int(column - shape->Fields.cbegin()));
    }
    std::sort(keys.begin(), keys.end());
    for (const auto& key : keys)
        shape->KeyColumns << key.second;
    return shape;
}

// The rows of a table, read with one statement as the engine asks for them.
class TOdbcTable final : public TExternalTable {
public:
    TOdbcTable(const ConnectionPtr& connection, const std::shared_ptr<TOdbcTableShape>& shape)
        : shape_(shape), rows_(connection, shape->Names, shape->Columns, shape->Quoted) {}

    QList<TFieldDesc> Columns() const override { return shape_->Fields; }
    bool Next(TRow& row) override { return rows_.Next(row); }

private:
    std::shared_ptr<TOdbcTableShape> shape_;
    TOdbcRows rows_;
};

// Writes a table's changes to the server, naming each row by its primary key and by the values
// read of the columns it sets, so that another user's change in between is a conflict, never
// overwritten. Each call is one statement, of its own in the driver's autocommit mode, or part
// of the server's transaction while a workspace transaction is open.
class TOdbcWriter final : public TExternalWriter {
public:
    TOdbcWriter(ConnectionPtr connection, std::shared_ptr<TOdbcTableShape> shape)
        : connection_(std::move(connection)), shape_(std::move(shape)) {}

    bool ReadsAtSource() const override { return true; }

    // Columns left Null take the server's defaults, so a key the server makes may be left out.
    int64_t Insert(const QList<TCellChange>& cells) override {
        QStringList names, marks;
        QList<TOdbcValue> values;
        TRow key(shape_->KeyColumns.size());
        for (const TCellChange& cell : cells) {
            const int column = columnOf(cell.Column);
            if (IsNull(cell.Value))
                continue;
            names << shape_->Names[column];
            marks << QStringLiteral("?");
            values << TOdbcValue{cell.Value, shape_->Columns[column]};
            if (const qsizetype at = shape_->KeyColumns.indexOf(column); at >= 0)
                key[at] = cell.Value;
        }
        QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(shape_->Quoted)
                                      : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(shape_->Quoted, names.join(", "), marks.join(", "));
        // The server may make the key, or change the values given (rounding a decimal, a
        // default, a trigger): where it tells the key of the row it made, that names the row.
        if (connection_->Returns()) {
            QStringList keyNames;
            QList<TOdbcCell> kinds;
            for (const int column : shape_->KeyColumns) {
                keyNames << shape_->Names[column];
                kinds << shape_->Columns[column].Cell;
            }
            TRow made;
            connection_->Change(sql + QStringLiteral(" RETURNING ") + keyNames.join(", "), values, &made, kinds);
            if (made.size() == key.size())
                key = made;
        } else {
            connection_->Change(sql, values);
            if (shape_->IntegerKey() && IsNull(key[0]))
                key[0] = madeKey(cells);
        }
        return std::any_of(key.cbegin(), key.cend(), IsNull) ? 0 : rowidOf(key);
    }

    int64_t Change(int64_t rowid, const QList<TCellChange>& cells) override {
        TRow key = keyOf(rowid);
        const TRow old = key;
        QStringList sets;
        QList<TOdbcValue> values;
        QList<TCellChange> read;
        for (const TCellChange& cell : cells) {
            const int column = columnOf(cell.Column);
            // Unchanged key columns are left alone: a server may refuse to set a key it makes.
            const qsizetype keyAt = shape_->KeyColumns.indexOf(column);
            if (keyAt >= 0 && old[keyAt] == cell.Value)
                continue;
            if (keyAt >= 0)
                key[keyAt] = cell.Value;
            sets << shape_->Names[column] + QStringLiteral(" = ?");
            values << TOdbcValue{cell.Value, shape_->Columns[column]};
            read << cell;
        }
        if (sets.isEmpty())
            return rowid;
        changeRow(QStringLiteral("UPDATE %1 SET %2").arg(shape_->Quoted, sets.join(", ")), values, old, read);
        return key == old ? rowid : rowidOf(key);
    }

    void Remove(int64_t rowid, const QList<TCellChange>& read) override {
        changeRow(QStringLiteral("DELETE FROM %1").arg(shape_->Quoted), {}, keyOf(rowid), read);
    }

    void BeginTrans(int level) override { connection_->BeginTrans(level); }
    void EndTrans(int level, bool commit) override { connection_->EndTrans(level, commit); }
    bool MayRefuseCommit() const override { return true; }

private:
    int columnOf(const QString& name) const {
        for (qsizetype i = 0; i < shape_->Fields.size(); ++i)
            if (shape_->Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        connection_->Context().Raise(errItemNotFound);
    }

    TRow keyOf(int64_t rowid) const {
        const std::optional<TRow> key = shape_->KeyOf(rowid);
        if (!key)
            raiseConflict();
        return *key;
    }

    int64_t rowidOf(const TRow& key) const {
        if (!shape_->IntegerKey())
            return shape_->RowidOf(key);
        if (const auto* number = std::get_if<int64_t>(&key[0]))
            return *number;
        const auto* real = std::get_if<double>(&key[0]);
        return real ? int64_t(std::llround(*real)) : 0;
    }

    // The key the server gave a new row: the greatest of the rows holding the row's values.
    TStored madeKey(const QList<TCellChange>& cells) const {
        QStringList conditions;
        QList<TOdbcValue> values;
        for (const TCellChange& cell : cells)
            if (!IsNull(cell.Value))
                addMatch(columnOf(cell.Column), cell.Value, conditions, values);
        const int column = shape_->KeyColumns[0];
        TOdbcRows rows(connection_, {QStringLiteral("MAX(%1)").arg(shape_->Names[column])},
                       {shape_->Columns[column]},
                       shape_->Quoted + (conditions.isEmpty() ? QString() : " WHERE " + conditions.join(" AND ")),
                       values);
        TRow row;
        return rows.Next(row) ? row.value(0) : TStored();
    }

    // The condition that a column holds a value read, as the engine read it: Null-aware, numbers
    // by value, times and timestamps to the second. A value the server cannot compare so is left
    // unchecked.
    void addMatch(int column, const TStored& value, QStringList& conditions, QList<TOdbcValue>& values) const {
        const QString& name = shape_->Names[column];
        if (IsNull(value))
            conditions << name + QStringLiteral(" IS NULL");
        else
            AddComparison(shape_->Columns[column], name, SQLITE_INDEX_CONSTRAINT_EQ, value, conditions, values);
    }

    // Runs the statement on the row of the key whose columns hold the values read; none (another
    // user changed or deleted it) is a conflict.
    void changeRow(const QString& statement, QList<TOdbcValue> values, const TRow& key,
                   const QList<TCellChange>& read) {
        QStringList conditions;
        for (qsizetype i = 0; i < shape_->KeyColumns.size(); ++i)
            addMatch(shape_->KeyColumns[i], key[i], conditions, values);
        for (const TCellChange& cell : read)
            if (const int column = columnOf(cell.Column); !shape_->KeyColumns.contains(column))
                addMatch(column, cell.Read, conditions, values);
        if (connection_->Change(statement + QStringLiteral(" WHERE ") + conditions.join(" AND "), values) == 0)
            raiseConflict();
    }

    [[noreturn]] void raiseConflict() const {
        connection_->Context().Raise(errWriteConflict);
    }

    ConnectionPtr connection_;
    std::shared_ptr<TOdbcTableShape> shape_;
};

class TOdbcSource final : public TExternalSource {
public:
    explicit TOdbcSource(ConnectionPtr connection) : connection_(std::move(connection)) {}

    QString ConnectText() const override { return QStringLiteral("ODBC;") + connection_->CompletedConnectionString(); }

    QStringList TableNames() override {
        const std::unique_ptr<TOdbcHandle> statement = connection_->Statement();
        const QString all = QStringLiteral("%"), kinds = QStringLiteral("TABLE,VIEW");
        connection_->Check(SQLTablesW(statement->Get(), nullptr, 0, OdbcText(all), SQL_NTS, OdbcText(all), SQL_NTS,
                                      OdbcText(kinds), SQL_NTS),
                           *statement);
        const QString user = connection_->UserName();
        QStringList names;
        tables_.clear();
        exact_.clear();
        qualified_.clear();
        for (SQLRETURN rc; (rc = SQLFetch(statement->Get())) != SQL_NO_DATA;) {
            connection_->Check(rc, *statement);
            const TServerTable table{text(*connection_, *statement, 2), text(*connection_, *statement, 3)};
            const bool defaultSchema = table.Schema.isEmpty() ||
                                       table.Schema.compare(QLatin1String("public"), Qt::CaseInsensitive) == 0 ||
                                       table.Schema.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 ||
                                       table.Schema.compare(user, Qt::CaseInsensitive) == 0;
            const QString name = defaultSchema ? table.Name : table.Schema + '.' + table.Name;
            if (!exact_.contains(name)) {
                exact_.insert(name, table);
                if (!tables_.contains(name.toUpper()))
                    tables_.insert(name.toUpper(), table);
                names << name;
            }
            // A default-schema table also answers to its qualified name, as a linker that lists
            // every table with its schema gives it.
            if (defaultSchema && !table.Schema.isEmpty()) {
                exact_.insert(table.Schema + '.' + table.Name, table);
                if (!tables_.contains((table.Schema + '.' + table.Name).toUpper()))
                    tables_.insert((table.Schema + '.' + table.Name).toUpper(), table);
            }
            qualified_ << (table.Schema.isEmpty() ? table.Name : table.Schema + '.' + table.Name);
        }
        return names;
    }

    QStringList QualifiedTableNames() override {
        TableNames();
        return qualified_;
    }

    std::unique_ptr<TExternalTable> OpenTable(const QString& name) override {
        return std::make_unique<TOdbcTable>(connection_, readShape(*connection_, find(name)));
    }

    // A table with a primary key can be written; those without (views among them) are read only.
    bool ServeTable(TSqlite& db, const QString& table, const QString& schema, const QString& name,
                    std::shared_ptr<TExternalWriter>& writer) override {
        const std::shared_ptr<TOdbcTableShape> shape = readShape(*connection_, find(table));
        ServeOdbcTable(db, connection_, shape, schema, name);
        if (!shape->KeyColumns.isEmpty())
            writer = std::make_shared<TOdbcWriter>(connection_, shape);
        return true;
    }

    // The tables as listed last (listed again when one asked for is not among them), and the
    // columns of them all, one call per schema they live in: a table the server gives no
    // columns of is refused, as loading it would refuse it. A driver that cannot list the
    // columns of a whole schema at once (the call fails, or lists none) has the tables linked
    // one by one.
    std::optional<QHash<QString, TRefusal>> CheckTables(const QStringList& names) override {
        bool listedNow = false;
        if (tables_.isEmpty() ||
            std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return !listed(n); })) {
            TableNames();
            listedNow = true;
        }
        QHash<QString, TRefusal> refused;
        QHash<std::pair<QString, QString>, QStringList> asked;  // listed by schema and name
        QSet<QString> schemas;
        for (const QString& name : names)
            if (const TServerTable* table = listed(name); !table) {
                refused.insert(name, {errObjectNotFound, notFound(name)});
            } else {
                asked[{table->Schema, table->Name}] << name;
                schemas.insert(table->Schema);
            }
        if (asked.isEmpty())
            return refused;
        // Past a few schemas one call lists them all, the server's own catalogues among them.
        constexpr qsizetype CallsPerCheck = 8;
        if (schemas.size() > CallsPerCheck)
            schemas = {QStringLiteral("%")};
        // Linked one by one, the tables are found in a list read now.
        const auto oneByOne = [&]() -> std::optional<QHash<QString, TRefusal>> {
            if (!listedNow)
                TableNames();
            return std::nullopt;
        };
        bool anyColumn = false;
        for (const QString& schema : std::as_const(schemas)) {
            const std::unique_ptr<TOdbcHandle> statement = connection_->Statement();
            const QString pattern = schema == QLatin1String("%") ? schema : connection_->Pattern(schema);
            const QString all = QStringLiteral("%");
            SQLWCHAR* const inSchema = schema.isEmpty() ? nullptr : OdbcText(pattern);
            if (!SQL_SUCCEEDED(
                    SQLColumnsW(statement->Get(), nullptr, 0, inSchema, SQL_NTS, OdbcText(all), SQL_NTS, nullptr, 0)))
                return oneByOne();
            for (SQLRETURN rc; (rc = SQLFetch(statement->Get())) != SQL_NO_DATA; anyColumn = true) {
                if (!SQL_SUCCEEDED(rc))
                    return oneByOne();
                asked.remove({text(*connection_, *statement, 2), text(*connection_, *statement, 3)});
            }
        }
        // A driver that takes no pattern for the table lists nothing at all.
        if (!anyColumn)
            return oneByOne();
        // A table gone since the tables were listed gives no columns either: the server tells
        // which it still has.
        if (!asked.isEmpty() && !listedNow)
            TableNames();
        for (auto table = asked.cbegin(); table != asked.cend(); ++table)
            for (const QString& name : *table)
                refused.insert(name, listed(name)
                                         ? TRefusal{errOdbcCallFailed, noColumns(table.key().second)}
                                         : TRefusal{errObjectNotFound, notFound(name)});
        return refused;
    }

private:
    static QString notFound(const QString& name) {
        return QStringLiteral("The database engine could not find the object '%1'. Make sure the object exists and "
                              "that you spell its name and the path name correctly.")
            .arg(name);
    }

    const TServerTable& find(const QString& name) {
        if (!listed(name))
            TableNames();
        const TServerTable* table = listed(name);
        if (!table)
            connection_->Context().Raise(errObjectNotFound, notFound(name));
        return *table;
    }

    // The table of a name as listed last: the one of that very name, else the first whose name
    // differs only in case (a server's names may differ only so: mixed and "MiXeD").
    const TServerTable* listed(const QString& name) const {
        if (const auto table = exact_.constFind(name); table != exact_.cend())
            return &*table;
        const auto table = tables_.constFind(name.toUpper());
        return table == tables_.cend() ? nullptr : &*table;
    }

    ConnectionPtr connection_;
    QMap<QString, TServerTable> tables_;  // by the name given out, in upper case: the first listed
    QHash<QString, TServerTable> exact_;  // by the name given out
    QStringList qualified_;                // as listed, each with its schema
};

bool namesSource(const QString& key) { return key == "DSN" || key == "DRIVER" || key == "FILEDSN"; }

// The keys of the connection: the connect text's, with those of a database name that is itself
// a connect text ("ODBC;DSN=...;UID=...") where the connect text lacks them; a plain database
// name is the data source when neither names one.
TConnect odbcSettings(const TConnect& connect, const QString& database) {
    TConnect settings = connect;
    const TConnect named = TConnect::Parse(database);
    if (named.IsOdbc()) {
        for (auto key = named.Keys.cbegin(); key != named.Keys.cend(); ++key)
            settings.Keys.insert(key.key(), settings.Keys.value(key.key(), key.value()));
    } else if (!database.isEmpty() && std::none_of(settings.Keys.keyBegin(), settings.Keys.keyEnd(), namesSource)) {
        settings.Keys.insert(QStringLiteral("DSN"), database);
    }
    return settings;
}

}  // namespace

QString OdbcConnectionString(const TConnect& connect, const QString& database) {
    const QHash<QString, QString> keys = odbcSettings(connect, database).Keys;
    QStringList names = keys.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return std::make_pair(!namesSource(a), a) < std::make_pair(!namesSource(b), b);
    });
    QStringList parts;
    for (const QString& name : names)
        parts << TConnect::Item(name, keys.value(name));
    return parts.join(';');
}

std::unique_ptr<TExternalSource> OpenOdbcSource(TEngineContext& context, const TConnect& connect,
                                                const QString& database) {
    const TConnect settings = odbcSettings(connect, database);
    // Errors name the data source, else the driver, else the file data source.
    QString label;
    for (const char* key : {"FILEDSN", "DRIVER", "DSN"})
        if (!settings.Value(key).isEmpty())
            label = settings.Value(key);
    // A driver that would take a whole result into memory before giving its first row
    // (PostgreSQL's) reads it through a server cursor instead, a block of rows at a time; drivers
    // pass over keys they do not know.
    QString connection = OdbcConnectionString(connect, database);
    if (settings.Value("USEDECLAREFETCH").isEmpty())
        connection += QStringLiteral(";UseDeclareFetch=1;Fetch=%1").arg(CursorBlockRows);
    return std::make_unique<TOdbcSource>(std::make_shared<const TOdbcConnection>(
        context, connection, label,
        QStringList{settings.Value("PWD"), settings.Value("PASSWORD")}));
}

}  // namespace plat::jet

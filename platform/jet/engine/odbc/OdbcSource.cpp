#include "platform/jet/engine/odbc/OdbcSource.h"

#include "platform/jet/engine/Values.h"
#include "platform/jet/engine/odbc/OdbcConnection.h"

#include <QHash>
#include <QMap>
#include <algorithm>

using namespace dao;

namespace plat::jet {
namespace {

using ConnectionPtr = std::shared_ptr<const TOdbcConnection>;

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
            return {dbDecimal, TOdbcCell::Real};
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

// What a writer needs of a table: its server name, its columns as parameters, its primary key,
// and the key values of each row the engine holds, by the row's place (its key to the engine).
struct TTableShape {
    TServerTable Table;
    QStringList Names;  // quoted for the server
    QList<TOdbcColumn> Columns;
    QList<int> KeyColumns;  // empty: the table has no primary key
    QHash<int64_t, TRow> Keys;
    int64_t LastPlace = 0;

    TRow KeyOf(const TRow& row) const {
        TRow key;
        for (const int column : KeyColumns)
            key << row.value(column);
        return key;
    }
};

// The rows of a table, read with one statement as the engine asks for them.
class TOdbcTable final : public TExternalTable {
public:
    TOdbcTable(ConnectionPtr connection, const TServerTable& table)
        : connection_(std::move(connection)), shape_(std::make_shared<TTableShape>()) {
        shape_->Table = table;
        readColumns(table);
        readPrimaryKey(table);
        rows_ = std::make_unique<TOdbcRows>(connection_, shape_->Names, shape_->Columns,
                                            connection_->Quoted(table.Schema, table.Name));
    }

    QList<TFieldDesc> Columns() const override { return columns_; }

    bool Next(TRow& row) override {
        if (!rows_->Next(row))
            return false;
        if (!shape_->KeyColumns.isEmpty())
            shape_->Keys.insert(++shape_->LastPlace, shape_->KeyOf(row));
        return true;
    }

    const std::shared_ptr<TTableShape>& Shape() const { return shape_; }

private:
    void readColumns(const TServerTable& table) {
        const std::unique_ptr<TOdbcHandle> statement = connection_->Statement();
        const QString schema = connection_->Pattern(table.Schema);
        const QString name = connection_->Pattern(table.Name);
        SQLWCHAR* const inSchema = table.Schema.isEmpty() ? nullptr : OdbcText(schema);
        connection_->Check(
            SQLColumnsW(statement->Get(), nullptr, 0, inSchema, SQL_NTS, OdbcText(name), SQL_NTS, nullptr, 0),
            *statement);
        for (SQLRETURN rc; (rc = SQLFetch(statement->Get())) != SQL_NO_DATA;) {
            connection_->Check(rc, *statement);
            // A driver that ignores the pattern's escapes gives similar names too.
            if (text(*connection_, *statement, 2) != table.Schema || text(*connection_, *statement, 3) != table.Name)
                continue;
            // Cells are read in column order, as every driver allows.
            TFieldDesc column;
            column.Name = text(*connection_, *statement, 4);
            const int64_t sqlType = integer(*connection_, *statement, 5);
            const int64_t size = integer(*connection_, *statement, 7);
            const int64_t digits = integer(*connection_, *statement, 9);
            const TColumnType type = columnType(sqlType, size);
            column.Type = type.Type;
            column.Size = IsSizedType(type.Type) ? int32_t(size) : FixedSize(type.Type);
            columns_ << column;
            shape_->Names << connection_->Quoted({}, column.Name);
            shape_->Columns << TOdbcColumn{SQLSMALLINT(sqlType), SQLULEN(std::max<int64_t>(size, 0)),
                                           SQLSMALLINT(std::max<int64_t>(digits, 0)), type.Cell};
        }
        if (columns_.isEmpty())
            connection_->Context().Raise(errOdbcCallFailed,
                                         QStringLiteral("ODBC--call failed. The server gives no columns of '%1'.")
                                             .arg(table.Name));
    }

    // A driver that cannot tell the primary key leaves the table without one (read only).
    void readPrimaryKey(const TServerTable& table) {
        const std::unique_ptr<TOdbcHandle> statement = connection_->Statement();
        SQLWCHAR* const inSchema = table.Schema.isEmpty() ? nullptr : OdbcText(table.Schema);
        if (!SQL_SUCCEEDED(SQLPrimaryKeysW(statement->Get(), nullptr, 0, inSchema, SQL_NTS, OdbcText(table.Name),
                                           SQL_NTS)))
            return;
        QList<int> keys;
        for (SQLRETURN rc; (rc = SQLFetch(statement->Get())) != SQL_NO_DATA;) {
            // Part of a key would name more than one row.
            if (!SQL_SUCCEEDED(rc))
                return;
            const QString name = text(*connection_, *statement, 4);
            const auto column = std::find_if(columns_.cbegin(), columns_.cend(),
                                             [&](const TFieldDesc& c) { return c.Name == name; });
            if (column == columns_.cend())
                return;
            keys << int(column - columns_.cbegin());
        }
        shape_->KeyColumns = keys;
    }

    ConnectionPtr connection_;
    QList<TFieldDesc> columns_;
    std::shared_ptr<TTableShape> shape_;
    std::unique_ptr<TOdbcRows> rows_;
};

// "The database engine stopped the process because you and another user are attempting to
// change the same data at the same time."
constexpr int32_t errWriteConflict = 3197;

// Writes a table's changes to the server, naming each row by its primary key; each call is one
// statement, of its own in the driver's autocommit mode, or part of the server's transaction
// while a workspace transaction is open.
class TOdbcWriter final : public TExternalWriter {
public:
    TOdbcWriter(ConnectionPtr connection, std::shared_ptr<TTableShape> shape)
        : connection_(std::move(connection)),
          shape_(std::move(shape)),
          table_(connection_->Quoted(shape_->Table.Schema, shape_->Table.Name)) {}

    // Columns left Null take the server's defaults, so a key the server makes may be left out.
    int64_t Append(const TRow& row) override {
        QStringList names, marks;
        QList<TOdbcValue> values;
        for (qsizetype i = 0; i < shape_->Columns.size(); ++i)
            if (!IsNull(row.value(i))) {
                names << shape_->Names[i];
                marks << QStringLiteral("?");
                values << TOdbcValue{row[i], shape_->Columns[i]};
            }
        markKeys();
        connection_->Change(names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_)
                                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                   .arg(table_, names.join(", "), marks.join(", ")),
                             values);
        shape_->Keys.insert(++shape_->LastPlace, shape_->KeyOf(row));
        return shape_->LastPlace;
    }

    void Update(int64_t key, const TRow& row) override {
        const TRow old = shape_->Keys.value(key);
        QStringList sets;
        QList<TOdbcValue> values;
        for (qsizetype i = 0; i < shape_->Columns.size(); ++i) {
            // Unchanged key columns are left alone: a server may refuse to set a key it makes.
            const qsizetype keyAt = shape_->KeyColumns.indexOf(int(i));
            if (keyAt >= 0 && old.value(keyAt) == row.value(i))
                continue;
            sets << shape_->Names[i] + QStringLiteral(" = ?");
            values << TOdbcValue{row.value(i), shape_->Columns[i]};
        }
        if (sets.isEmpty())
            return;
        changeRow(QStringLiteral("UPDATE %1 SET %2").arg(table_, sets.join(", ")), values, old);
        shape_->Keys.insert(key, shape_->KeyOf(row));
    }

    void Delete(int64_t key) override {
        changeRow(QStringLiteral("DELETE FROM %1").arg(table_), {}, shape_->Keys.value(key));
        shape_->Keys.remove(key);
    }

    void BeginTrans(int level) override {
        keys_.Begin(level);
        connection_->BeginTrans(level);
    }

    // The server ends the level first: when it refuses to commit, it has rolled back, and the
    // rows' keys go back with it.
    void EndTrans(int level, bool commit) override {
        try {
            connection_->EndTrans(level, commit);
        } catch (...) {
            endKeys(level, false);
            throw;
        }
        endKeys(level, commit);
    }

    bool MayRefuseCommit() const override { return true; }

private:
    // Before a change: the writer keeps the rows' keys as they are, to go back to with the server.
    void markKeys() {
        if (keys_.NeedsMark())
            keys_.Add(shape_->Keys);
    }

    void endKeys(int level, bool commit) {
        if (std::optional<QHash<int64_t, TRow>> keys = keys_.End(level, commit); keys && !commit)
            shape_->Keys = std::move(*keys);
    }

    // Runs the statement on the row of the key values; a row the server no longer has under
    // them (changed or deleted by another user) is a conflict.
    void changeRow(const QString& statement, QList<TOdbcValue> values, const TRow& key) {
        QStringList conditions;
        for (qsizetype i = 0; i < shape_->KeyColumns.size(); ++i) {
            const int column = shape_->KeyColumns[i];
            conditions << shape_->Names[column] + QStringLiteral(" = ?");
            values << TOdbcValue{key.value(i), shape_->Columns[column]};
        }
        markKeys();
        if (connection_->Change(statement + QStringLiteral(" WHERE ") + conditions.join(" AND "), values) == 0)
            connection_->Context().Raise(errWriteConflict,
                                         QStringLiteral("The database engine stopped the process because you and "
                                                        "another user are attempting to change the same data at "
                                                        "the same time."));
    }

    ConnectionPtr connection_;
    std::shared_ptr<TTableShape> shape_;
    QString table_;
    TUndoMarks<QHash<int64_t, TRow>> keys_;  // the rows' keys as each transaction level began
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
        for (SQLRETURN rc; (rc = SQLFetch(statement->Get())) != SQL_NO_DATA;) {
            connection_->Check(rc, *statement);
            const TServerTable table{text(*connection_, *statement, 2), text(*connection_, *statement, 3)};
            const bool defaultSchema = table.Schema.isEmpty() ||
                                       table.Schema.compare(QLatin1String("public"), Qt::CaseInsensitive) == 0 ||
                                       table.Schema.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 ||
                                       table.Schema.compare(user, Qt::CaseInsensitive) == 0;
            const QString name = defaultSchema ? table.Name : table.Schema + '.' + table.Name;
            if (!tables_.contains(name.toUpper())) {
                tables_.insert(name.toUpper(), table);
                names << name;
            }
        }
        return names;
    }

    std::unique_ptr<TExternalTable> OpenTable(const QString& name) override {
        if (!tables_.contains(name.toUpper()))
            TableNames();
        const auto table = tables_.constFind(name.toUpper());
        if (table == tables_.cend())
            connection_->Context().Raise(errObjectNotFound,
                                         QStringLiteral("The database engine could not find the object '%1'. Make "
                                                        "sure the object exists and that you spell its name and the "
                                                        "path name correctly.")
                                             .arg(name));
        auto opened = std::make_unique<TOdbcTable>(connection_, *table);
        shapes_.insert(name.toUpper(), opened->Shape());
        return opened;
    }

    // The writer of the table opened last under the name, for the rows read from it; null for a
    // table without a primary key (views among them).
    std::shared_ptr<TExternalWriter> OpenWriter(const QString& name) override {
        const std::shared_ptr<TTableShape> shape = shapes_.take(name.toUpper());
        if (!shape || shape->KeyColumns.isEmpty())
            return nullptr;
        return std::make_shared<TOdbcWriter>(connection_, shape);
    }

private:
    ConnectionPtr connection_;
    QMap<QString, TServerTable> tables_;  // by the name given out, in upper case
    QHash<QString, std::shared_ptr<TTableShape>> shapes_;  // of the tables opened, by name in upper case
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
    return std::make_unique<TOdbcSource>(std::make_shared<const TOdbcConnection>(
        context, OdbcConnectionString(connect, database), label,
        QStringList{settings.Value("PWD"), settings.Value("PASSWORD")}));
}

}  // namespace plat::jet

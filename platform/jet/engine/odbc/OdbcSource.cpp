#include "platform/jet/engine/odbc/OdbcSource.h"

#include "platform/jet/engine/Values.h"
#include "platform/jet/engine/odbc/OdbcConnection.h"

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

// The rows of a table, read with one statement as the engine asks for them.
class TOdbcTable final : public TExternalTable {
public:
    TOdbcTable(ConnectionPtr connection, const TServerTable& table) : connection_(std::move(connection)) {
        readColumns(table);
        QStringList names;
        for (const TFieldDesc& column : columns_)
            names << connection_->Quoted({}, column.Name);
        statement_ = connection_->Statement();
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2").arg(names.join(", "), connection_->Quoted(table.Schema, table.Name));
        connection_->Check(SQLExecDirectW(statement_->Get(), OdbcText(sql), SQL_NTS), *statement_);
    }

    QList<TFieldDesc> Columns() const override { return columns_; }

    bool Next(TRow& row) override {
        const SQLRETURN rc = SQLFetch(statement_->Get());
        if (rc == SQL_NO_DATA)
            return false;
        connection_->Check(rc, *statement_);
        row.clear();
        for (qsizetype i = 0; i < cells_.size(); ++i)
            row << connection_->Cell(*statement_, int(i + 1), cells_[i]);
        return true;
    }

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
            const TColumnType type = columnType(sqlType, size);
            column.Type = type.Type;
            column.Size = IsSizedType(type.Type) ? int32_t(size) : FixedSize(type.Type);
            columns_ << column;
            cells_ << type.Cell;
        }
        if (columns_.isEmpty())
            connection_->Context().Raise(errOdbcCallFailed,
                                         QStringLiteral("ODBC--call failed. The server gives no columns of '%1'.")
                                             .arg(table.Name));
    }

    ConnectionPtr connection_;
    QList<TFieldDesc> columns_;
    QList<TOdbcCell> cells_;
    std::unique_ptr<TOdbcHandle> statement_;
};

class TOdbcSource final : public TExternalSource {
public:
    explicit TOdbcSource(ConnectionPtr connection) : connection_(std::move(connection)) {}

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
        return std::make_unique<TOdbcTable>(connection_, *table);
    }

private:
    ConnectionPtr connection_;
    QMap<QString, TServerTable> tables_;  // by the name given out, in upper case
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
    for (const QString& name : names) {
        const QString value = keys.value(name);
        const bool braced = value != value.trimmed() || value.contains(';') || value.contains('{') ||
                            value.contains('}') || value.contains('=');
        parts << name + '=' + (braced ? '{' + QString(value).replace('}', QLatin1String("}}")) + '}' : value);
    }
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

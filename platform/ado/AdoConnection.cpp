/*
 * Opens ODBC connections and lists their catalogs and tables, and provides helpers for connection
 * strings. An OLE DB string is parsed into upper-case keys and rewritten as an ODBC string for SQL
 * Server, and each value is quoted only where it needs to be. TAdoConnection holds the environment
 * and connection handles from Open or OpenOdbc until Close or the destructor. The passwords found
 * in either string are kept so that they are masked in any driver message put into an EAdoError.
 * SqlServerSources lists server names from a FreeTDS configuration file.
 */
#include "platform/ado/AdoConnection.h"

#include "platform/odbc/OdbcInstaller.h"

#include <sql.h>
#include <sqlext.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTextStream>

namespace plat::ado {

namespace {

// Views the string's UTF-16 storage as SQLWCHAR without copying, so the pointer lives only as long
// as the QString. The const is cast away because the ODBC declarations take non-const pointers.
SQLWCHAR* wide(const QString& text) { return reinterpret_cast<SQLWCHAR*>(const_cast<ushort*>(text.utf16())); }

// True when the value has a leading or trailing blank, which ParseOleDb would trim from an
// unquoted value.
bool outerBlank(const QString& value) {
    return !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
}

// The driver's messages of the last call on a handle, one a line.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QStringList lines;
    SQLWCHAR state[6], text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Records are numbered from 1 and read until SQLGetDiagRecW stops succeeding. length is the
    // full message length in characters, so it is clamped to the buffer, keeping one place for the
    // terminator.
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, text,
                                                         SQLSMALLINT(std::size(text)), &length));
         ++i)
        lines << QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                                    std::min<qsizetype>(length, std::size(text) - 1));
    return lines.join('\n');
}

QString cell(SQLHSTMT statement, SQLUSMALLINT column) {
    SQLWCHAR buffer[512];
    SQLLEN length = 0;
    // A failed read and a NULL column both give an empty string. length is in bytes, so 20 bytes
    // gives 10 characters, capped at 511.
    if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &length)) ||
        length == SQL_NULL_DATA)
        return {};
    const qsizetype chars = std::min<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), std::size(buffer) - 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), chars);
}

// A statement that is freed with the scope.
struct TStatement {
    SQLHSTMT Handle = SQL_NULL_HSTMT;
    // Freeing on destruction releases the handle even when raise throws out of Catalogs or Tables.
    ~TStatement() {
        if (Handle != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, Handle);
    }
};

}  // namespace

// The value is returned unchanged unless it holds ; " ' or =, or has outer blanks. Otherwise it is
// wrapped in double quotes with each inner quote doubled, so ab"c becomes "ab""c".
QString OleDbValue(const QString& value) {
    if (!value.contains(';') && !value.contains('"') && !value.contains('\'') && !value.contains('=') &&
        !outerBlank(value))
        return value;
    return '"' + QString(value).replace('"', QLatin1String("\"\"")) + '"';
}

// Braces enclose the value and each closing brace is doubled, so x}y;z becomes {x}}y;z}. A value
// that starts with { is braced as well, or it would be read as a braced value.
QString OdbcValue(const QString& value) {
    if (!value.contains(';') && !value.contains('}') && !value.contains('%') && !value.contains('=') &&
        !value.startsWith('{') && !outerBlank(value))
        return value;
    return '{' + QString(value).replace('}', QLatin1String("}}")) + '}';
}

// Keys are trimmed and upper-cased, and the first occurrence of a key wins. A value in double or
// single quotes ends at its unpaired closing quote, with a doubled quote standing for one, and
// anything after it up to the next ; is dropped. An unquoted value runs to the next ; and is
// trimmed. For example, Data Source = srv; Password='a;''b' gives DATA SOURCE=srv and
// PASSWORD=a;'b.
QHash<QString, QString> ParseOleDb(const QString& text) {
    QHash<QString, QString> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype equals = text.indexOf('=', i);
        if (equals < 0)
            break;
        const QString key = text.mid(i, equals - i).trimmed().toUpper();
        qsizetype j = equals + 1;
        while (j < n && text[j] == ' ')
            ++j;
        QString value;
        if (j < n && (text[j] == '"' || text[j] == '\'')) {
            const QChar quote = text[j++];
            for (; j < n; ++j) {
                if (text[j] == quote) {
                    if (j + 1 < n && text[j + 1] == quote) {
                        value += quote;
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j];
            }
            const qsizetype end = text.indexOf(';', j);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = text.indexOf(';', j);
            value = text.mid(j, (end < 0 ? n : end) - j).trimmed();
            i = end < 0 ? n : end + 1;
        }
        if (!key.isEmpty() && !pairs.contains(key))
            pairs.insert(key, value);
    }
    return pairs;
}

QHash<QString, QString> ParseOdbc(const QString& text) {
    QHash<QString, QString> pairs;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype equals = text.indexOf('=', i);
        if (equals < 0)
            break;
        QString key = text.mid(i, equals - i);
        // Only the text after the last ; before the = is the key, so a fragment without = is
        // skipped rather than joined to the next key.
        key = key.mid(key.lastIndexOf(';') + 1).trimmed().toUpper();
        qsizetype j = equals + 1;
        QString value;
        // A braced value runs to its unpaired }, with }} standing for one. Unlike in ParseOleDb,
        // an unbraced value is not trimmed.
        if (j < n && text[j] == '{') {
            for (++j; j < n; ++j) {
                if (text[j] == '}') {
                    if (j + 1 < n && text[j + 1] == '}') {
                        value += '}';
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j];
            }
        } else {
            const qsizetype end = text.indexOf(';', j);
            value = text.mid(j, (end < 0 ? n : end) - j);
            j = end < 0 ? n : end;
        }
        // Anything between a closing brace and the next ; is dropped.
        const qsizetype end = text.indexOf(';', j);
        i = end < 0 ? n : end + 1;
        if (!key.isEmpty() && !pairs.contains(key))
            pairs.insert(key, value);
    }
    return pairs;
}

// For example, Data Source=srv;Initial Catalog=db;Integrated Security=SSPI gives the driver for
// SQL Server, SERVER=srv, DATABASE=db and Trusted_Connection=Yes. Without SSPI or true, UID and
// PWD are always added, and they are empty when the OLE DB string lacks them.
QString OdbcConnectionOf(const QString& oledb) {
    const QHash<QString, QString> pairs = ParseOleDb(oledb);
    QStringList items{QStringLiteral("DRIVER=") + OdbcValue(OdbcDriverFor(QStringLiteral("SQL Server"))),
                      QStringLiteral("SERVER=") + OdbcValue(pairs.value(QStringLiteral("DATA SOURCE")))};
    if (const QString database = pairs.value(QStringLiteral("INITIAL CATALOG")); !database.isEmpty())
        items << QStringLiteral("DATABASE=") + OdbcValue(database);
    const QString security = pairs.value(QStringLiteral("INTEGRATED SECURITY"));
    if (security.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0 ||
        security.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        items << QStringLiteral("Trusted_Connection=Yes");
    } else {
        items << QStringLiteral("UID=") + OdbcValue(pairs.value(QStringLiteral("USER ID")));
        items << QStringLiteral("PWD=") + OdbcValue(pairs.value(QStringLiteral("PASSWORD")));
    }
    return items.join(';');
}

TAdoConnection::~TAdoConnection() { Close(); }

void TAdoConnection::Open(const QString& oledb, int timeoutSeconds) {
    // Seeds the masking list with the OLE DB password. OpenOdbc keeps it, drops empty entries and
    // adds the ODBC string's PWD and PASSWORD values.
    secrets_ = QStringList{ParseOleDb(oledb).value(QStringLiteral("PASSWORD"))};
    OpenOdbc(OdbcConnectionOf(oledb), timeoutSeconds);
}

void TAdoConnection::OpenOdbc(const QString& connectionString, int timeoutSeconds) {
    // Reopening an open connection first releases the old handles.
    Close();
    secrets_.removeAll(QString());
    timeout_ = timeoutSeconds;
    const QHash<QString, QString> pairs = ParseOdbc(connectionString);
    secrets_ << pairs.value(QStringLiteral("PWD")) << pairs.value(QStringLiteral("PASSWORD"));
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_)))
        throw EAdoError(QStringLiteral("The ODBC driver manager is not available."));
    // ODBC 3 behaviour must be set on the environment before a connection handle is allocated from
    // it.
    SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
    // The same number of seconds limits the login and later requests on the connection. Catalogs
    // and Tables also use it as their query timeout.
    SQLSetConnectAttr(connection_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeout_)), 0);
    SQLSetConnectAttr(connection_, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeout_)), 0);
    SQLSMALLINT length = 0;
    // With SQL_DRIVER_NOPROMPT and no window handle, the driver never asks the user for missing
    // values and fails instead.
    if (!SQL_SUCCEEDED(SQLDriverConnectW(connection_, nullptr, wide(connectionString), SQL_NTS, nullptr, 0, &length,
                                         SQL_DRIVER_NOPROMPT))) {
        const QString said = diagnostics(SQL_HANDLE_DBC, connection_);
        // Both handles are freed here on failure, so the object is left closed and a later Close
        // or the destructor has nothing to free.
        SQLFreeHandle(SQL_HANDLE_DBC, connection_);
        connection_ = nullptr;
        SQLFreeHandle(SQL_HANDLE_ENV, environment_);
        environment_ = nullptr;
        QString text = said.isEmpty() ? QStringLiteral("The connection could not be opened.") : said;
        // Each non-empty password is replaced by asterisks wherever it appears, so a driver
        // message that quotes the connection string doesn't show it.
        for (const QString& secret : secrets_)
            if (!secret.isEmpty())
                text.replace(secret, QStringLiteral("*****"));
        throw EAdoError(text);
    }
}

void TAdoConnection::Close() {
    if (connection_) {
        SQLDisconnect(connection_);
        SQLFreeHandle(SQL_HANDLE_DBC, connection_);
        connection_ = nullptr;
    }
    if (environment_) {
        SQLFreeHandle(SQL_HANDLE_ENV, environment_);
        environment_ = nullptr;
    }
}

// Always throws. The driver's own messages are used, masked, and what is used when the driver gave
// none.
void TAdoConnection::raise(short type, void* handle, const QString& what) const {
    QString text = diagnostics(type, handle);
    for (const QString& secret : secrets_)
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("*****"));
    throw EAdoError(text.isEmpty() ? what : text);
}

QStringList TAdoConnection::Catalogs() const {
    if (!connection_)
        throw EAdoError(QStringLiteral("The connection is closed."));
    TStatement statement;
    SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement.Handle);
    SQLSetStmtAttr(statement.Handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeout_)), 0);
    // SQL_ALL_CATALOGS with empty schema, table and type arguments is the ODBC special case that
    // returns one row per catalog, with the name in column 1. Blank and repeated names are
    // skipped.
    const QString all = QStringLiteral(SQL_ALL_CATALOGS), none;
    if (!SQL_SUCCEEDED(SQLTablesW(statement.Handle, wide(all), SQL_NTS, wide(none), 0, wide(none), 0, wide(none), 0)))
        raise(SQL_HANDLE_STMT, statement.Handle, QStringLiteral("The databases could not be listed."));
    QStringList names;
    while (SQL_SUCCEEDED(SQLFetch(statement.Handle)))
        if (const QString name = cell(statement.Handle, 1); !name.isEmpty() && !names.contains(name))
            names << name;
    return names;
}

QList<TSchemaTable> TAdoConnection::Tables() const {
    if (!connection_)
        throw EAdoError(QStringLiteral("The connection is closed."));
    TStatement statement;
    SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement.Handle);
    SQLSetStmtAttr(statement.Handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeout_)), 0);
    // Lists every table and view in every schema. Columns 2, 3 and 4 of the result set are the
    // schema, the table name and the type, taken in that order.
    const QString all = QStringLiteral("%"), kinds = QStringLiteral("TABLE,VIEW");
    if (!SQL_SUCCEEDED(SQLTablesW(statement.Handle, nullptr, 0, wide(all), SQL_NTS, wide(all), SQL_NTS, wide(kinds),
                                  SQL_NTS)))
        raise(SQL_HANDLE_STMT, statement.Handle, QStringLiteral("The tables could not be listed."));
    QList<TSchemaTable> tables;
    while (SQL_SUCCEEDED(SQLFetch(statement.Handle)))
        tables << TSchemaTable{cell(statement.Handle, 2), cell(statement.Handle, 3), cell(statement.Handle, 4)};
    return tables;
}

// FREETDSCONF wins, then ~/.freetds.conf if it exists, then the system file. A file that can't be
// opened gives no servers.
QStringList SqlServerSources() {
    QString path = qEnvironmentVariable("FREETDSCONF");
    if (path.isEmpty()) {
        path = QDir::homePath() + QStringLiteral("/.freetds.conf");
        if (!QFile::exists(path))
            path = QStringLiteral("/etc/freetds/freetds.conf");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList servers;
    QString host, instance;
    bool inSection = false;
    // Runs at each section header and at the end of the file. A non-global section with a host
    // adds host, or host\instance, once regardless of case; for example, host = db1 with instance
    // = SQLX gives db1\SQLX.
    const auto take = [&] {
        if (inSection && !host.isEmpty()) {
            const QString name = instance.isEmpty() ? host : host + '\\' + instance;
            if (!servers.contains(name, Qt::CaseInsensitive))
                servers << name;
        }
        host.clear();
        instance.clear();
    };
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            take();
            // [global] holds defaults rather than a server, so its host is never listed. Settings
            // before the first header are ignored as well.
            inSection = line.compare(QLatin1String("[global]"), Qt::CaseInsensitive) != 0;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("host"))
            host = value;
        else if (key == QLatin1String("instance"))
            instance = value;
    }
    take();
    return servers;
}

}  // namespace plat::ado

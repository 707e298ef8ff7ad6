#include "platform/jet/engine/odbc/OdbcConnection.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

namespace plat::jet {
namespace {

QString fromWide(const SQLWCHAR* text, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

void setAttribute(const TOdbcHandle& handle, SQLINTEGER attribute, SQLULEN value) {
    // A driver without the attribute works without it.
    const auto pointer = reinterpret_cast<SQLPOINTER>(value);
    switch (handle.Type()) {
        case SQL_HANDLE_ENV:
            SQLSetEnvAttr(handle.Get(), attribute, pointer, 0);
            break;
        case SQL_HANDLE_DBC:
            SQLSetConnectAttr(handle.Get(), attribute, pointer, 0);
            break;
        default:
            SQLSetStmtAttr(handle.Get(), attribute, pointer, 0);
    }
}

// Dates, times and timestamps as the driver writes them ("2024-05-01 13:30:00.000", "13:30:00")
// in the engine's form; a text of another shape stays as it is.
QString dateStorage(const QString& text) {
    static const QRegularExpression date(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d)(?:[ T](\\d\\d:\\d\\d:\\d\\d))?"));
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d"));
    if (const QRegularExpressionMatch m = date.match(text); m.hasMatch())
        return m.captured(1) + ' ' + (m.captured(2).isEmpty() ? QStringLiteral("00:00:00") : m.captured(2));
    if (const QRegularExpressionMatch m = time.match(text); m.hasMatch())
        return QStringLiteral("1899-12-30 ") + m.captured(0);
    return text;
}

QString guidStorage(const QString& text) {
    const QString upper = text.trimmed().toUpper();
    return upper.startsWith('{') ? upper : '{' + upper + '}';
}

// A value as a parameter's buffer, with the types it is bound under.
struct TBound {
    QByteArray Data;
    SQLLEN Length = 0;
    SQLSMALLINT CType = SQL_C_WCHAR;
    SQLSMALLINT SqlType = SQL_WVARCHAR;
    SQLULEN Size = 0;
    SQLSMALLINT Digits = 0;
};

QString storedText(const TStored& value) {
    if (const auto* number = std::get_if<int64_t>(&value))
        return QString::number(*number);
    if (const auto* real = std::get_if<double>(&value))
        return QString::number(*real, 'g', 17);
    if (const auto* bytes = std::get_if<QByteArray>(&value))
        return QString::fromUtf8(*bytes);
    return std::get<QString>(value);
}

double storedReal(const TStored& value) {
    if (const auto* number = std::get_if<int64_t>(&value))
        return double(*number);
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    return storedText(value).toDouble();
}

template <typename T>
QByteArray rawBytes(const T& value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// Dates go as text in ISO form, cut to the column's kind.
QString dateText(const QString& stored, SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return stored.left(10);
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return stored.size() >= 19 ? stored.mid(11, 8) : stored;
        default:
            return stored;
    }
}

TBound bound(const TOdbcValue& value) {
    const TOdbcColumn& column = value.Column;
    TBound b;
    b.SqlType = column.SqlType;
    b.Size = column.Size;
    b.Digits = column.Digits;
    if (IsNull(value.Value)) {
        b.Length = SQL_NULL_DATA;
        b.CType = column.Cell == TOdbcCell::Bytes ? SQL_C_BINARY : SQL_C_WCHAR;
        b.Size = std::max<SQLULEN>(b.Size, 1);
        return b;
    }
    QString text;
    switch (column.Cell) {
        case TOdbcCell::Integer:
            b.CType = SQL_C_SBIGINT;
            b.Data = rawBytes(SQLBIGINT(std::llround(storedReal(value.Value))));
            break;
        case TOdbcCell::Boolean:
            b.CType = SQL_C_BIT;
            b.Data = rawBytes(SQLCHAR(storedReal(value.Value) != 0));
            break;
        case TOdbcCell::Real:
            b.CType = SQL_C_DOUBLE;
            b.Data = rawBytes(SQLDOUBLE(storedReal(value.Value)));
            break;
        case TOdbcCell::Bytes:
            b.CType = SQL_C_BINARY;
            b.Data = std::holds_alternative<QByteArray>(value.Value) ? std::get<QByteArray>(value.Value)
                                                                     : storedText(value.Value).toUtf8();
            b.Size = std::max<SQLULEN>(b.Data.size(), 1);
            break;
        case TOdbcCell::Date:
            text = dateText(storedText(value.Value), column.SqlType);
            b.Size = text.size();
            b.Digits = 0;
            break;
        default:
            text = storedText(value.Value);
            b.Size = std::max<SQLULEN>(text.size(), 1);
    }
    if (b.CType == SQL_C_WCHAR)
        b.Data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(SQLWCHAR)));
    b.Length = b.Data.size();
    return b;
}

}  // namespace

TOdbcHandle::TOdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    // A handle that cannot be had stays null: the first call on it fails with SQL_INVALID_HANDLE.
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_)))
        handle_ = SQL_NULL_HANDLE;
    else if (type == SQL_HANDLE_ENV)
        setAttribute(*this, SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3);
}

TOdbcHandle::~TOdbcHandle() {
    if (handle_ != SQL_NULL_HANDLE)
        SQLFreeHandle(type_, handle_);
}

QList<TOdbcMessage> TOdbcHandle::Diagnostics() const {
    QList<TOdbcMessage> messages;
    for (SQLSMALLINT record = 1; handle_ != SQL_NULL_HANDLE && record <= 8; ++record) {
        SQLWCHAR state[6] = {};
        SQLWCHAR text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type_, handle_, record, state, &native, text, SQLSMALLINT(std::size(text)),
                                          &length)))
            break;
        messages << TOdbcMessage{fromWide(state, 5),
                                 fromWide(text, std::min<qsizetype>(length, std::size(text) - 1)).trimmed()};
    }
    return messages;
}

TOdbcConnection::TOdbcConnection(TEngineContext& context, const QString& connectionString, const QString& label,
                                 const QStringList& secrets)
    : context_(context),
      environment_(SQL_HANDLE_ENV, SQL_NULL_HANDLE),
      connection_(SQL_HANDLE_DBC, environment_.Get()),
      secrets_(secrets) {
    secrets_.removeAll(QString());
    setAttribute(connection_, SQL_ATTR_LOGIN_TIMEOUT, LoginTimeoutSeconds);
    setAttribute(connection_, SQL_ATTR_CONNECTION_TIMEOUT, QueryTimeoutSeconds);
    SQLWCHAR completed[4096] = {};
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(connection_.Get(), nullptr, OdbcText(connectionString), SQL_NTS, completed,
                                           SQLSMALLINT(std::size(completed)), &completedLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        const QList<TOdbcMessage> messages = connection_.Diagnostics();
        QString text = QStringLiteral("ODBC--connection to '%1' failed.").arg(label);
        if (const QString said = driverText(messages); !said.isEmpty())
            text += ' ' + said;
        // A refused login: the caller asks for the password again when the text names it.
        static const QRegularExpression login(QStringLiteral("password|authentication|login failed"),
                                              QRegularExpression::CaseInsensitiveOption);
        const bool refused = std::any_of(messages.begin(), messages.end(), [](const TOdbcMessage& m) {
            return m.State.startsWith(QLatin1String("28"));
        });
        if (refused || text.contains(login)) {
            if (!text.contains(QLatin1String("password")))
                text += QStringLiteral(" (wrong user name or password)");
            context_.Raise(errNotValidPassword, text);
        }
        context_.Raise(errOdbcConnectionFailed, text);
    }
    connected_ = true;
    // A string longer than the buffer came back cut: the one given stands in for it.
    completed_ = completedLength > 0 && completedLength < SQLSMALLINT(std::size(completed))
                     ? fromWide(completed, completedLength)
                     : connectionString;
    quote_ = info(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
    escape_ = info(SQL_SEARCH_PATTERN_ESCAPE);
}

TOdbcConnection::~TOdbcConnection() {
    if (connected_)
        SQLDisconnect(connection_.Get());
}

std::unique_ptr<TOdbcHandle> TOdbcConnection::Statement() const {
    auto statement = std::make_unique<TOdbcHandle>(SQL_HANDLE_STMT, connection_.Get());
    setAttribute(*statement, SQL_ATTR_QUERY_TIMEOUT, QueryTimeoutSeconds);
    return statement;
}

void TOdbcConnection::Check(SQLRETURN rc, const TOdbcHandle& handle) const {
    if (SQL_SUCCEEDED(rc))
        return;
    const QString said = driverText(handle.Diagnostics());
    context_.Raise(errOdbcCallFailed, said.isEmpty() ? QStringLiteral("ODBC--call failed.")
                                                     : QStringLiteral("ODBC--call failed. ") + said);
}

int64_t TOdbcConnection::Execute(const QString& sql, const QList<TOdbcValue>& values) const {
    // The buffers stay in place until the statement has run.
    std::vector<TBound> bounds;
    bounds.reserve(values.size());
    for (const TOdbcValue& value : values)
        bounds.push_back(bound(value));
    const std::unique_ptr<TOdbcHandle> statement = Statement();
    Check(SQLPrepareW(statement->Get(), OdbcText(sql), SQL_NTS), *statement);
    for (size_t i = 0; i < bounds.size(); ++i) {
        TBound& b = bounds[i];
        Check(SQLBindParameter(statement->Get(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, b.CType, b.SqlType, b.Size,
                               b.Digits, b.Data.data(), SQLLEN(b.Data.size()), &b.Length),
              *statement);
    }
    // A change that meets no row may end with "no data".
    if (const SQLRETURN rc = SQLExecute(statement->Get()); rc != SQL_NO_DATA)
        Check(rc, *statement);
    SQLLEN rows = 0;
    Check(SQLRowCount(statement->Get(), &rows), *statement);
    return rows;
}

QString TOdbcConnection::driverText(const QList<TOdbcMessage>& messages) const {
    QStringList texts;
    for (const TOdbcMessage& message : messages)
        texts << message.Text;
    QString text = texts.join(' ');
    for (const QString& secret : secrets_)
        text.replace(secret, QStringLiteral("*****"));
    return text;
}

QString TOdbcConnection::info(SQLUSMALLINT item) const {
    SQLWCHAR text[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection_.Get(), item, text, sizeof text, &length)))
        return {};
    return fromWide(text, std::min<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), std::size(text) - 1));
}

QString TOdbcConnection::Quoted(const QString& schema, const QString& name) const {
    const auto quote = [this](const QString& part) {
        return quote_.isEmpty() ? part : quote_ + QString(part).replace(quote_, quote_ + quote_) + quote_;
    };
    return schema.isEmpty() ? quote(name) : quote(schema) + '.' + quote(name);
}

QString TOdbcConnection::Pattern(const QString& name) const {
    if (escape_.isEmpty())
        return name;
    QString pattern;
    for (const QChar c : name) {
        if (c == '%' || c == '_' || escape_.contains(c))
            pattern += escape_;
        pattern += c;
    }
    return pattern;
}

QString TOdbcConnection::UserName() const { return info(SQL_USER_NAME); }

bool TOdbcConnection::readLong(const TOdbcHandle& statement, int column, SQLSMALLINT type, QByteArray& bytes) const {
    const SQLLEN terminator = type == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
    char part[16384];
    bytes.clear();
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN rc = SQLGetData(statement.Get(), SQLUSMALLINT(column), type, part, sizeof part, &length);
        if (rc == SQL_NO_DATA)
            return true;
        Check(rc, statement);
        if (length == SQL_NULL_DATA)
            return false;
        const bool more = length == SQL_NO_TOTAL || length > SQLLEN(sizeof part) - terminator;
        bytes.append(part, more ? SQLLEN(sizeof part) - terminator : length);
        if (!more)
            return true;
    }
}

TStored TOdbcConnection::Cell(const TOdbcHandle& statement, int column, TOdbcCell kind) const {
    SQLLEN length = 0;
    switch (kind) {
        case TOdbcCell::Integer:
        case TOdbcCell::Boolean: {
            SQLBIGINT value = 0;
            Check(SQLGetData(statement.Get(), SQLUSMALLINT(column), SQL_C_SBIGINT, &value, 0, &length), statement);
            if (length == SQL_NULL_DATA)
                return {};
            return kind == TOdbcCell::Boolean ? int64_t(value ? -1 : 0) : int64_t(value);
        }
        case TOdbcCell::Real: {
            SQLDOUBLE value = 0;
            Check(SQLGetData(statement.Get(), SQLUSMALLINT(column), SQL_C_DOUBLE, &value, 0, &length), statement);
            if (length == SQL_NULL_DATA)
                return {};
            return double(value);
        }
        case TOdbcCell::Bytes: {
            QByteArray bytes;
            if (!readLong(statement, column, SQL_C_BINARY, bytes))
                return {};
            return bytes;
        }
        default: {
            QByteArray bytes;
            if (!readLong(statement, column, SQL_C_WCHAR, bytes))
                return {};
            const QString text = fromWide(reinterpret_cast<const SQLWCHAR*>(bytes.constData()),
                                          bytes.size() / qsizetype(sizeof(SQLWCHAR)));
            if (kind == TOdbcCell::Date)
                return dateStorage(text);
            return kind == TOdbcCell::Guid ? guidStorage(text) : text;
        }
    }
}

}  // namespace plat::jet

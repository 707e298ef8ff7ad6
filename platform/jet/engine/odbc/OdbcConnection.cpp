#include "platform/jet/engine/odbc/OdbcConnection.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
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

// Whether text begins with the shape of pattern, where "d" stands for a digit.
bool shaped(QStringView text, QStringView pattern) {
    if (text.size() < pattern.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i)
        if (pattern[i] == u'd' ? text[i] < u'0' || text[i] > u'9' : text[i] != pattern[i])
            return false;
    return true;
}

// Dates, times and timestamps as the driver writes them ("2024-05-01 13:30:00.000", "13:30:00")
// in the engine's form; a text of another shape stays as it is.
QString dateStorage(const QString& text) {
    const QStringView view(text);
    if (shaped(view, u"dddd-dd-dd")) {
        const QStringView rest = view.mid(10);
        const bool timed = (rest.startsWith(u' ') || rest.startsWith(u'T')) && shaped(rest.mid(1), u"dd:dd:dd");
        QString stored;
        stored.reserve(19);
        return stored.append(view.left(10)).append(u' ').append(timed ? rest.mid(1, 8) : QStringView(u"00:00:00"));
    }
    if (shaped(view, u"dd:dd:dd"))
        return QStringLiteral("1899-12-30 ").append(view.left(8));
    return text;
}

QString guidStorage(const QString& text) {
    const QString upper = text.trimmed().toUpper();
    return upper.startsWith('{') ? upper : '{' + upper + '}';
}

// Cells of numbers are fetched into 8 bytes.
bool isNumber(TOdbcCell kind) {
    return kind == TOdbcCell::Integer || kind == TOdbcCell::Boolean || kind == TOdbcCell::Real;
}

// The C type a cell of the kind is fetched as.
SQLSMALLINT cTypeOf(TOdbcCell kind) {
    switch (kind) {
        case TOdbcCell::Integer:
        case TOdbcCell::Boolean:
            return SQL_C_SBIGINT;
        case TOdbcCell::Real:
            return SQL_C_DOUBLE;
        case TOdbcCell::Bytes:
            return SQL_C_BINARY;
        default:
            return SQL_C_WCHAR;
    }
}

// A cell fetched as its kind's C type (length bytes at data) in the engine's stored form.
TStored storedOf(TOdbcCell kind, const char* data, SQLLEN length) {
    switch (kind) {
        case TOdbcCell::Integer:
        case TOdbcCell::Boolean: {
            SQLBIGINT value = 0;
            std::memcpy(&value, data, sizeof value);
            return kind == TOdbcCell::Boolean ? int64_t(value ? -1 : 0) : int64_t(value);
        }
        case TOdbcCell::Real: {
            SQLDOUBLE value = 0;
            std::memcpy(&value, data, sizeof value);
            return double(value);
        }
        case TOdbcCell::Bytes:
            return QByteArray(data, length);
        default: {
            const QString text =
                fromWide(reinterpret_cast<const SQLWCHAR*>(data), length / qsizetype(sizeof(SQLWCHAR)));
            if (kind == TOdbcCell::Date)
                return dateStorage(text);
            if (kind == TOdbcCell::Decimal)
                return DecimalText(text).value_or(text);  // "NaN" as the server writes it
            return kind == TOdbcCell::Guid ? guidStorage(text) : text;
        }
    }
}

QString storedText(const TStored& value) {
    if (const auto* number = std::get_if<int64_t>(&value))
        return QString::number(*number);
    if (const auto* real = std::get_if<double>(&value))
        return QString::number(*real, 'g', QLocale::FloatingPointShortest);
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

// A whole number as it is; nullopt for one that is no 64-bit integer (which goes as text, for
// the server to take or refuse).
std::optional<int64_t> storedInteger(const TStored& value) {
    if (const auto* number = std::get_if<int64_t>(&value))
        return *number;
    if (const auto* real = std::get_if<double>(&value)) {
        // 2^63 is the first double past the range.
        if (std::isfinite(*real) && std::abs(*real) < 9223372036854775808.0)
            return std::llround(*real);
        return std::nullopt;
    }
    bool whole = false;
    const qlonglong number = storedText(value).trimmed().toLongLong(&whole);
    return whole ? std::optional<int64_t>(number) : std::nullopt;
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

TBound boundOf(const TOdbcValue& value) {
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
            if (const std::optional<int64_t> number = storedInteger(value.Value)) {
                b.CType = SQL_C_SBIGINT;
                b.Data = rawBytes(SQLBIGINT(*number));
            } else {
                text = storedText(value.Value);
                b.Size = std::max<SQLULEN>(text.size(), 1);
            }
            break;
        case TOdbcCell::Boolean:
            b.CType = SQL_C_BIT;
            b.Data = rawBytes(SQLCHAR(storedReal(value.Value) != 0));
            break;
        case TOdbcCell::Real:
            if (IsExactNumber(column.SqlType) || std::holds_alternative<QString>(value.Value)) {
                // Decimals go as the exact text of the value: 0.1 is 0.1, not the double
                // nearest to it; a whole number keeps all of its digits.
                text = storedText(value.Value);
                b.Size = std::max<SQLULEN>(text.size(), 1);
                b.SqlType = IsExactNumber(column.SqlType) ? column.SqlType : SQL_DOUBLE;
            } else {
                b.CType = SQL_C_DOUBLE;
                b.Data = rawBytes(SQLDOUBLE(storedReal(value.Value)));
            }
            break;
        case TOdbcCell::Decimal:
            text = storedText(value.Value);
            b.Size = std::max<SQLULEN>(text.size(), 1);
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
      label_(label),
      secrets_(secrets) {
    secrets_.removeAll(QString());
    connect(connection_, connectionString);
    connected_ = true;
    quote_ = info(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
    escape_ = info(SQL_SEARCH_PATTERN_ESCAPE);
}

void TOdbcConnection::connect(const TOdbcHandle& handle, const QString& connectionString) const {
    setAttribute(handle, SQL_ATTR_LOGIN_TIMEOUT, LoginTimeoutSeconds);
    setAttribute(handle, SQL_ATTR_CONNECTION_TIMEOUT, QueryTimeoutSeconds);
    SQLWCHAR completed[4096] = {};
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(handle.Get(), nullptr, OdbcText(connectionString), SQL_NTS, completed,
                                           SQLSMALLINT(std::size(completed)), &completedLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        const QList<TOdbcMessage> messages = handle.Diagnostics();
        QString text = QStringLiteral("ODBC--connection to '%1' failed.").arg(label_);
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
    // A string longer than the buffer came back cut: the one given stands in for it.
    completed_ = completedLength > 0 && completedLength < SQLSMALLINT(std::size(completed))
                     ? fromWide(completed, completedLength)
                     : connectionString;
    // A server that starts each reading of a large table where another reading is (PostgreSQL's
    // synchronized scans) gives the rows of one statement in another order each time it runs.
    // The rows of a table without a key are named by their place, and a walk may read a
    // statement again; the scans begin at the table's start instead.
    returns_ = info(SQL_DBMS_NAME).compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
    if (returns_) {
        TOdbcHandle statement(SQL_HANDLE_STMT, handle.Get());
        SQLExecDirectW(statement.Get(), OdbcText(QStringLiteral("SET synchronize_seqscans TO off")), SQL_NTS);
    }
}

TOdbcConnection::~TOdbcConnection() {
    for (const auto& lost : lostConnections_)
        SQLDisconnect(lost->Get());
    if (!connected_)
        return;
    // A transaction left open is rolled back, as the engine's copy of its rows is.
    if (!undo_.Abandon().empty())
        SQLEndTran(SQL_HANDLE_DBC, connection_.Get(), SQL_ROLLBACK);
    SQLDisconnect(connection_.Get());
}

std::unique_ptr<TOdbcHandle> TOdbcConnection::Statement() const {
    if (!lostTransaction_.isEmpty())
        raiseRolledBack(QStringLiteral("ODBC--call failed."));
    if (lostConnection_ && undo_.Empty()) {
        // The lost connection stays open (as far as the driver knows) until the statements
        // made on it are gone, which free themselves with it.
        auto fresh = std::make_unique<TOdbcHandle>(SQL_HANDLE_DBC, environment_.Get());
        try {
            connect(*fresh, completed_);
        } catch (const dao::EDaoError& failed) {
            // A call of an open source that finds the server still gone fails as a call.
            if (failed.Number() != errOdbcConnectionFailed)
                throw;
            context_.Raise(errOdbcCallFailed, QStringLiteral("ODBC--call failed. ") + failed.Message());
        }
        const_cast<TOdbcHandle&>(connection_).Swap(*fresh);
        lostConnections_.push_back(std::move(fresh));
        lostConnection_ = false;
        savepoints_ = 0;
    }
    auto statement = std::make_unique<TOdbcHandle>(SQL_HANDLE_STMT, connection_.Get());
    setAttribute(*statement, SQL_ATTR_QUERY_TIMEOUT, QueryTimeoutSeconds);
    return statement;
}

void TOdbcConnection::Check(SQLRETURN rc, const TOdbcHandle& handle) const {
    if (SQL_SUCCEEDED(rc))
        return;
    const QList<TOdbcMessage> messages = handle.Diagnostics();
    afterFailure(messages);
    const QString said = driverText(messages);
    QString text = said.isEmpty() ? QStringLiteral("ODBC--call failed.") : QStringLiteral("ODBC--call failed. ") + said;
    if (!lostTransaction_.isEmpty() && !guarded_)
        raiseRolledBack(text);
    context_.Raise(errOdbcCallFailed, text);
}

void TOdbcConnection::afterFailure(const QList<TOdbcMessage>& messages) const {
    // "08": the connection failed; the driver may also only know it as dead.
    SQLUINTEGER dead = SQL_CD_FALSE;
    const bool gone = std::any_of(messages.begin(), messages.end(),
                                  [](const TOdbcMessage& m) { return m.State.startsWith(QLatin1String("08")); }) ||
                      (SQL_SUCCEEDED(SQLGetConnectAttr(connection_.Get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0,
                                                       nullptr)) &&
                       dead == SQL_CD_TRUE);
    if (gone)
        lostConnection_ = true;
    if (undo_.Empty() || !lostTransaction_.isEmpty() || guarded_)
        return;
    if (gone) {
        lostTransaction_ = QStringLiteral("The connection to the server was lost");
        return;
    }
    // A server may abandon the whole transaction when one statement fails (PostgreSQL does): a
    // savepoint it refuses now tells so. A server without savepoints is not asked; its
    // transaction is taken as lost.
    bool kept = false;
    if (keepsSavepoints_.value_or(false)) {
        TOdbcHandle probe(SQL_HANDLE_STMT, connection_.Get());
        kept = SQL_SUCCEEDED(SQLExecDirectW(probe.Get(), OdbcText(QStringLiteral("SAVEPOINT jet_alive")), SQL_NTS));
        if (kept) {
            TOdbcHandle release(SQL_HANDLE_STMT, connection_.Get());
            SQLExecDirectW(release.Get(), OdbcText(QStringLiteral("RELEASE SAVEPOINT jet_alive")), SQL_NTS);
        }
    }
    if (!kept)
        lostTransaction_ = QStringLiteral("The server rolled back the transaction when a statement failed");
}

// Binds values to the statement's marks, in order; the buffers returned stay in place until the
// statement has run.
std::vector<TBound> TOdbcConnection::bind(const TOdbcHandle& statement, const QList<TOdbcValue>& values) const {
    std::vector<TBound> bounds;
    bounds.reserve(values.size());
    for (const TOdbcValue& value : values)
        bounds.push_back(boundOf(value));
    for (size_t i = 0; i < bounds.size(); ++i) {
        TBound& b = bounds[i];
        Check(SQLBindParameter(statement.Get(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, b.CType, b.SqlType, b.Size,
                               b.Digits, b.Data.data(), SQLLEN(b.Data.size()), &b.Length),
              statement);
    }
    return bounds;
}

int64_t TOdbcConnection::Execute(const QString& sql, const QList<TOdbcValue>& values, TRow* returned,
                                 const QList<TOdbcCell>& kinds) const {
    const std::unique_ptr<TOdbcHandle> statement = Statement();
    const std::vector<TBound> bounds = bind(*statement, values);
    // Run at once, not prepared: a driver may keep a prepared statement on the server under a
    // name, and one it could not drop inside a failed transaction clashes with the next of that
    // name. A change that meets no row may end with "no data".
    if (const SQLRETURN rc = SQLExecDirectW(statement->Get(), OdbcText(sql), SQL_NTS); rc != SQL_NO_DATA)
        Check(rc, *statement);
    SQLLEN rows = 0;
    Check(SQLRowCount(statement->Get(), &rows), *statement);
    if (returned) {
        returned->clear();
        const SQLRETURN rc = SQLFetch(statement->Get());
        if (rc != SQL_NO_DATA) {
            Check(rc, *statement);
            for (qsizetype i = 0; i < kinds.size(); ++i)
                *returned << Cell(*statement, int(i + 1), kinds[i]);
        }
    }
    return rows;
}

void TOdbcConnection::beforeChange() const {
    if (!lostTransaction_.isEmpty())
        raiseLost(lostTransaction_);
    if (!undo_.NeedsMark())
        return;
    if (undo_.Empty()) {
        SQLUSMALLINT capable = SQL_TC_NONE;
        SQLGetInfoW(connection_.Get(), SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr);
        if (capable == SQL_TC_NONE)
            context_.Raise(errNotInTransaction,
                           QStringLiteral("Operation not supported in transactions. The ODBC data source cannot "
                                          "undo its changes, so its tables cannot be changed inside a transaction."));
        // Tried before this connection's transaction begins, which the trial might wait for.
        if (!keepsSavepoints_)
            keepsSavepoints_ = keepsSavepoints();
        Check(SQLSetConnectAttr(connection_.Get(), SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
              connection_);
        undo_.Add(QString());
        return;
    }
    const QString savepoint = QStringLiteral("jet_level_%1").arg(++savepoints_);
    bool taken = false;
    if (*keepsSavepoints_)
        context_.Ignoring([&] {
            Execute(QStringLiteral("SAVEPOINT ") + savepoint, {});
            taken = true;
        });
    if (!taken)
        context_.Raise(errNotInTransaction,
                       QStringLiteral("Operation not supported in transactions. The ODBC data source cannot undo "
                                      "part of a transaction, so its tables cannot be changed inside a nested "
                                      "transaction."));
    undo_.Add(savepoint);
}

// A driver that wraps each statement in a savepoint of its own may drop those of others at the
// next statement. It is tried on a connection of its own, set up as this one is, whose
// transaction a failure may spoil.
bool TOdbcConnection::keepsSavepoints() const {
    bool kept = false;
    context_.Ignoring([&] {
        const TOdbcConnection probe(context_, completed_, QString(), secrets_);
        probe.keepsSavepoints_ = false;  // not tried again
        probe.BeginTrans(1);
        probe.beforeChange();
        probe.Execute(QStringLiteral("SELECT 1"), {});
        probe.Execute(QStringLiteral("SAVEPOINT jet_probe"), {});
        probe.Execute(QStringLiteral("SELECT 1"), {});
        probe.Execute(QStringLiteral("ROLLBACK TO SAVEPOINT jet_probe"), {});
        kept = true;
    });  // the probe's transaction is rolled back as it closes
    return kept;
}

int64_t TOdbcConnection::Change(const QString& sql, const QList<TOdbcValue>& values, TRow* returned,
                                const QList<TOdbcCell>& kinds) const {
    beforeChange();
    if (undo_.Empty())
        return Execute(sql, values, returned, kinds);
    bool marked = false;
    try {
        if (*keepsSavepoints_) {
            Execute(QStringLiteral("SAVEPOINT jet_change"), {});
            marked = true;
        }
        // A refusal now is undone to the savepoint, below.
        guarded_ = marked;
        const int64_t rows = Execute(sql, values, returned, kinds);
        guarded_ = false;
        if (marked)
            context_.Ignoring([&] { Execute(QStringLiteral("RELEASE SAVEPOINT jet_change"), {}); });
        return rows;
    } catch (const plat::Exception& refused) {
        guarded_ = false;
        bool undone = false;
        if (marked && lostTransaction_.isEmpty())
            context_.Ignoring([&] {
                Execute(QStringLiteral("ROLLBACK TO SAVEPOINT jet_change"), {});
                undone = true;
                Execute(QStringLiteral("RELEASE SAVEPOINT jet_change"), {});
            });
        if (undone)
            throw;
        if (lostTransaction_.isEmpty())
            lostTransaction_ = QStringLiteral("The server rolled back the transaction when it refused a change");
        raiseRolledBack(refused.Message());
    }
}

void TOdbcConnection::raiseRolledBack(const QString& said) const {
    const QString reason =
        lostTransaction_.isEmpty() ? QStringLiteral("The server rolled back the transaction") : lostTransaction_;
    context_.Raise(errOdbcCallFailed,
                   said + ' ' + reason + QStringLiteral(", so none of the transaction's changes were saved."));
}

// A transaction the server lost commits nothing: its levels end as rolled back, and a commit
// raises.
void TOdbcConnection::EndTrans(int level, bool commit) const {
    const std::optional<QString> savepoint = undo_.End(level, commit);
    const QString lost = lostTransaction_;
    if (savepoint && savepoint->isEmpty()) {
        lostTransaction_.clear();
        // A connection the server lost has no transaction left to end.
        if (lostConnection_) {
            if (commit)
                raiseLost(lost.isEmpty() ? QStringLiteral("The connection to the server was lost") : lost);
            return;
        }
        const bool committing = commit && lost.isEmpty();
        const SQLRETURN ended =
            SQLEndTran(SQL_HANDLE_DBC, connection_.Get(), committing ? SQL_COMMIT : SQL_ROLLBACK);
        QString said;
        if (!SQL_SUCCEEDED(ended)) {
            const QList<TOdbcMessage> messages = connection_.Diagnostics();
            said = driverText(messages);
            afterFailure(messages);
        }
        // A server that refused the commit keeps nothing of the transaction.
        if (!SQL_SUCCEEDED(ended) && committing && !lostConnection_)
            SQLEndTran(SQL_HANDLE_DBC, connection_.Get(), SQL_ROLLBACK);
        const SQLRETURN autocommit =
            lostConnection_ ? SQL_SUCCESS
                            : SQLSetConnectAttr(connection_.Get(), SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0);
        if (commit && !lost.isEmpty())
            raiseLost(lost);
        if (!SQL_SUCCEEDED(ended) && committing)
            context_.Raise(errOdbcCallFailed,
                           QStringLiteral("ODBC--call failed. The server did not commit the transaction, so none of "
                                          "the transaction's changes were saved. ") +
                               said);
        Check(autocommit, connection_);
        return;
    }
    if (savepoint && lost.isEmpty()) {
        // A server that keeps savepoints until the transaction ends may refuse to release one.
        if (!commit)
            Execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + *savepoint, {});
        context_.Ignoring([&] { Execute(QStringLiteral("RELEASE SAVEPOINT ") + *savepoint, {}); });
    }
    if (!lost.isEmpty() && commit)
        raiseLost(lost);
}

void TOdbcConnection::raiseLost(const QString& reason) const {
    context_.Raise(errOdbcCallFailed, QStringLiteral("ODBC--call failed. ") + reason +
                                          QStringLiteral(", so none of the transaction's changes were saved."));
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

SQLUINTEGER TOdbcConnection::Abilities(SQLUSMALLINT item) const {
    SQLUINTEGER mask = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection_.Get(), item, &mask, sizeof mask, nullptr)))
        return 0;
    return mask;
}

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
    if (isNumber(kind)) {
        char value[8] = {};
        SQLLEN length = 0;
        Check(SQLGetData(statement.Get(), SQLUSMALLINT(column), cTypeOf(kind), value, sizeof value, &length),
              statement);
        return length == SQL_NULL_DATA ? TStored() : storedOf(kind, value, sizeof value);
    }
    QByteArray bytes;
    if (!readLong(statement, column, cTypeOf(kind), bytes))
        return {};
    return storedOf(kind, bytes.constData(), bytes.size());
}

// The buffers of a bound column: a cell and its length for each row of a block.
struct TOdbcRows::TBuffer {
    int Column;  // in the row
    TOdbcCell Kind;
    SQLLEN Width;  // bytes of a cell
    std::vector<char> Cells;
    std::vector<SQLLEN> Lengths;
};

namespace {

// A block holds at most this many rows, and its buffers about this many bytes.
constexpr SQLULEN BlockRows = 256;
constexpr SQLULEN BlockBytes = 1 << 20;
// A text of a size up to this is bound; its buffer has room for two UTF-16 units per character,
// and for at least 32 characters (the texts of dates and GUIDs).
constexpr SQLULEN BoundText = 255;

}  // namespace

TOdbcRows::TOdbcRows(std::shared_ptr<const TOdbcConnection> connection, const QStringList& names,
                     const QList<TOdbcColumn>& columns, const QString& from, const QList<TOdbcValue>& values)
    : connection_(std::move(connection)), statement_(connection_->Statement()) {
    const SQLUINTEGER getData = connection_->Abilities(SQL_GETDATA_EXTENSIONS);
    // A bound text may prove longer than its buffer: it is read again with SQLGetData, in a
    // block after the row is chosen with SQLSetPos.
    const bool rereadable = getData & SQL_GD_BOUND;
    const bool blocks = rereadable && (getData & SQL_GD_BLOCK) &&
                        (connection_->Abilities(SQL_POS_OPERATIONS) & SQL_POS_POSITION);
    QStringList selected;
    SQLULEN rowBytes = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const TOdbcColumn& column = columns[i];
        kinds_ << column.Cell;
        const bool shortText = column.Cell != TOdbcCell::Bytes && column.Size > 0 && column.Size <= BoundText;
        if (isNumber(column.Cell) || (rereadable && shortText)) {
            const SQLLEN width = isNumber(column.Cell)
                                     ? 8
                                     : SQLLEN(2 * std::max<SQLULEN>(column.Size, 32) + 1) * SQLLEN(sizeof(SQLWCHAR));
            buffers_.push_back({int(i), column.Cell, width, {}, {}});
            selected << names[i];
            rowBytes += width + sizeof(SQLLEN);
        } else {
            unbound_ << int(i);
        }
    }
    for (const int i : unbound_)
        selected << names[i];
    // The driver may take fewer rows than asked; it says how many.
    if (blocks) {
        const SQLULEN wanted = std::clamp<SQLULEN>(BlockBytes / std::max<SQLULEN>(rowBytes, 1), 1, BlockRows);
        SQLSetStmtAttr(statement_->Get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(wanted), 0);
        if (!SQL_SUCCEEDED(SQLGetStmtAttr(statement_->Get(), SQL_ATTR_ROW_ARRAY_SIZE, &block_, 0, nullptr)) ||
            block_ < 1 || block_ > wanted)
            block_ = 1;
    }
    statuses_.assign(block_, SQL_ROW_SUCCESS);
    SQLSetStmtAttr(statement_->Get(), SQL_ATTR_ROW_STATUS_PTR, statuses_.data(), 0);
    SQLSetStmtAttr(statement_->Get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
    const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selected.join(", "), from);
    const std::vector<TBound> bounds = connection_->bind(*statement_, values);
    connection_->Check(SQLExecDirectW(statement_->Get(), OdbcText(sql), SQL_NTS), *statement_);
    for (size_t i = 0; i < buffers_.size(); ++i) {
        TBuffer& buffer = buffers_[i];
        buffer.Cells.resize(buffer.Width * block_);
        buffer.Lengths.resize(block_);
        connection_->Check(SQLBindCol(statement_->Get(), SQLUSMALLINT(i + 1), cTypeOf(buffer.Kind),
                                      buffer.Cells.data(), buffer.Width, buffer.Lengths.data()),
                           *statement_);
    }
}

TOdbcRows::~TOdbcRows() = default;

void TOdbcRows::fetch() {
    fetched_ = 0;
    next_ = 0;
    const SQLRETURN rc = SQLFetch(statement_->Get());
    if (rc == SQL_NO_DATA)
        return;
    connection_->Check(rc, *statement_);
    // A driver that leaves the count alone has fetched one row.
    if (fetched_ == 0)
        fetched_ = 1;
    // A cell the driver could not convert fails the block, with the driver's words of it.
    for (SQLULEN i = 0; i < fetched_; ++i)
        if (statuses_[i] == SQL_ROW_ERROR)
            connection_->Check(SQL_ERROR, *statement_);
}

bool TOdbcRows::Next(TRow& row) {
    if (next_ == fetched_)
        fetch();
    if (next_ == fetched_)
        return false;
    const SQLULEN at = next_++;
    row.resize(kinds_.size());
    late_.clear();
    for (size_t i = 0; i < buffers_.size(); ++i) {
        const TBuffer& buffer = buffers_[i];
        const SQLLEN length = buffer.Lengths[at];
        const char* const cell = buffer.Cells.data() + at * buffer.Width;
        if (length == SQL_NULL_DATA)
            row[buffer.Column] = TStored();
        else if (isNumber(buffer.Kind))
            row[buffer.Column] = storedOf(buffer.Kind, cell, buffer.Width);
        else if (length == SQL_NO_TOTAL || length > buffer.Width - SQLLEN(sizeof(SQLWCHAR)))
            late_ << int(i);
        else
            row[buffer.Column] = storedOf(buffer.Kind, cell, length);
    }
    for (qsizetype i = 0; i < unbound_.size(); ++i)
        late_ << int(buffers_.size() + i);
    if (!late_.isEmpty() && block_ > 1)
        connection_->Check(SQLSetPos(statement_->Get(), SQLSETPOSIROW(at + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                           *statement_);
    for (const int place : late_) {
        const qsizetype bound = qsizetype(buffers_.size());
        const int column = place < bound ? buffers_[place].Column : unbound_[place - bound];
        row[column] = connection_->Cell(*statement_, place + 1, kinds_[column]);
    }
    return true;
}

}  // namespace plat::jet

#include "platform/jet/engine/Sqlite.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <sqlite3.h>

namespace plat::jet {
namespace {

constexpr qsizetype KeptStatements = 64;

QString text16(const void* p) { return p ? QString::fromUtf16(static_cast<const char16_t*>(p)) : QString(); }

// A column's value of the current row; the caller holds the connection's mutex, as SQLite's
// own column readers do, so that one lock serves a whole row.
TStored storedOf(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return TStored(static_cast<int64_t>(sqlite3_value_int64(value)));
        case SQLITE_FLOAT:
            return TStored(sqlite3_value_double(value));
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return TStored(QString::fromUtf8(p, sqlite3_value_bytes(value)));
        }
        case SQLITE_BLOB: {
            const void* p = sqlite3_value_blob(value);
            return TStored(QByteArray(static_cast<const char*>(p), sqlite3_value_bytes(value)));
        }
        default:
            return TStored();
    }
}

// Holds a connection's mutex (none when SQLite runs without one).
class TLock {
public:
    explicit TLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
    ~TLock() { sqlite3_mutex_leave(mutex_); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// ---- the text collation ----------------------------------------------------------------------

// Text compares as Jet compares it: case never counts, for any letter, and a letter with an
// accent sorts with its base letter (right after it when the texts are otherwise equal). For
// text of ASCII characters alone the order is SQLite's own NOCASE (letters folded to lower case,
// everything else by code), so that indexes built with that collation stay in order.

// A character's place in the first comparison: the lower-case base letter for letters, the
// character itself otherwise.
char16_t primaryOf(char16_t c) {
    static const auto table = [] {
        auto* t = new char16_t[0x10000];
        for (uint32_t u = 0; u < 0x10000; ++u) {
            QChar ch(static_cast<char16_t>(u));
            if (u < 128) {
                t[u] = static_cast<char16_t>(u >= 'A' && u <= 'Z' ? u + 32 : u);
                continue;
            }
            if (ch.isSurrogate() || !ch.isLetter()) {
                t[u] = static_cast<char16_t>(u);
                continue;
            }
            // The first character of the canonical decomposition, repeatedly: "Ǖ" → "Ü" → "U".
            while (ch.decompositionTag() == QChar::Canonical) {
                const QString d = ch.decomposition();
                if (d.isEmpty() || d[0] == ch)
                    break;
                ch = d[0];
            }
            t[u] = ch.toLower().unicode();
        }
        return t;
    }();
    return table[c];
}

char16_t secondaryOf(char16_t c) { return c < 128 ? primaryOf(c) : QChar(c).toLower().unicode(); }

int compareText(int n1, const void* p1, int n2, const void* p2) {
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    // ASCII alone (the common case): SQLite's NOCASE, inline.
    int i = 0;
    const int n = std::min(n1, n2);
    for (; i < n && a[i] < 128 && b[i] < 128; ++i) {
        const int ca = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i];
        const int cb = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i];
        if (ca != cb)
            return ca - cb;
    }
    if (i == n && (i == n1 || a[i] < 128) && (i == n2 || b[i] < 128))
        return n1 - n2;
    // Anything else: by base letters first, then by the letters themselves.
    const QString s1 = QString::fromUtf8(reinterpret_cast<const char*>(a), n1);
    const QString s2 = QString::fromUtf8(reinterpret_cast<const char*>(b), n2);
    const qsizetype m = std::min(s1.size(), s2.size());
    for (qsizetype k = 0; k < m; ++k) {
        const int d = int(primaryOf(s1[k].unicode())) - int(primaryOf(s2[k].unicode()));
        if (d != 0)
            return d;
    }
    if (s1.size() != s2.size())
        return s1.size() < s2.size() ? -1 : 1;
    for (qsizetype k = 0; k < m; ++k) {
        const int d = int(secondaryOf(s1[k].unicode())) - int(secondaryOf(s2[k].unicode()));
        if (d != 0)
            return d;
    }
    return 0;
}

int textCollation(void*, int n1, const void* p1, int n2, const void* p2) {
    try {
        return compareText(n1, p1, n2, p2);
    } catch (...) {
        return n1 - n2;  // no exception may reach SQLite
    }
}

// Where the parts of a decimal number's text are: its whole digits without leading zeros and
// its fraction's digits without the zeros ending it.
struct TDecimalParts {
    bool Negative = false;
    qsizetype Whole = 0, WholeEnd = 0, Fraction = 0, FractionEnd = 0;
};

template <typename Char>
std::optional<TDecimalParts> decimalParts(const Char* s, qsizetype n) {
    const auto digit = [&](qsizetype i) { return i < n && s[i] >= Char('0') && s[i] <= Char('9'); };
    TDecimalParts d;
    qsizetype i = 0;
    if (i < n && (s[i] == Char('-') || s[i] == Char('+')))
        d.Negative = s[i++] == Char('-');
    const qsizetype first = i;
    while (i < n && s[i] == Char('0'))
        ++i;
    d.Whole = i;
    while (digit(i))
        ++i;
    d.WholeEnd = i;
    bool any = i > first;
    if (i < n && s[i] == Char('.'))
        ++i;
    d.Fraction = i;
    while (digit(i))
        ++i;
    any = any || i > d.Fraction;
    d.FractionEnd = i;
    while (d.FractionEnd > d.Fraction && s[d.FractionEnd - 1] == Char('0'))
        --d.FractionEnd;
    if (!any || i != n)
        return std::nullopt;
    if (d.Whole == d.WholeEnd && d.Fraction == d.FractionEnd)
        d.Negative = false;  // -0 is 0
    return d;
}

template <typename Char>
int compareDecimals(const Char* a, qsizetype na, const Char* b, qsizetype nb) {
    const std::optional<TDecimalParts> x = decimalParts(a, na), y = decimalParts(b, nb);
    if (!x || !y) {
        if (x || y)
            return x ? -1 : 1;
        const int d = std::char_traits<Char>::compare(a, b, std::min(na, nb));
        return d != 0 ? d : (na < nb ? -1 : na > nb ? 1 : 0);
    }
    if (x->Negative != y->Negative)
        return x->Negative ? -1 : 1;
    // The magnitudes: more whole digits, then the digits one by one.
    const auto magnitude = [&]() -> int {
        const qsizetype wx = x->WholeEnd - x->Whole, wy = y->WholeEnd - y->Whole;
        if (wx != wy)
            return wx < wy ? -1 : 1;
        for (qsizetype k = 0; k < wx; ++k)
            if (a[x->Whole + k] != b[y->Whole + k])
                return a[x->Whole + k] < b[y->Whole + k] ? -1 : 1;
        const qsizetype fx = x->FractionEnd - x->Fraction, fy = y->FractionEnd - y->Fraction;
        for (qsizetype k = 0; k < std::min(fx, fy); ++k)
            if (a[x->Fraction + k] != b[y->Fraction + k])
                return a[x->Fraction + k] < b[y->Fraction + k] ? -1 : 1;
        return fx == fy ? 0 : fx < fy ? -1 : 1;
    }();
    return x->Negative ? -magnitude : magnitude;
}

int decimalCollation(void*, int n1, const void* p1, int n2, const void* p2) {
    return compareDecimals(static_cast<const char*>(p1), n1, static_cast<const char*>(p2), n2);
}

}  // namespace

std::optional<QString> DecimalText(QStringView text) {
    const std::optional<TDecimalParts> d = decimalParts(text.utf16(), text.size());
    if (!d)
        return std::nullopt;
    QString result;
    result.reserve(text.size() + 1);
    if (d->Negative)
        result += u'-';
    if (d->Whole == d->WholeEnd)
        result += u'0';
    else
        result += text.sliced(d->Whole, d->WholeEnd - d->Whole);
    if (d->FractionEnd > d->Fraction)
        result.append(u'.').append(text.sliced(d->Fraction, d->FractionEnd - d->Fraction));
    return result;
}

int CompareDecimalTexts(QStringView a, QStringView b) {
    return compareDecimals(a.utf16(), a.size(), b.utf16(), b.size());
}

int CompareText(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return compareText(static_cast<int>(x.size()), x.constData(), static_cast<int>(y.size()), y.constData());
}

void PrepareConnection(sqlite3* db) {
    // A double-quoted name is always a name: an unknown one is an error, never a text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // The engine's text columns, indexes and statements name their collation NOCASE.
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, textCollation, nullptr);
    sqlite3_create_collation_v2(db, "DECIMAL", SQLITE_UTF8, nullptr, decimalCollation, nullptr);
}

QString QuoteName(const QString& name) {
    QString quoted = name;
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

TSqlite::TSqlite(ContextPtr context, sqlite3* db) : context_(std::move(context)), db_(db) {
    if (db_)
        PrepareConnection(db_);
}

TSqlite::~TSqlite() {
    ForgetStatements();
    sqlite3_close_v2(db_);
}

void TSqlite::ForgetStatements() {
    for (sqlite3_stmt* stmt : std::as_const(statements_))
        sqlite3_finalize(stmt);
    statements_.clear();
    sqlite3_finalize(last_);
    last_ = nullptr;
    lastSql_.clear();
    ++generation_;
}

sqlite3_stmt* TSqlite::takeStatement(const QString& sql) {
    if (last_ && sql == lastSql_)
        return std::exchange(last_, nullptr);
    return statements_.take(sql);
}

void TSqlite::keepStatement(const QString& sql, sqlite3_stmt* stmt, uint64_t generation) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (generation != generation_ || (last_ && sql == lastSql_) || statements_.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    // The one kept last moves into the hash.
    if (last_) {
        if (statements_.size() >= KeptStatements) {
            sqlite3_finalize(statements_.begin().value());
            statements_.erase(statements_.begin());
        }
        statements_.insert(lastSql_, last_);
    }
    lastSql_ = sql;
    last_ = stmt;
}

void TSqlite::Exec(const QString& sql, const TRow& binds) {
    TQuery query(*this, sql, binds);
    while (query.Next()) {
    }
}

TStored TSqlite::Scalar(const QString& sql, const TRow& binds) {
    TQuery query(*this, sql, binds);
    return query.Next() ? query.Value(0) : TStored();
}

bool TSqlite::TryExec(const QString& sql) {
    return sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

QStringList TSqlite::ColumnNames(const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare16_v2(db_, sql.utf16(), static_cast<int>(sql.size() * 2), &stmt, nullptr);
    if (rc != SQLITE_OK)
        RaiseLast(rc);
    QStringList names;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i)
        names << text16(sqlite3_column_name16(stmt, i));
    sqlite3_finalize(stmt);
    return names;
}

int64_t TSqlite::Changes() const { return sqlite3_changes64(db_); }

int64_t TSqlite::LastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

namespace {

struct TCallbackFailure {
    QString Message;
    std::exception_ptr Failure;
};
TCallbackFailure& callbackFailure() {
    static TCallbackFailure kept;
    return kept;
}

}  // namespace

QByteArray KeepCallbackFailure(std::exception_ptr failure, const QString& message) {
    callbackFailure() = {message, std::move(failure)};
    return message.toUtf8();
}

void ResultText(sqlite3_context* context, QStringView text) {
    // The database keeps UTF-8, into which Qt converts faster than SQLite does: straight into
    // memory that SQLite takes over rather than copies. A text that ends with a zero and has none
    // inside is given as such: SQLite marks it ended, where a text given by its length is copied
    // again the first time its reader asks for it with its end.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    auto* utf8 = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(encoder.requiredSpace(text.size())) + 1));
    if (!utf8)
        return sqlite3_result_error_nomem(context);
    char* const end = encoder.appendToBuffer(utf8, text);
    *end = '\0';
    const size_t bytes = size_t(end - utf8);
    if (bytes < size_t(std::numeric_limits<int>::max()) && std::strlen(utf8) == bytes)
        sqlite3_result_text(context, utf8, -1, sqlite3_free);
    else
        sqlite3_result_text64(context, utf8, bytes, sqlite3_free, SQLITE_UTF8);
}

void TSqlite::RaiseLast(int code) const {
    const int extended = sqlite3_extended_errcode(db_);
    const QString message = text16(sqlite3_errmsg16(db_));
    if (TCallbackFailure kept = std::exchange(callbackFailure(), {}); kept.Failure && kept.Message == message)
        std::rethrow_exception(kept.Failure);
    switch (extended) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            context_->Raise(errDuplicateKey);
        case SQLITE_CONSTRAINT_TRIGGER:
            if (message == ErrorText(errNullKey))
                context_->Raise(errNullKey, message);
            break;
        case SQLITE_CONSTRAINT_NOTNULL:
            context_->Raise(
                errRequiredNull,
                QStringLiteral("The field '%1' cannot contain a Null value because the Required property for "
                               "this field is set to True. Enter a value in this field.")
                    .arg(message.section(QStringLiteral(": "), 1)));
        default:
            break;
    }
    switch (code & 0xFF) {
        case SQLITE_CONSTRAINT:
            context_->Raise(
                errValidation,
                QStringLiteral("One or more values are prohibited by a rule of the table: %1").arg(message));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            context_->Raise(errLocked);
        case SQLITE_READONLY:
            context_->Raise(errReadOnly);
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            context_->Raise(errUnrecognizedFormat, QStringLiteral("Unrecognized database format '%1'.")
                                                       .arg(QString::fromUtf8(sqlite3_db_filename(db_, "main"))));
        default:
            break;
    }
    static const QRegularExpression exists(QStringLiteral("^(table|index) (.+) already exists$"));
    if (const QRegularExpressionMatch match = exists.match(message); match.hasMatch()) {
        if (match.captured(1) == "index")
            context_->Raise(errIndexExists);
        context_->Raise(errTableExists,
                        QStringLiteral("Table '%1' already exists.").arg(match.captured(2).remove('"')));
    }
    // A Jet function given a value of the wrong kind.
    if (message == QStringLiteral("Data type mismatch in criteria expression."))
        context_->Raise(errTypeMismatch, message);
    if (message.startsWith(QStringLiteral("no such table: ")))
        context_->Raise(errInputTableNotFound,
                        QStringLiteral("The database engine cannot find the input table or query '%1'. Make sure it "
                                       "exists and that its name is spelled correctly.")
                            .arg(message.mid(15)));
    context_->Raise(errReserved, message);
}

TQuery::TQuery(TSqlite& db, const QString& sql, const TRow& binds)
    : db_(db), sql_(sql), stmt_(db.takeStatement(sql)), generation_(db.generation_) {
    if (!stmt_) {
        const void* tail = nullptr;
        const int rc =
            sqlite3_prepare16_v2(db.Handle(), sql.utf16(), static_cast<int>(sql.size() * 2), &stmt_, &tail);
        if (rc != SQLITE_OK)
            db.RaiseLast(rc);
        // One statement, nothing after it.
        if (!stmt_ || !text16(tail).trimmed().isEmpty()) {
            sqlite3_finalize(stmt_);
            db.Context().Raise(errInvalidSqlStatement, QStringLiteral("Invalid SQL statement."));
        }
    }
    try {
        if (sqlite3_bind_parameter_count(stmt_) != binds.size())
            db.Context().Raise(errReserved, QStringLiteral("The statement expects %1 values, %2 were given.")
                                                .arg(sqlite3_bind_parameter_count(stmt_))
                                                .arg(binds.size()));
        if (const int rc = bindAll(binds); rc != SQLITE_OK)
            db.RaiseLast(rc);
    } catch (...) {
        db.keepStatement(sql_, stmt_, generation_);
        throw;
    }
}

TQuery::~TQuery() { db_.keepStatement(sql_, stmt_, generation_); }

int TQuery::bindAll(const TRow& binds) {
    // The database keeps UTF-8, into which Qt converts faster than SQLite does. All the texts
    // go into one buffer sized for them beforehand (it never moves once bound), so that a row
    // of values costs no allocation per value and SQLite copies none of them.
    qsizetype room = 0;
    for (const TStored& value : binds)
        if (const auto* s = std::get_if<QString>(&value))
            room += s->size() * 3 + 1;
    text_.resize(room);
    char* next = text_.data();
    QStringEncoder encoder(QStringEncoder::Utf8);
    const TLock lock(db_.Handle());  // one lock for all the values
    int rc = SQLITE_OK;
    for (int i = 0; i < binds.size() && rc == SQLITE_OK; ++i) {
        const TStored& value = binds[i];
        if (const auto* n = std::get_if<int64_t>(&value)) {
            rc = sqlite3_bind_int64(stmt_, i + 1, *n);
        } else if (const auto* d = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(stmt_, i + 1, *d);
        } else if (const auto* s = std::get_if<QString>(&value)) {
            char* end = encoder.appendToBuffer(next, *s);
            rc = sqlite3_bind_text64(stmt_, i + 1, next, static_cast<sqlite3_uint64>(end - next), SQLITE_STATIC,
                                     SQLITE_UTF8);
            next = end;
        } else if (const auto* b = std::get_if<QByteArray>(&value)) {
            // Held, not copied: the caller's row may go before the statement runs.
            blobs_.append(*b);
            rc = sqlite3_bind_blob64(stmt_, i + 1, blobs_.last().constData(),
                                     static_cast<sqlite3_uint64>(b->size()), SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_null(stmt_, i + 1);
        }
    }
    return rc;
}

bool TQuery::Next() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt_);
    db_.RaiseLast(rc);
}

int TQuery::ColumnCount() const { return sqlite3_column_count(stmt_); }

QString TQuery::ColumnName(int column) const { return text16(sqlite3_column_name16(stmt_, column)); }

TStored TQuery::Value(int column) const {
    const TLock lock(db_.Handle());
    return storedOf(sqlite3_column_value(stmt_, column));
}

TRow TQuery::Row(int from) const {
    TRow row;
    ReadRow(row, from);
    return row;
}

void TQuery::ReadRow(TRow& row, int from) const {
    const TLock lock(db_.Handle());
    const int count = std::max(ColumnCount() - from, 0);
    row.resize(count);
    for (int i = 0; i < count; ++i)
        row[i] = storedOf(sqlite3_column_value(stmt_, from + i));
}

QString TQuery::OriginSchema(int column) const { return text16(sqlite3_column_database_name16(stmt_, column)); }
QString TQuery::OriginTable(int column) const { return text16(sqlite3_column_table_name16(stmt_, column)); }
QString TQuery::OriginColumn(int column) const { return text16(sqlite3_column_origin_name16(stmt_, column)); }
QString TQuery::DeclaredType(int column) const { return text16(sqlite3_column_decltype16(stmt_, column)); }

}  // namespace plat::jet

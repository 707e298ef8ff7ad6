#include "acthost/store/Sql.h"

#include "platform/messages/Messages.h"


namespace act {

namespace {

constexpr qsizetype kKeptStatements = 64;

}  // namespace

TStatements::~TStatements() {
    for (sqlite3_stmt* stmt : std::as_const(kept_))
        sqlite3_finalize(stmt);
}

sqlite3_stmt* TStatements::take(const QString& sql) { return kept_.take(sql); }

void TStatements::keep(const QString& sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (kept_.size() >= kKeptStatements && !kept_.contains(sql)) {
        sqlite3_finalize(kept_.begin().value());
        kept_.erase(kept_.begin());
    }
    // A statement of the same text used meanwhile (a nested use) is kept already.
    sqlite3_stmt*& slot = kept_[sql];
    if (slot && slot != stmt)
        sqlite3_finalize(stmt);
    else
        slot = stmt;
}

void RefuseWhileServing() {
    if (plat::ServingWhileWaiting())
        throw EActError(QStringLiteral("The ACT! database is busy: it waits for another program's lock"));
}

TSql::TSql(TStatements& statements, const QString& sql)
    : statements_(statements), sql_(sql), db_(statements.db_) {
    RefuseWhileServing();
    stmt_ = statements.take(sql);
    if (!stmt_) {
        const QByteArray text = sql.toUtf8();
        check(sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr));
    }
    if (statements.BeforeStatement)
        statements.BeforeStatement(readsOnly());
}

bool TSql::readsOnly() const {
    // SQLite counts BEGIN, COMMIT and the like among the statements that write nothing.
    static const QLatin1StringView control[] = {QLatin1StringView("BEGIN"), QLatin1StringView("COMMIT"),
                                                QLatin1StringView("END"), QLatin1StringView("ROLLBACK"),
                                                QLatin1StringView("SAVEPOINT"), QLatin1StringView("RELEASE")};
    if (!stmt_ || !sqlite3_stmt_readonly(stmt_))
        return false;
    const QStringView text = QStringView(sql_).trimmed();
    for (const QLatin1StringView word : control)
        if (text.startsWith(word, Qt::CaseInsensitive))
            return false;
    return true;
}

TSql::~TSql() {
    if (stmt_)
        statements_.keep(sql_, stmt_);
}

void TSql::check(int rc) const {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw EActError(QStringLiteral("ACT! database error: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
}

TSql& TSql::Bind(const QStringList& values) {
    for (int i = 0; i < values.size(); ++i)
        Bind(i + 1, values[i]);
    return *this;
}

TSql& TSql::Bind(int index, const QString& value) {
    if (value.isNull()) {
        check(sqlite3_bind_null(stmt_, index));
    } else {
        const QByteArray text = value.toUtf8();
        check(sqlite3_bind_text(stmt_, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    return *this;
}

TSql& TSql::Bind(int index, qint64 value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

bool TSql::Step() {
    const int rc = sqlite3_step(stmt_);
    check(rc);
    return rc == SQLITE_ROW;
}

QString TSql::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column)) : QString();
}

qint64 TSql::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

int TSql::Exec() {
    while (Step()) {
    }
    return sqlite3_changes(db_);
}

QStringList SqlColumn(TStatements& statements, const QString& sql, const QStringList& values) {
    TSql q(statements, sql);
    q.Bind(values);
    QStringList out;
    while (q.Step())
        out.append(q.Text(0));
    return out;
}

QString SqlName(const QString& name) {
    // Checked by hand, a character at a time: every statement a write builds names its columns.
    const auto letter = [](char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    bool valid = !name.isEmpty() && letter(name.front().unicode());
    for (const QChar c : name)
        valid = valid && (letter(c.unicode()) || (c >= '0' && c <= '9'));
    if (!valid)
        throw EActError(QStringLiteral("'%1' is not a valid ACT! column name").arg(name));
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted.append(QLatin1Char('"')).append(name).append(QLatin1Char('"'));
    return quoted;
}

}  // namespace act

#pragma once
// Prepared SQLite statements with bound text values; failures raise EActError.
#include "acthost/store/ActStore.h"

#include <QHash>
#include <functional>
#include <sqlite3.h>

namespace act {

// The statements of a connection, kept prepared for the next use of the same text. They are
// finalized with the object, which must go before the connection closes.
class TStatements {
public:
    explicit TStatements(sqlite3* db) : db_(db) {}
    ~TStatements();
    TStatements(const TStatements&) = delete;
    TStatements& operator=(const TStatements&) = delete;

    // Called before each statement of the connection runs, with whether it only reads (the
    // store commits other connections' grouped writes there, and holds or ends its read).
    // A statement that begins or ends a transaction counts as a write.
    std::function<void(bool reads)> BeforeStatement;

private:
    friend class TSql;
    sqlite3_stmt* take(const QString& sql);  // null when none is kept
    void keep(const QString& sql, sqlite3_stmt* stmt);

    sqlite3* db_;
    QHash<QString, sqlite3_stmt*> kept_;
};

// One statement in use: taken from the kept ones (or prepared) and given back reset.
class TSql {
public:
    TSql(TStatements& statements, const QString& sql);
    ~TSql();
    TSql(const TSql&) = delete;
    TSql& operator=(const TSql&) = delete;

    // Binds the values in order (null QStrings bind NULL).
    TSql& Bind(const QStringList& values);
    TSql& Bind(int index, const QString& value);  // from 1
    TSql& Bind(int index, qint64 value);
    // The next row; false at the end.
    bool Step();
    QString Text(int column) const;
    qint64 Int(int column) const;
    // Runs to the end; returns the rows changed.
    int Exec();

private:
    void check(int rc) const;
    bool readsOnly() const;

    TStatements& statements_;
    QString sql_;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Raises EActError while a statement of this process waits for another program's lock and
// the windows are served meanwhile (plat::ServeWindowsWhileWaiting): no statement may enter
// an ACT! connection then, as SQLite does not allow it from inside a busy handler.
void RefuseWhileServing();

// A single-column query as a list.
QStringList SqlColumn(TStatements& statements, const QString& sql, const QStringList& values = {});
// A quoted identifier; the name must consist of letters, digits and "_".
QString SqlName(const QString& name);

}  // namespace act

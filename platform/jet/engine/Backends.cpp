#include "platform/jet/engine/Backends.h"

#include "platform/jet/engine/Values.h"

#include <QMap>
#include <algorithm>
#include <sqlite3.h>

namespace plat::jet {
namespace {

QMap<QString, TExternalOpener>& backends() {
    static QMap<QString, TExternalOpener> map;
    return map;
}

[[noreturn]] void notSupported() { throw dao::EDaoError(errNotSupported, ErrorText(errNotSupported)); }

}  // namespace

// The calls of the kind a writer does not implement.
int64_t TExternalWriter::Append(const TRow&) { notSupported(); }
void TExternalWriter::Update(int64_t, const TRow&) { notSupported(); }
void TExternalWriter::Delete(int64_t) { notSupported(); }
int64_t TExternalWriter::Insert(const QList<TCellChange>&) { notSupported(); }
int64_t TExternalWriter::Change(int64_t, const QList<TCellChange>&) { notSupported(); }
void TExternalWriter::Remove(int64_t, const QList<TCellChange>&) { notSupported(); }

void RegisterExternalBackend(const QString& type, TExternalOpener opener) {
    if (opener)
        backends().insert(type.toUpper(), std::move(opener));
    else
        backends().remove(type.toUpper());
}

std::unique_ptr<TExternalSource> OpenExternalSource(TEngineContext& context, const TConnect& connect,
                                                    const QString& database) {
    const TExternalOpener opener = backends().value(connect.Type.toUpper());
    if (opener)
        return opener(context, connect, database);
    if (connect.IsOdbc())
        context.Raise(
            errOdbcConnectionFailed,
            QStringLiteral("ODBC--connection to '%1' failed. No ODBC driver manager is available to the engine.")
                .arg(connect.Value("DSN").isEmpty() ? database : connect.Value("DSN")));
    context.Raise(errNoIsam);
}

std::shared_ptr<TExternalWriter> LoadExternalTable(TSqlite& db, TExternalSource& source, const QString& table,
                                                   const QString& schema, const QString& name) {
    if (std::shared_ptr<TExternalWriter> served; source.ServeTable(db, table, schema, name, served))
        return served;
    const std::unique_ptr<TExternalTable> rows = source.OpenTable(table);
    const QList<TFieldDesc> columns = rows->Columns();
    QStringList definitions, names{QStringLiteral("rowid")}, marks{QStringLiteral("?")};
    for (const TFieldDesc& column : columns) {
        names << QuoteName(column.Name);
        definitions << QuoteName(column.Name) + ' ' + DeclaredTypeOf(column.Type, column.Size, false) +
                           (IsTextType(column.Type) ? QStringLiteral(" COLLATE NOCASE") : QString());
        marks << QStringLiteral("?");
    }
    // Many rows go in with one statement: one statement per row costs more than the row. A row
    // has its key and its columns' values, and a statement has at most the variables SQLite takes.
    const qsizetype width = columns.size() + 1;
    const qsizetype perStatement =
        std::clamp<qsizetype>(sqlite3_limit(db.Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1) / width, 1, 100);
    const QString rowMarks = '(' + marks.join(", ") + ')';
    const auto insert = [&](qsizetype count) {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(QualifiedName(schema, name), names.join(", "), QStringList(count, rowMarks).join(", "));
    };
    const QString full = insert(perStatement);
    // The table and its rows come as one unit (inside a transaction of the caller, if there is
    // one): a load that fails leaves nothing behind.
    db.Exec(QStringLiteral("SAVEPOINT load_source"));
    std::shared_ptr<TExternalWriter> writer;
    try {
        db.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QualifiedName(schema, name), definitions.join(", ")));
        TRow row, values;
        values.reserve(perStatement * width);
        for (int64_t place = 1; rows->Next(row); ++place) {
            row.resize(columns.size());
            values << rows->Key(place);
            for (TStored& value : row)
                values << std::move(value);
            if (values.size() == perStatement * width) {
                db.Exec(full, values);
                values.clear();
            }
        }
        if (!values.isEmpty())
            db.Exec(insert(values.size() / width), values);
        writer = source.OpenWriter(table);
    } catch (...) {
        db.Exec(QStringLiteral("ROLLBACK TO load_source"));
        db.Exec(QStringLiteral("RELEASE load_source"));
        throw;
    }
    db.Exec(QStringLiteral("RELEASE load_source"));
    return writer;
}

}  // namespace plat::jet

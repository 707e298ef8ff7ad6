#include "platform/jet/engine/Backends.h"

#include "platform/jet/engine/Values.h"

#include <QMap>

namespace plat::jet {
namespace {

QMap<QString, TExternalOpener>& backends() {
    static QMap<QString, TExternalOpener> map;
    return map;
}

}  // namespace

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

void LoadExternalTable(TSqlite& db, TExternalSource& source, const QString& table, const QString& schema,
                       const QString& name) {
    const std::unique_ptr<TExternalTable> rows = source.OpenTable(table);
    const QList<TFieldDesc> columns = rows->Columns();
    QStringList definitions, marks;
    for (const TFieldDesc& column : columns) {
        definitions << QuoteName(column.Name) + ' ' + DeclaredTypeOf(column.Type, column.Size, false) +
                           (IsTextType(column.Type) ? QStringLiteral(" COLLATE NOCASE") : QString());
        marks << QStringLiteral("?");
    }
    db.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QualifiedName(schema, name), definitions.join(", ")));
    const QString insert =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QualifiedName(schema, name), marks.join(", "));
    // The rows go in as one unit (inside a transaction of the caller, if there is one).
    db.Exec(QStringLiteral("SAVEPOINT load_source"));
    try {
        TRow row;
        while (rows->Next(row)) {
            row.resize(columns.size());
            db.Exec(insert, row);
        }
    } catch (...) {
        db.Exec(QStringLiteral("ROLLBACK TO load_source"));
        db.Exec(QStringLiteral("RELEASE load_source"));
        throw;
    }
    db.Exec(QStringLiteral("RELEASE load_source"));
}

}  // namespace plat::jet

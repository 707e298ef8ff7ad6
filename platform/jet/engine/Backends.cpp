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

std::shared_ptr<TExternalWriter> LoadExternalTable(TSqlite& db, TExternalSource& source, const QString& table,
                                                   const QString& schema, const QString& name) {
    const std::unique_ptr<TExternalTable> rows = source.OpenTable(table);
    const QList<TFieldDesc> columns = rows->Columns();
    QStringList definitions, names{QStringLiteral("rowid")}, marks{QStringLiteral("?")};
    for (const TFieldDesc& column : columns) {
        names << QuoteName(column.Name);
        definitions << QuoteName(column.Name) + ' ' + DeclaredTypeOf(column.Type, column.Size, false) +
                           (IsTextType(column.Type) ? QStringLiteral(" COLLATE NOCASE") : QString());
        marks << QStringLiteral("?");
    }
    db.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QualifiedName(schema, name), definitions.join(", ")));
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(QualifiedName(schema, name), names.join(", "), marks.join(", "));
    // The rows go in as one unit (inside a transaction of the caller, if there is one).
    db.Exec(QStringLiteral("SAVEPOINT load_source"));
    try {
        TRow row;
        for (int64_t place = 1; rows->Next(row); ++place) {
            row.resize(columns.size());
            db.Exec(insert, TRow{rows->Key(place)} + row);
        }
    } catch (...) {
        db.Exec(QStringLiteral("ROLLBACK TO load_source"));
        db.Exec(QStringLiteral("RELEASE load_source"));
        throw;
    }
    db.Exec(QStringLiteral("RELEASE load_source"));
    return source.OpenWriter(table);
}

}  // namespace plat::jet

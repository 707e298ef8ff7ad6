/*
 * Links tables from an outside source into the open database as table definitions that carry the
 * source's connect text. SourceTables lists what could be linked: it uses the engine's list when
 * the database is open, and otherwise opens an ODBC connection of its own. LinkTable links one
 * named table and LinkTables links many in a single engine call. Both pick local names through
 * LocalName and, with AutoRename, a numbered free name. Both need a connected Database and refresh
 * its definitions afterwards.
 */
#include "platform/db/KADaoLinker.h"

#include "platform/ado/AdoConnection.h"
#include "platform/core/Exceptions.h"

#include <QHash>
#include <QSet>

namespace db {

QStringList TKADaoLinker::SourceTables() const {
    // An open database lists the source on the connection its links to it share, which the
    // links made next use as well.
    if (Database && Database->Connected())
        if (const dao::DatabasePtr database = Database->CoreDatabase())
            if (std::optional<QStringList> names = database->SourceTables(FileName))
                return *names;
    // The connect text's pairs are the connection string; its type word ("ODBC;") is not.
    QString connection = FileName;
    // Only a leading part with no "=" is dropped: "ODBC;DSN=x" becomes "DSN=x", while
    // "DSN=x;UID=y" is kept whole.
    if (const qsizetype semicolon = connection.indexOf(';');
        semicolon >= 0 && !connection.left(semicolon).contains('='))
        connection.remove(0, semicolon + 1);
    plat::ado::TAdoConnection source;
    source.OpenOdbc(connection);
    QStringList names;
    // A table with a schema is listed as "schema.name", for example "dbo.Orders".
    for (const plat::ado::TSchemaTable& table : source.Tables())
        names << (table.Schema.isEmpty() ? table.Name : table.Schema + '.' + table.Name);
    return names;
}

namespace {

// The list is refreshed first, so tables added since it was last read count as taken.
QStringList takenNames(dao::Database& database) {
    QStringList taken;
    const std::shared_ptr<dao::TableDefs> tables = database.DbTableDefs();
    tables->Refresh();
    for (int i = 0, count = tables->Count(); i < count; ++i)
        taken << tables->Item(i)->Name();
    return taken;
}

}  // namespace

dao::DatabasePtr TKADaoLinker::openDatabase() const {
    if (!Database || !Database->Connected())
        throw plat::Exception(QStringLiteral("The linker has no open database."));
    return Database->CoreDatabase();
}

QString TKADaoLinker::LinkTable() {
    const dao::DatabasePtr database = openDatabase();
    if (TableName.isEmpty())
        throw plat::Exception(QStringLiteral("No table to link was named."));
    const std::shared_ptr<dao::TableDefs> tables = database->DbTableDefs();
    const QStringList taken = takenNames(*database);
    const QString wanted = NewTableName.isEmpty() ? LocalName(TableName) : NewTableName;
    const QString name = AutoRename ? FreeName(taken, wanted) : wanted;
    // With AutoRename off, a clash (ignoring case) is refused before any definition is created.
    if (!AutoRename && taken.contains(name, Qt::CaseInsensitive))
        throw plat::Exception(QStringLiteral("The database holds a table \"%1\" already.").arg(name));
    const dao::TableDefPtr table = database->CreateTableDef(name);
    table->SetConnect(FileName);
    table->SetSourceTableName(TableName);
    tables->Append(table);
    Database->RefreshDefinitions();
    return name;
}

QList<TKADaoLinker::TRefusal> TKADaoLinker::LinkTables(const QStringList& sources) {
    const dao::DatabasePtr database = openDatabase();
    QSet<QString> taken;  // in upper case
    for (const QString& name : takenNames(*database))
        taken.insert(name.toUpper());
    QList<std::pair<QString, QString>> links;
    QList<TRefusal> refused;
    for (const QString& source : sources) {
        QString name = LocalName(source);
        // With AutoRename on, a taken "Orders" becomes "Orders1", then "Orders2". Each accepted
        // name joins the upper-case set, so two sources with the same local name in one call
        // cannot collide.
        for (int n = 1; AutoRename && taken.contains(name.toUpper()); ++n)
            name = LocalName(source) + QString::number(n);
        if (taken.contains(name.toUpper())) {
            refused.append({source, QStringLiteral("The database holds a table \"%1\" already.").arg(name)});
            continue;
        }
        taken.insert(name.toUpper());
        links.append({name, source});
    }
    QHash<QString, QString> sourceOf;
    for (const auto& [name, source] : links)
        sourceOf.insert(name, source);
    // The engine reports refusals by local name, and sourceOf turns each back into its source
    // table, keeping the name itself when no match is found.
    for (const dao::Database::TLinkRefusal& refusal : database->LinkTables(FileName, links))
        refused.append({sourceOf.value(refusal.Name, refusal.Name), refusal.Description});
    Database->RefreshDefinitions();
    return refused;
}

// A dot cannot stay in a local name, so "dbo.Orders" becomes "dbo#Orders".
QString TKADaoLinker::LocalName(const QString& sourceTable) { return QString(sourceTable).replace('.', '#'); }

// Numbers are tried from 1 upwards, ignoring case: with "Orders" and "orders1" taken, the result
// is "Orders2".
QString TKADaoLinker::FreeName(const QStringList& taken, const QString& name) {
    if (!taken.contains(name, Qt::CaseInsensitive))
        return name;
    for (int n = 1;; ++n)
        if (const QString numbered = name + QString::number(n); !taken.contains(numbered, Qt::CaseInsensitive))
            return numbered;
}

}  // namespace db

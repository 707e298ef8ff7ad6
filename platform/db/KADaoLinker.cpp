#include "platform/db/KADaoLinker.h"

#include "platform/ado/AdoConnection.h"
#include "platform/core/Exceptions.h"

namespace db {

QStringList TKADaoLinker::SourceTables() const {
    // The connect text's pairs are the connection string; its type word ("ODBC;") is not.
    QString connection = FileName;
    if (const qsizetype semicolon = connection.indexOf(';');
        semicolon >= 0 && !connection.left(semicolon).contains('='))
        connection.remove(0, semicolon + 1);
    plat::ado::TAdoConnection source;
    source.OpenOdbc(connection);
    QStringList names;
    for (const plat::ado::TSchemaTable& table : source.Tables())
        names << (table.Schema.isEmpty() ? table.Name : table.Schema + '.' + table.Name);
    return names;
}

QString TKADaoLinker::LinkTable() {
    if (!Database || !Database->Connected())
        throw plat::Exception(QStringLiteral("The linker has no open database."));
    if (TableName.isEmpty())
        throw plat::Exception(QStringLiteral("No table to link was named."));
    const dao::DatabasePtr database = Database->CoreDatabase();
    QStringList taken;
    const std::shared_ptr<dao::TableDefs> tables = database->DbTableDefs();
    tables->Refresh();
    for (int i = 0; i < tables->Count(); ++i)
        taken << tables->Item(i)->Name();
    const QString wanted = NewTableName.isEmpty() ? LocalName(TableName) : NewTableName;
    const QString name = AutoRename ? FreeName(taken, wanted) : wanted;
    if (!AutoRename && taken.contains(name, Qt::CaseInsensitive))
        throw plat::Exception(QStringLiteral("The database holds a table \"%1\" already.").arg(name));
    const dao::TableDefPtr table = database->CreateTableDef(name);
    table->SetConnect(FileName);
    table->SetSourceTableName(TableName);
    tables->Append(table);
    Database->RefreshDefinitions();
    return name;
}

QString TKADaoLinker::LocalName(const QString& sourceTable) { return QString(sourceTable).replace('.', '#'); }

QString TKADaoLinker::FreeName(const QStringList& taken, const QString& name) {
    if (!taken.contains(name, Qt::CaseInsensitive))
        return name;
    for (int n = 1;; ++n)
        if (const QString numbered = name + QString::number(n); !taken.contains(numbered, Qt::CaseInsensitive))
            return numbered;
}

}  // namespace db

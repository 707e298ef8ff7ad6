#pragma once
// The pack's linker: lists the tables of an outside source and links one of them into the
// database of its connection. FileName is the source's connect text ("ODBC;DSN=...;UID=...");
// a password in it goes to the saved-login store as the engine keeps a link, never into the
// database.
#include "platform/db/DaoConnection.h"

#include <QString>
#include <QStringList>

namespace db {

class TKADaoLinker {
public:
    explicit TKADaoLinker(TDaoConnection* database = nullptr) : Database(database) {}

    TDaoConnection* Database;
    QString Action = QStringLiteral("LinkTable");
    QString TableType = QStringLiteral("ODBC");
    QString Username = QStringLiteral("Admin");
    bool AutoRename = true;
    QString FileName;      // the source's connect text
    QString TableName;     // the source's table, as SourceTables names it
    QString NewTableName;  // the link's name; empty: LocalName(TableName)

    // The source's tables and views, each with its schema ("dbo.Orders") where the server keeps
    // schemas: through the open database's connection to the source, else on a connection of
    // its own. Raises plat::Exception with the driver's words (no password).
    QStringList SourceTables() const;
    // Links TableName under NewTableName (or its local name). A name the database holds already
    // gets the first free number with AutoRename, and raises without it. Returns the link's name.
    QString LinkTable();
    // Links many of the source's tables at once, each under its local name (numbered with
    // AutoRename where the name is taken): the source is asked about all of them together and
    // the links are saved in one step. A table refused (by the source, or a taken name without
    // AutoRename) is left out and given back with the reason, the others are linked; a source
    // out of reach raises and links nothing.
    struct TRefusal {
        QString Table;
        QString Reason;
    };
    QList<TRefusal> LinkTables(const QStringList& tables);

    // A table name as a link can carry it: a schema's "." becomes "#".
    static QString LocalName(const QString& sourceTable);
    // The name itself when the database holds no table of that name (letter case ignored), else
    // the name followed by the first free number.
    static QString FreeName(const QStringList& taken, const QString& name);

private:
    dao::DatabasePtr openDatabase() const;
};

}  // namespace db

#pragma once
// The "ODBC" backend: a data source reached through unixODBC is the database, each table or
// view of the server a table, read on the server by each statement (see OdbcVirtualTable.h).
// Tables with a primary key can be written (rows named by their key values); those without, and
// views, are read only. Tables of the login's default schema (none,
// "public", "dbo" or the login's own) are named as they are; tables of other schemas
// "schema.table".
#include "platform/jet/engine/Backends.h"

namespace plat::jet {

// The ODBC connection string of a connect text: its keys without the "ODBC" type word, the data
// source and driver first. database adds the keys of a database name that is itself a connect
// text ("ODBC;DSN=...") where the text lacks them, or else names the data source when the text
// names none. Values with ";", braces, "=" or outer blanks are braced, so no value can add a
// key of its own.
QString OdbcConnectionString(const TConnect& connect, const QString& database);

// Connects to the source (see TOdbcConnection for the errors raised).
std::unique_ptr<TExternalSource> OpenOdbcSource(TEngineContext& context, const TConnect& connect,
                                                const QString& database);

}  // namespace plat::jet

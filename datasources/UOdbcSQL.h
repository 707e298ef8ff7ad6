#pragma once
// The ODBC data source of a SQL Server database and the texts that name it: the data source is
// written into the user's ODBC configuration (without a password: the saved-login store keeps
// it), the local database that links the server's tables is named after server and database.
#include <QString>

// Adds (or replaces) the user data source `name` for the driver (a Windows driver name such as
// "SQL Native Client" stands for the configured SQL Server driver) with the server and the
// database. False when it cannot be written; `reason` then says why.
bool CreateSqlServerDsn(const QString& driver, const QString& name, const QString& description, const QString& server,
                        const QString& database, QString* reason = nullptr);

// The connect text of the server's tables through the data source: Windows security (no login
// sent) with an empty password, else the user and the password. Every value is quoted, so no
// value can end its pair or add pairs.
QString SqlServerConnect(const QString& dsn, const QString& server, const QString& database, const QString& user,
                         const QString& password);

// The local database's file name: server, "-" and database, lower case, letters and digits
// only, ".mdb" ("Main\SQLX", "Sales Data": "mainsqlx-salesdata.mdb").
QString SqlServerFileName(const QString& server, const QString& database);

// Whether a listed table belongs to the server's own schemas (sys, INFORMATION_SCHEMA), which
// are never linked.
bool IsServerSystemTable(const QString& listed);

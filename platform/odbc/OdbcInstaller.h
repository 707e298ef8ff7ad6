#pragma once
// The ODBC installer: writes the current user's data sources into the user's odbc.ini (the file
// that ODBCINI names, else ~/.odbc.ini) through unixODBC's installer library. Driver names are
// those of unixODBC's odbcinst.ini; the names Windows programs give the SQL Server driver stand
// for the driver configured in HKLM\SOFTWARE\Brindle\ODBC "SqlServerDriver" (default "FreeTDS").
#include "platform/messages/Messages.h"

#include <QString>
#include <cstdint>

namespace plat {

// Request codes of SQLConfigDataSource. unixODBC's installer header defines the same names, with
// the same values, as macros.
#ifndef ODBC_ADD_DSN
constexpr int ODBC_ADD_DSN = 1;
constexpr int ODBC_CONFIG_DSN = 2;
constexpr int ODBC_REMOVE_DSN = 3;
constexpr int ODBC_ADD_SYS_DSN = 4;
constexpr int ODBC_CONFIG_SYS_DSN = 5;
constexpr int ODBC_REMOVE_SYS_DSN = 6;
#endif

// Adds (or replaces), reconfigures or removes the user data source named by the "DSN" attribute.
// attributes: "KEY=value" pairs, each ended by a NUL character with one more NUL at the end, or
// separated by ";". ODBC_CONFIG_DSN changes the keys given and keeps the others; it and
// ODBC_REMOVE_DSN need the source to exist. "DRIVER" in the attributes is ignored (the driver
// argument decides), and a password ("PWD", "PASSWORD") is never written: it is dropped with a
// trace, as the saved-login store keeps it. The parent window is not used (nothing is shown).
// System data sources are not writable for the user: their requests fail. A failure returns false
// and leaves its reason to SQLInstallerError; bad input fails before anything is written.
bool SQLConfigDataSource(HWND parent, int request, const QString& driver, const QString& attributes);

// The errors of the last installer call of this thread, numbered from 1: true with the
// installer's error code (ODBC_ERROR_...) and its text, false when there is no such error.
bool SQLInstallerError(int number, uint32_t* code, QString* message);

// The unixODBC driver that a driver name given by a program stands for.
QString OdbcDriverFor(const QString& driver);

}  // namespace plat

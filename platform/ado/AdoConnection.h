#pragma once
// The ADO connection and the SQL Server enumerator as the SQL Server dialogs use them. An OLE DB
// connection text ("Provider=SQLOLEDB.1;Data Source=...;Initial Catalog=...") reaches the
// driver configured for SQL Server (see OdbcDriverFor) through unixODBC, with login and query
// timeouts; the enumerator lists the servers of the machine's FreeTDS configuration, as no
// network discovery takes place.
#include "platform/core/Exceptions.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace plat::ado {

// A failure of the connection: the driver's words, never a password.
class EAdoError : public Exception {
public:
    using Exception::Exception;
};

// A value as an OLE DB connection text holds it: in double quotes (inner ones doubled) when it
// holds ";", a quote or "=", or begins or ends with a blank.
QString OleDbValue(const QString& value);
// A value as an ODBC connection string holds it: braced (inner "}" doubled) when it holds ";",
// "}", "%" or "=", begins with "{" or begins or ends with a blank, so that it can neither end
// its pair, add pairs of its own nor be read as a placeholder.
QString OdbcValue(const QString& value);
// The pairs of an OLE DB connection text, keys in upper case; quoted values unquoted.
QHash<QString, QString> ParseOleDb(const QString& text);
// The pairs of an ODBC connection string or connect text, keys in upper case; braced values
// unbraced. A leading type word without "=" ("ODBC;") is passed over.
QHash<QString, QString> ParseOdbc(const QString& text);
// The ODBC connection string for an OLE DB text: the SQL Server driver, SERVER, DATABASE and,
// unless the text asks for integrated security, UID and PWD. Integrated security sends no
// login: the driver uses the user's ticket.
QString OdbcConnectionOf(const QString& oledb);

// One row of the tables schema.
struct TSchemaTable {
    QString Schema;  // "" for a server without schemas
    QString Name;
    QString Type;  // "TABLE", "VIEW"
};

class TAdoConnection {
public:
    TAdoConnection() = default;
    ~TAdoConnection();
    TAdoConnection(const TAdoConnection&) = delete;
    TAdoConnection& operator=(const TAdoConnection&) = delete;

    // Opens an OLE DB connection text without a prompt; raises EAdoError.
    void Open(const QString& oledb, int timeoutSeconds = 15);
    // Opens an ODBC connection string ("DSN=...;UID=...") as it stands; raises EAdoError. Its
    // password never shows in an error.
    void OpenOdbc(const QString& connectionString, int timeoutSeconds = 15);
    void Close();
    bool Connected() const { return connection_ != nullptr; }

    // The names of the server's databases (the catalogs schema).
    QStringList Catalogs() const;
    // The server's tables and views, in the server's order.
    QList<TSchemaTable> Tables() const;

private:
    [[noreturn]] void raise(short type, void* handle, const QString& what) const;
    void* environment_ = nullptr;
    void* connection_ = nullptr;
    QStringList secrets_;
    int timeout_ = 15;
};

// The servers of the FreeTDS configuration (the file FREETDSCONF names, else ~/.freetds.conf,
// else /etc/freetds/freetds.conf): each section with a host, named as its host, or
// host\instance when it names an instance. Read in file order, without repeats.
QStringList SqlServerSources();

}  // namespace plat::ado

/*
 * Adds, changes and removes the current user's ODBC data sources through unixODBC's installer
 * calls. SQLConfigDataSource hands the request to configure, which checks the request type,
 * resolves the driver with OdbcDriverFor, parses and checks the attributes and only then switches
 * to user configuration mode to remove or write the source. Every failure is thrown as an
 * exception and caught in SQLConfigDataSource, which stores it in the calling thread's error list.
 * SQLInstallerError then reads that list back by number: the reason first, then what unixODBC
 * itself reported.
 */
#include "platform/odbc/OdbcInstaller.h"

#include "platform/core/Trace.h"
#include "platform/registry/Registry.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <odbcinst.h>
#include <utility>

namespace plat {
namespace {

// unixODBC reads a line of an ini file into 1000 bytes; a longer "key=value" would come back cut
// short, its rest read as another key.
constexpr qsizetype kMaxLineBytes = 990;

// One entry of the error list, as SQLInstallerError hands it out.
struct InstallerError {
    uint32_t Code;
    QString Message;
};

// The errors of the last SQLConfigDataSource call on this thread; each call clears it first, so a
// successful call leaves it empty.
thread_local QList<InstallerError> lastErrors;

// The reason a request fails.
class EInstallerError : public Exception {
public:
    EInstallerError(uint32_t code, const QString& message) : Exception(message), code_(code) {}
    uint32_t Code() const { return code_; }

private:
    uint32_t code_;
};

// Runs its scope in unixODBC's user configuration mode and restores the mode before.
class UserConfigMode {
public:
    // The mode is read before it is switched, and the destructor puts it back even when an
    // exception leaves configure.
    UserConfigMode() {
        SQLGetConfigMode(&previous_);
        SQLSetConfigMode(ODBC_USER_DSN);
    }
    ~UserConfigMode() { SQLSetConfigMode(previous_); }
    UserConfigMode(const UserConfigMode&) = delete;
    UserConfigMode& operator=(const UserConfigMode&) = delete;

private:
    UWORD previous_ = ODBC_BOTH_DSN;
};

// Tab, line feed and carriage return are below 0x20 as well, so a value that passes cannot break
// into a second ini line.
bool hasControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Raises with the errors unixODBC reported for its last call (or with the fallback).
[[noreturn]] void raiseUnixOdbcError(uint32_t fallbackCode, const QString& fallback) {
    // At most eight of unixODBC's errors are read, stopping at the first number it has none for.
    // They are appended, and the caller's catch prepends the fallback, which therefore becomes
    // error 1.
    for (WORD i = 1; i <= 8; ++i) {
        DWORD code = 0;
        char text[SQL_MAX_MESSAGE_LENGTH] = {};
        WORD length = 0;
        if (::SQLInstallerError(i, &code, text, sizeof text, &length) != SQL_SUCCESS)
            break;
        lastErrors.append({static_cast<uint32_t>(code), QString::fromUtf8(text)});
    }
    throw EInstallerError(fallbackCode, fallback);
}

// The keys of a section of an ini file of the current configuration mode ("" when missing).
QByteArray sectionKeys(const QByteArray& section, const char* file) {
    // Reads the key list into 8192 bytes and cuts it to the length returned; a negative length
    // leaves an empty result, which callers take as a missing section.
    QByteArray keys(8192, '\0');
    const int length = SQLGetPrivateProfileString(section.constData(), nullptr, "", keys.data(),
                                                  static_cast<int>(keys.size()), file);
    keys.truncate(qMax(length, 0));
    return keys;
}

// The attribute pairs in their order, without the password.
struct Attributes {
    QString Dsn;
    QList<std::pair<QString, QString>> Pairs;
    bool HadPassword = false;
};

// Items are separated by NUL when the text holds any NUL, otherwise by ';'. For example,
// "DSN=Sales;Server=db1;PWD=x" gives Dsn "Sales", one pair ("Server", "db1") and HadPassword true.
// In the NUL form, "DSN=a\0X=1\0\0" stops at the first empty item and yields two items.
Attributes parseAttributes(const QString& text) {
    static const QRegularExpression keyPattern("^[A-Za-z0-9_][A-Za-z0-9_ .-]*$");
    const bool nulSeparated = text.contains(QChar(0));
    QStringList items = text.split(nulSeparated ? QChar(0) : QChar(';'));
    if (const qsizetype end = items.indexOf(QString()); nulSeparated && end >= 0)
        items.resize(end);  // the list ends at the empty item
    Attributes result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items.at(i);
        // Blank items are skipped, so a trailing ';' or spaces between separators do no harm.
        if (item.trimmed().isEmpty())
            continue;
        const qsizetype equals = item.indexOf('=');
        const QString key = item.left(equals).trimmed();
        // Only the key is trimmed; the value keeps its spaces, except for the DSN, which is
        // trimmed below.
        const QString value = equals < 0 ? QString() : item.mid(equals + 1);
        // The item is not shown: it may be a piece of a password.
        if (equals < 0 || !keyPattern.match(key).hasMatch())
            throw EInstallerError(ODBC_ERROR_INVALID_KEYWORD_VALUE,
                                  QStringLiteral("Attribute %1 is not of the form KEY=value").arg(i + 1));
        // The limit is on the UTF-8 bytes of the whole line. With the key "Server" (6 bytes) plus
        // '=', 983 bytes are left for the value.
        if (hasControlCharacter(value) || (key + '=' + value).toUtf8().size() > kMaxLineBytes)
            throw EInstallerError(ODBC_ERROR_INVALID_KEYWORD_VALUE,
                                  QStringLiteral("Invalid value of attribute %1: line breaks, control "
                                                 "characters and more than %2 bytes are not allowed")
                                      .arg(key)
                                      .arg(kMaxLineBytes));
        // Keys are matched case-insensitively. DRIVER is dropped because the driver comes from the
        // driver argument, and a password is only noted, never stored.
        const QString upper = key.toUpper();
        if (upper == "DSN")
            result.Dsn = value.trimmed();
        else if (upper == "PWD" || upper == "PASSWORD")
            result.HadPassword = true;
        else if (upper != "DRIVER")
            result.Pairs.append({key, value});
    }
    return result;
}

// Besides an empty name, the name "ODBC Data Sources" in any case is refused, as are the names
// SQLValidDSN rejects.
void checkDsn(const QString& dsn) {
    if (dsn.isEmpty())
        throw EInstallerError(ODBC_ERROR_INVALID_KEYWORD_VALUE,
                              "The attributes name no data source (DSN=)");
    if (dsn.compare("ODBC Data Sources", Qt::CaseInsensitive) == 0 ||
        !SQLValidDSN(dsn.toUtf8().constData()))
        throw EInstallerError(ODBC_ERROR_INVALID_DSN,
                              QStringLiteral("Invalid data source name \"%1\"").arg(dsn));
}

// The request type is checked before anything is read, so system requests fail with REQUEST_FAILED
// without touching any file. The driver must have a non-empty section in odbcinst.ini.
void configure(int request, const QString& driverName, const QString& attributeText) {
    if (request == ODBC_ADD_SYS_DSN || request == ODBC_CONFIG_SYS_DSN || request == ODBC_REMOVE_SYS_DSN)
        throw EInstallerError(ODBC_ERROR_REQUEST_FAILED,
                              "System data sources can only be changed by the administrator");
    if (request != ODBC_ADD_DSN && request != ODBC_CONFIG_DSN && request != ODBC_REMOVE_DSN)
        throw EInstallerError(ODBC_ERROR_INVALID_REQUEST_TYPE,
                              QStringLiteral("Invalid request type %1").arg(request));
    const QString driver = OdbcDriverFor(driverName);
    if (driver.isEmpty() || hasControlCharacter(driver) ||
        sectionKeys(driver.toUtf8(), "odbcinst.ini").isEmpty())
        throw EInstallerError(ODBC_ERROR_INVALID_NAME,
                              QStringLiteral("The ODBC driver \"%1\" is not installed").arg(driver));
    const Attributes attributes = parseAttributes(attributeText);
    checkDsn(attributes.Dsn);

    // The user mode starts only after validation; from here on, the odbc.ini lookups and writes
    // use the user's file.
    const UserConfigMode mode;
    const QByteArray dsn = attributes.Dsn.toUtf8();
    // Changing or removing a source needs its section to exist already; adding does not.
    if (request != ODBC_ADD_DSN && sectionKeys(dsn, "odbc.ini").isEmpty())
        throw EInstallerError(ODBC_ERROR_REQUEST_FAILED,
                              QStringLiteral("Data source \"%1\" not found").arg(attributes.Dsn));
    if (request == ODBC_REMOVE_DSN) {
        if (!SQLRemoveDSNFromIni(dsn.constData()))
            raiseUnixOdbcError(ODBC_ERROR_REMOVE_DSN_FAILED,
                               QStringLiteral("Data source \"%1\" could not be removed").arg(attributes.Dsn));
        return;
    }
    // Writing the source anew drops the keys it had before.
    if (request == ODBC_ADD_DSN && !SQLWriteDSNToIni(dsn.constData(), driver.toUtf8().constData()))
        raiseUnixOdbcError(ODBC_ERROR_CREATE_DSN_FAILED,
                           QStringLiteral("Data source \"%1\" could not be written").arg(attributes.Dsn));
    // Pairs are written one at a time, in their order. A change request leaves keys it does not
    // name as they were. A failure part-way keeps the keys already written.
    for (const auto& [key, value] : attributes.Pairs)
        if (!SQLWritePrivateProfileString(dsn.constData(), key.toUtf8().constData(),
                                          value.toUtf8().constData(), "odbc.ini"))
            raiseUnixOdbcError(ODBC_ERROR_REQUEST_FAILED,
                               QStringLiteral("Attribute %1 of data source \"%2\" could not be written")
                                   .arg(key, attributes.Dsn));
    if (attributes.HadPassword)
        Trace(QStringLiteral("SQLConfigDataSource: the password given for data source \"%1\" was "
                             "not written; the saved-login store keeps it")
                  .arg(attributes.Dsn));
}

}  // namespace

// Only the four SQL Server names (trimmed, any case) are mapped: to the configured registry value,
// or to "FreeTDS" when it is absent or blank. Any other name comes back exactly as given,
// untrimmed.
QString OdbcDriverFor(const QString& driver) {
    static const QStringList sqlServerNames = {"SQL Native Client", "SQL Server",
                                               "SQL Server Native Client 10.0",
                                               "SQL Server Native Client 11.0"};
    if (!sqlServerNames.contains(driver.trimmed(), Qt::CaseInsensitive))
        return driver;
    TRegistry registry(HKEY_LOCAL_MACHINE);
    const QString configured = registry.OpenKeyReadOnly("\\SOFTWARE\\Brindle\\ODBC")
                                   ? registry.ReadString("SqlServerDriver").trimmed()
                                   : QString();
    return configured.isEmpty() ? QStringLiteral("FreeTDS") : configured;
}

// The window handle is ignored. The reason for a failure is placed at the front of the error list
// and traced.
bool SQLConfigDataSource(HWND, int request, const QString& driver, const QString& attributes) {
    lastErrors.clear();
    try {
        configure(request, driver, attributes);
        return true;
    } catch (const EInstallerError& e) {
        lastErrors.prepend({e.Code(), e.Message()});
    } catch (const Exception& e) {
        lastErrors.prepend({ODBC_ERROR_GENERAL_ERR, e.Message()});
    }
    Trace("SQLConfigDataSource: " + lastErrors.first().Message);
    return false;
}

// Numbers are 1-based; out of range gives false and leaves the outputs untouched, and a null
// pointer output is skipped.
bool SQLInstallerError(int number, uint32_t* code, QString* message) {
    if (number < 1 || number > lastErrors.size())
        return false;
    const InstallerError& error = lastErrors.at(number - 1);
    if (code)
        *code = error.Code;
    if (message)
        *message = error.Message;
    return true;
}

}  // namespace plat

// The database targets of an export: a new table in an Access database of the engine, or in a
// data source reached through unixODBC. Each fills its table in one transaction, so that an
// abort or a failure leaves no table and no rows behind.
#include "platform/com/ClassRegistry.h"
#include "platform/datetime/DateTime.h"
#include "platform/db/export/Export.h"
#include "platform/jet/Dao.h"

#include <sql.h>
#include <sqlext.h>

#include <QDateTime>
#include <QLocale>
#include <limits>

namespace plat::db {
namespace {

// ---- Access --------------------------------------------------------------------------------

ComPtr<dao::DBEngine> exportEngine() {
    // Each name is tried in the order listed, and the first engine created is returned. A failed
    // creation, or an exception from resolving a name, only moves on to the next.
    for (const char* progId : {"DAO.DBEngine.36", "DAO.DBEngine.120", "DAO.DBEngine.35"}) {
        try {
            void* object = nullptr;
            if (SUCCEEDED(CoCreateInstance(CLSIDFromProgID(QString::fromLatin1(progId)), dao::IID_DBEngine, &object)) &&
                object)
                return ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
        } catch (const Exception&) {
        }
    }
    // Reached only when none of the three names gives an engine.
    throw Exception(QStringLiteral("The database engine is not installed."));
}

// The digits of a decimal number's text from its first to its last that is not zero.
int significantDigits(QStringView number) {
    // Signs, points and other non-digits are skipped, as are zeros before the first other digit.
    // "0012.3400" counts 1, 2, 3, 4, 0, 0 and then drops the two trailing zeros, giving 4; "0.001"
    // gives 1.
    int count = 0, trailingZeros = 0;
    for (const QChar c : number) {
        if (!c.isDigit() || (count == 0 && c == u'0'))
            continue;
        ++count;
        // Any digit that is not zero resets the run, so only the zeros at the end are taken off.
        // The inner zero of "105" still counts.
        trailingZeros = c == u'0' ? trailingZeros + 1 : 0;
    }
    return count - trailingZeros;
}

class TAccessSink : public TExportSink {
public:
    // The engine is kept as a member beside the workspace and database opened from it. A failure
    // here throws before any table exists, so there is nothing to undo.
    TAccessSink(const QString& file, bool create, const QString& table) : table_(table) {
        engine_ = exportEngine();
        workspace_ = engine_->CreateWorkspace(QStringLiteral("Export"), QStringLiteral("admin"), {}, dao::dbUseJet);
        database_ = create ? workspace_->CreateDatabase(file, dao::dbLangGeneral, dao::dbVersion40)
                           : workspace_->OpenDatabase(file, Variant(false), false, {});
    }

    // Undoes an export that never reached Finish, in this order: close the recordset, roll back,
    // drop the table made here, then close the database and the workspace. Each step runs quietly,
    // so one that fails does not stop the rest.
    ~TAccessSink() override {
        if (finished_)
            return;
        quietly([&] {
            if (rows_)
                rows_->Close();
        });
        // began_ is set before the table is made, so a failure inside Begin after BeginTrans is
        // still rolled back.
        if (began_)
            quietly([&] { workspace_->Rollback(); });
        // A table the rollback did not take back goes too: it was made here.
        if (made_)
            quietly([&] {
                database_->DbTableDefs()->Refresh();
                if (database_->DbTableDefs()->Contains(table_))
                    database_->DbTableDefs()->Delete(table_);
            });
        quietly([&] { database_->Close(); });
        quietly([&] { workspace_->Close(); });
    }

    // The name is refused when a table or a query already uses it. The transaction starts before
    // the table is made so that a rollback can take the table back too. The fields are cached in
    // recordset order, and Row indexes them by column position.
    void Begin(const QList<TExportColumn>& columns) override {
        columns_ = columns;
        if (database_->DbTableDefs()->Contains(table_) || database_->DbQueryDefs()->Contains(table_))
            throw Exception(QStringLiteral("Table '%1' already exists.").arg(table_));
        workspace_->BeginTrans();
        began_ = true;
        const dao::TableDefPtr def = database_->CreateTableDef(table_);
        for (const TExportColumn& column : columns) {
            int16_t type = dao::dbText;
            int32_t size = 0;
            switch (column.Kind) {
                // Numbers a Long or a Double would overflow or round are kept in a Decimal.
                case TExportKind::Integer:
                    type = column.Exact ? dao::dbDecimal : dao::dbLong;
                    break;
                case TExportKind::Double:
                    type = column.Exact ? dao::dbDecimal : dao::dbDouble;
                    break;
                case TExportKind::Currency:
                    type = dao::dbCurrency;
                    break;
                case TExportKind::Boolean:
                    type = dao::dbBoolean;
                    break;
                case TExportKind::Date:
                case TExportKind::DateTime:
                    type = dao::dbDate;
                    break;
                case TExportKind::Memo:
                    type = dao::dbMemo;
                    break;
                case TExportKind::Blob:
                    type = dao::dbLongBinary;
                    break;
                case TExportKind::Text:
                    // A size outside 1 to 255 becomes 255: Size 0 or 300 gives 255, and 40 stays
                    // 40.
                    size = column.Size > 0 && column.Size <= 255 ? column.Size : 255;
                    break;
            }
            const dao::FieldPtr field = def->CreateField(column.Name, type, size);
            // Without this, an empty string could not be stored in a text or memo field.
            if (type == dao::dbText || type == dao::dbMemo)
                field->SetAllowZeroLength(true);
            def->TableFields()->Append(field);
        }
        database_->DbTableDefs()->Append(def);
        // Set only once the table is appended; the destructor drops the table only after this
        // point.
        made_ = true;
        rows_ = database_->OpenRecordset(table_, dao::dbOpenDynaset, dao::dbAppendOnly);
        const auto fields = rows_->RecordFields();
        for (int i = 0; i < fields->Count(); ++i)
            fields_.push_back(fields->Item(i));
    }

    // count_ is raised first, so error messages name the 1-based row being written. A value
    // missing from a short list, like a null, is left unset.
    void Row(const QVariantList& values) override {
        ++count_;
        rows_->AddNew();
        for (qsizetype i = 0; i < columns_.size(); ++i)
            if (const QVariant value = values.value(i); !value.isNull()) {
                // The file keeps a decimal as a 64-bit whole number or as a double: a number of
                // more digits would be stored rounded.
                if (value.typeId() == QMetaType::QString && columns_[i].Kind == TExportKind::Double &&
                    significantDigits(value.toString()) > std::numeric_limits<double>::digits10)
                    throw EExportLimit(
                        QStringLiteral("Row %1, field '%2': the number %3 has more digits than the field keeps (%4).")
                            .arg(count_)
                            .arg(columns_[i].Name, value.toString())
                            .arg(std::numeric_limits<double>::digits10));
                try {
                    // A DAO error on one value becomes an EExportLimit that names the row and the
                    // field.
                    fields_[size_t(i)]->SetValue(ExportVariant(value, columns_[i].Kind, columns_[i].Exact));
                } catch (const dao::EDaoError& e) {
                    throw EExportLimit(
                        QStringLiteral("Row %1, field '%2': %3").arg(count_).arg(columns_[i].Name, e.Message()));
                }
            }
        rows_->Update();
    }

    // The recordset is closed before the commit. finished_ is set right after it, so the
    // destructor neither rolls back nor drops a committed table. Closing afterwards is quiet
    // because the rows are already kept.
    void Finish() override {
        rows_->Close();
        rows_.reset();
        workspace_->CommitTrans();
        finished_ = true;
        quietly([&] { database_->Close(); });
        quietly([&] { workspace_->Close(); });
    }

private:
    // Swallows only exceptions derived from std::exception, so that one failed cleanup step does
    // not stop the ones after it.
    template <class F>
    static void quietly(F&& work) {
        try {
            work();
        } catch (const std::exception&) {
        }
    }

    QString table_;
    ComPtr<dao::DBEngine> engine_;
    dao::WorkspacePtr workspace_;
    dao::DatabasePtr database_;
    dao::RecordsetPtr rows_;
    std::vector<dao::FieldPtr> fields_;
    QList<TExportColumn> columns_;
    int64_t count_ = 0;  // rows begun
    bool began_ = false, made_ = false, finished_ = false;
};

// ---- ODBC ----------------------------------------------------------------------------------

SQLWCHAR* wide(const QString& text) { return reinterpret_cast<SQLWCHAR*>(const_cast<ushort*>(text.utf16())); }

class TOdbcSink : public TExportSink {
public:
    // A leading "ODBC;" is stripped, and a bare name becomes a DSN: "Sales" gives "DSN=Sales".
    // From "DSN=x;PWD=abc" the value "abc" is recorded in secrets_, so that diagnostics can mask
    // it.
    TOdbcSink(const QString& connect, const QString& table) : table_(table) {
        QString text = connect.trimmed();
        if (text.startsWith(QStringLiteral("ODBC;"), Qt::CaseInsensitive))
            text = text.mid(5);
        else if (!text.contains('='))
            text = QStringLiteral("DSN=") + text;
        // The password is kept out of every message.
        for (const QString& part : text.split(';'))
            if (const QString key = part.section('=', 0, 0).trimmed().toUpper(); key == "PWD" || key == "PASSWORD")
                secrets_ << part.section('=', 1);
        // The environment asks for ODBC 3 behaviour, and the connection waits 20 seconds at most
        // for the login.
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(20), 0);
        SQLSMALLINT length = 0;
        // SQL_DRIVER_NOPROMPT means no dialog is shown. A failed connect throws with the driver's
        // diagnostics.
        if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc_, nullptr, wide(text), SQL_NTS, nullptr, 0, &length,
                                             SQL_DRIVER_NOPROMPT)))
            fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("The data source cannot be reached"));
        // Set only after a successful connect, so the destructor disconnects only a live
        // connection.
        connected_ = true;
        // ODBC reports a blank when identifiers cannot be quoted. Trimming turns that into an
        // empty quote_, which quoted() takes as "use names as they are".
        quote_ = info(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
    }

    // Frees the statement, rolls back when Begin turned autocommit off and no commit followed, and
    // then disconnects and frees the connection and the environment, in that order.
    ~TOdbcSink() override {
        if (stmt_)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        if (began_ && !finished_)
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        if (connected_)
            SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    // The existence check runs before autocommit is turned off, and began_ is set only once it is
    // off. The insert is prepared once here and run once for each row.
    void Begin(const QList<TExportColumn>& columns) override {
        columns_ = columns;
        if (exists())
            throw Exception(QStringLiteral("Table '%1' already exists.").arg(table_));
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                             SQL_IS_UINTEGER)))
            fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("The data source does not support transactions"));
        began_ = true;
        // For columns A and B and table T with quote ", this gives CREATE TABLE "T" ("A" <type>,
        // "B" <type>) and INSERT INTO "T" ("A", "B") VALUES (?, ?).
        QStringList defs, names, marks;
        for (const TExportColumn& column : columns) {
            defs << quoted(column.Name) + ' ' + typeName(column);
            names << quoted(column.Name);
            marks << QStringLiteral("?");
        }
        direct(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table_), defs.join(QStringLiteral(", "))));
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(table_), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (!SQL_SUCCEEDED(SQLPrepareW(stmt_, wide(insert), SQL_NTS)))
            fail(SQL_HANDLE_STMT, stmt_, QStringLiteral("The rows cannot be written"));
        // One buffer and one length for each column, kept as members because a bound parameter
        // points into them until the statement runs.
        buffers_.resize(size_t(columns.size()));
        lengths_.resize(size_t(columns.size()));
    }

    // Every column is bound again for each row, because bind replaces the buffer's contents and so
    // its address. count_ counts only the rows that executed.
    void Row(const QVariantList& values) override {
        for (qsizetype i = 0; i < columns_.size(); ++i)
            bind(i, values.value(i));
        if (!SQL_SUCCEEDED(SQLExecute(stmt_)))
            fail(SQL_HANDLE_STMT, stmt_, QStringLiteral("The rows cannot be written"));
        ++count_;
    }

    // finished_ is set only after a successful commit. A failed commit throws, and the destructor
    // then rolls back.
    void Finish() override {
        if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)))
            fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("The rows cannot be written"));
        finished_ = true;
    }

private:
    // Buffer sizes and the returned length are in bytes, hence the halving to UTF-16 units. A
    // failed call gives an empty string.
    QString info(SQLUSMALLINT item) const {
        SQLWCHAR buffer[64] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_, item, buffer, sizeof buffer, &length)))
            return {};
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length / 2);
    }

    QString quoted(const QString& name) const {
        if (quote_.isEmpty())
            return name;
        // A quote inside the name is doubled: with quote ", the name a"b becomes "a""b".
        return quote_ + QString(name).replace(quote_, quote_ + quote_) + quote_;
    }

    // The driver's name of the first type it lists for an ODBC type, trying each in turn.
    QString typeName(const TExportColumn& column) {
        // Each kind lists its ODBC types in order of preference. Currency goes to floating types
        // here, and Text and Memo share one list, so a column's Size is not used.
        QList<SQLSMALLINT> types;
        switch (column.Kind) {
            case TExportKind::Integer:
                types = {SQL_BIGINT, SQL_INTEGER};
                break;
            case TExportKind::Double:
                // Exact numbers go to the server's decimal type, which keeps every digit.
                types = column.Exact ? QList<SQLSMALLINT>{SQL_NUMERIC, SQL_DECIMAL, SQL_DOUBLE, SQL_FLOAT}
                                     : QList<SQLSMALLINT>{SQL_DOUBLE, SQL_FLOAT, SQL_REAL};
                break;
            case TExportKind::Currency:
                types = {SQL_DOUBLE, SQL_FLOAT, SQL_REAL};
                break;
            case TExportKind::Boolean:
                types = {SQL_BIT, SQL_SMALLINT, SQL_INTEGER};
                break;
            case TExportKind::Date:
            case TExportKind::DateTime:
                types = {SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP};
                break;
            case TExportKind::Blob:
                types = {SQL_LONGVARBINARY, SQL_VARBINARY};
                break;
            case TExportKind::Text:
            case TExportKind::Memo:
                types = {SQL_WLONGVARCHAR, SQL_LONGVARCHAR, SQL_WVARCHAR, SQL_VARCHAR};
                break;
        }
        // Each type gets its own statement, freed before the next is tried. The first row's column
        // 1 holds the driver's type name; its length is in bytes.
        for (const SQLSMALLINT type : types) {
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
            QString name;
            if (SQL_SUCCEEDED(SQLGetTypeInfoW(stmt, type)) && SQL_SUCCEEDED(SQLFetch(stmt))) {
                SQLWCHAR buffer[128] = {};
                SQLLEN length = 0;
                if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_WCHAR, buffer, sizeof buffer, &length)) && length > 0)
                    name = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length / 2);
            }
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            if (!name.isEmpty())
                return name;
        }
        // Reached only when the driver lists none of the kind's types.
        throw Exception(QStringLiteral("The data source has no type for the field."));
    }

    // Whether the table is there: a query of none of its rows runs.
    bool exists() {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
        const QString sql = QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(quoted(table_));
        const bool found = SQL_SUCCEEDED(SQLExecDirectW(stmt, wide(sql), SQL_NTS));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return found;
    }

    void direct(const QString& sql) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
        const bool ok = SQL_SUCCEEDED(SQLExecDirectW(stmt, wide(sql), SQL_NTS));
        if (!ok) {
            // The diagnostics belong to the statement handle, so they are read before the handle
            // is freed.
            const QString said = diagnostics(SQL_HANDLE_STMT, stmt);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw Exception(QStringLiteral("The table '%1' cannot be made: %2").arg(table_, said));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    // A null is sent as SQL_NULL_DATA with an 8-byte placeholder buffer. Whole numbers, including
    // an exact Double column's LongLong values, go as 64-bit integers. Inexact Doubles and
    // Currency go as doubles, and Booleans as one bit.
    void bind(qsizetype column, const QVariant& value) {
        QByteArray& data = buffers_[size_t(column)];
        SQLLEN& length = lengths_[size_t(column)];
        SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WLONGVARCHAR;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        const TExportKind kind = columns_[column].Kind;
        if (value.isNull()) {
            data = QByteArray(8, '\0');
            length = SQL_NULL_DATA;
            cType = SQL_C_CHAR;
            sqlType = SQL_VARCHAR;
            size = 1;
        } else if (kind == TExportKind::Integer || (kind == TExportKind::Double && value.typeId() == QMetaType::LongLong)) {
            const int64_t number = value.toLongLong();
            data = QByteArray(reinterpret_cast<const char*>(&number), sizeof number);
            length = sizeof number;
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
        } else if ((kind == TExportKind::Double && !columns_[column].Exact) || kind == TExportKind::Currency) {
            const double number = value.toDouble();
            data = QByteArray(reinterpret_cast<const char*>(&number), sizeof number);
            length = sizeof number;
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
        } else if (kind == TExportKind::Boolean) {
            const unsigned char bit = value.toBool() ? 1 : 0;
            data = QByteArray(1, char(bit));
            length = 1;
            cType = SQL_C_BIT;
            sqlType = SQL_BIT;
        } else if (kind == TExportKind::Date || kind == TExportKind::DateTime) {
            const QDateTime when = value.toDateTime();
            SQL_TIMESTAMP_STRUCT stamp{};
            stamp.year = SQLSMALLINT(when.date().year());
            stamp.month = SQLUSMALLINT(when.date().month());
            stamp.day = SQLUSMALLINT(when.date().day());
            stamp.hour = SQLUSMALLINT(when.time().hour());
            stamp.minute = SQLUSMALLINT(when.time().minute());
            stamp.second = SQLUSMALLINT(when.time().second());
            data = QByteArray(reinterpret_cast<const char*>(&stamp), sizeof stamp);
            length = sizeof stamp;
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            // Size 19 is the length of "yyyy-mm-dd hh:mm:ss". The fraction field stays 0, so
            // milliseconds are not sent.
            size = 19;
        } else if (kind == TExportKind::Blob) {
            data = value.toByteArray();
            length = data.size();
            cType = SQL_C_BINARY;
            sqlType = SQL_LONGVARBINARY;
            // A column size of at least 1 is declared even for an empty blob.
            size = SQLULEN(std::max<qsizetype>(1, data.size()));
        } else {
            // A decimal goes as its text: a double as the shortest text that reads back as it
            // (0.1, not the 0.10000000000000001 of its binary value).
            const bool decimal = kind == TExportKind::Double;
            // Reached by exact Double values that are not whole numbers, and by Text and Memo. A
            // decimal text is passed as it stands.
            const QString text = decimal && value.typeId() != QMetaType::QString
                                     ? QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest)
                                     : value.toString();
            // The text is sent as UTF-16: length is in bytes, while the column size is in
            // characters.
            data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            length = data.size();
            size = SQLULEN(std::max<qsizetype>(1, text.size()));
            if (decimal) {
                sqlType = SQL_NUMERIC;
                // The scale is the number of digits after the point: "12.345" gives 3. "100" and
                // "1e-7" give 0.
                const qsizetype point = text.indexOf('.');
                if (point >= 0 && !text.contains('e', Qt::CaseInsensitive))
                    digits = SQLSMALLINT(text.size() - point - 1);
            }
        }
        // An empty text or blob gets a 2-byte buffer so that a real address is bound. The length
        // stays 0, as set above.
        if (data.isEmpty())
            data = QByteArray(2, '\0');
        // ODBC numbers parameters from 1, so column 0 is parameter 1.
        if (!SQL_SUCCEEDED(SQLBindParameter(stmt_, SQLUSMALLINT(column + 1), SQL_PARAM_INPUT, cType, sqlType, size,
                                            digits, data.data(), data.size(), &length)))
            fail(SQL_HANDLE_STMT, stmt_, QStringLiteral("The rows cannot be written"));
    }

    // Reads records 1, 2, … until SQLGetDiagRecW stops succeeding, clips each message to its
    // 1023-character buffer, joins them with spaces and masks every recorded password.
    QString diagnostics(SQLSMALLINT type, SQLHANDLE handle) const {
        QStringList texts;
        for (SQLSMALLINT i = 1;; ++i) {
            SQLWCHAR state[6] = {}, message[1024] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, message, 1024, &length)))
                break;
            texts << QString::fromUtf16(reinterpret_cast<const char16_t*>(message), std::min<int>(length, 1023));
        }
        QString text = texts.join(' ');
        for (const QString& secret : secrets_)
            if (!secret.isEmpty())
                text.replace(secret, QStringLiteral("***"));
        return text;
    }

    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const QString& what) const {
        const QString said = diagnostics(type, handle);
        // Gives, for example, "The rows cannot be written." when the driver says nothing, or "…:
        // <driver text>" when it does.
        throw Exception(said.isEmpty() ? what + '.' : what + QStringLiteral(": ") + said);
    }

    QString table_;
    QStringList secrets_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    bool connected_ = false, began_ = false, finished_ = false;
    QString quote_;
    QList<TExportColumn> columns_;
    std::vector<QByteArray> buffers_;
    std::vector<SQLLEN> lengths_;
    int64_t count_ = 0;
};

}  // namespace

std::unique_ptr<TExportSink> NewAccessSink(const QString& file, bool create, const QString& table) {
    // The constructor opens or creates the database at once, so an unreachable file or a missing
    // engine throws here, before Begin.
    return std::make_unique<TAccessSink>(file, create, table);
}

std::unique_ptr<TExportSink> NewOdbcSink(const QString& connect, const QString& table) {
    // The connection is made in the constructor, so a data source that cannot be reached throws
    // here.
    return std::make_unique<TOdbcSink>(connect, table);
}

}  // namespace plat::db

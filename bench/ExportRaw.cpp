/*
 * Writes the rows of an SQLite query without the engine, in two ways. SinkRows turns each column
 * into a QVariant by its export kind and feeds a TExportSink in the order Begin, one Row per
 * result row, Finish. WriteRawXlsx writes a header row of column names and then the values into
 * one sheet through libxlsxwriter. Both return the number of data rows and throw when a step gives
 * anything but a row or the end.
 */
#include "bench/ExportRaw.h"

#include "bench/DbFixture.h"

#include <QDateTime>
#include <QFile>
#include <sqlite3.h>
#include <stdexcept>
#include <xlsxwriter.h>

namespace bench {
namespace {

using plat::db::TExportKind;

QString text(sqlite3_stmt* statement, int column) {
    // The length comes from sqlite3_column_bytes, called after sqlite3_column_text, so it counts
    // the bytes of the UTF-8 text just fetched.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

int number(const char* at, int length) {
    // Reads exactly length decimal digits with no check of each character; "2000" gives 2000 and
    // "08" gives 8.
    int value = 0;
    for (int i = 0; i < length; ++i)
        value = value * 10 + (at[i] - '0');
    return value;
}

// "yyyy-mm-dd[ hh:mm:ss]"
QDateTime dateTime(sqlite3_stmt* statement, int column) {
    const char* at = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    // Text shorter than "yyyy-mm-dd" throws; text of 19 bytes or more also carries the time,
    // anything between gives midnight. For "2000-01-01 08:30:00" the year is read at offset 0, the
    // month at 5, the day at 8, and the hours, minutes and seconds at 11, 14 and 17.
    if (length < 10)
        throw std::runtime_error("not a date");
    const QDate date(number(at, 4), number(at + 5, 2), number(at + 8, 2));
    const QTime time = length >= 19 ? QTime(number(at + 11, 2), number(at + 14, 2), number(at + 17, 2)) : QTime(0, 0);
    return QDateTime(date, time, Qt::UTC);
}

bool isDate(TExportKind kind) { return kind == TExportKind::Date || kind == TExportKind::DateTime; }

}  // namespace

int64_t SinkRows(const QString& database, const char* sql, const QList<plat::db::TExportColumn>& columns,
                 plat::db::TExportSink& sink) {
    TRawDatabase db(database);
    const auto statement = db.Prepare(sql);
    sink.Begin(columns);
    QVariantList row(columns.size());
    int64_t rows = 0;
    // rows grows once per step that returned a row; Check handles any other code before the
    // columns are read.
    for (int rc; (rc = sqlite3_step(statement.get())) != SQLITE_DONE; ++rows) {
        db.Check(rc, SQLITE_ROW);
        for (int c = 0; c < columns.size(); ++c) {
            // A NULL gives an empty QVariant; the same row list is reused and every column is set
            // again on each pass.
            if (sqlite3_column_type(statement.get(), c) == SQLITE_NULL)
                row[c] = QVariant();
            else if (columns[c].Kind == TExportKind::Integer)
                row[c] = qlonglong(sqlite3_column_int64(statement.get(), c));
            else if (columns[c].Kind == TExportKind::Double)
                row[c] = sqlite3_column_double(statement.get(), c);
            else if (isDate(columns[c].Kind))
                row[c] = dateTime(statement.get(), c);
            else
                row[c] = text(statement.get(), c);
        }
        sink.Row(row);
    }
    sink.Finish();
    return rows;
}

int64_t WriteRawXlsx(const QString& database, const char* sql, const QList<plat::db::TExportColumn>& columns,
                     const QString& path) {
    TRawDatabase db(database);
    const auto statement = db.Prepare(sql);
    lxw_workbook_options options{};
    // In constant-memory mode cells must go in row order, which the loop below keeps.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Rows");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].Name.toUtf8().constData(), nullptr);
    lxw_row_t row = 1;
    for (int rc; (rc = sqlite3_step(statement.get())) != SQLITE_DONE; ++row) {
        db.Check(rc, SQLITE_ROW);
        for (int c = 0; c < columns.size(); ++c) {
            const auto column = lxw_col_t(c);
            if (sqlite3_column_type(statement.get(), c) == SQLITE_NULL)
                continue;
            switch (columns[c].Kind) {
                case TExportKind::Integer:
                case TExportKind::Double:
                case TExportKind::Currency:
                    worksheet_write_number(sheet, row, column, sqlite3_column_double(statement.get(), c), nullptr);
                    break;
                case TExportKind::Date:
                case TExportKind::DateTime: {
                    const QDateTime when = dateTime(statement.get(), c);
                    // Serial days since 1899-12-30 plus the day fraction: 2000-01-01 08:30:00
                    // gives 36526 + 30600000/86400000 ≈ 36526.354.
                    const double serial = double(QDate(1899, 12, 30).daysTo(when.date())) +
                                          when.time().msecsSinceStartOfDay() / 86400000.0;
                    worksheet_write_number(sheet, row, column, serial, date);
                    break;
                }
                default:
                    worksheet_write_string(sheet, row, column,
                                           reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), c)),
                                           nullptr);
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("the workbook could not be written");
    // row started at 1 below the header and ends one past the last data row, so subtracting one
    // gives the data rows.
    return int64_t(row) - 1;
}

}  // namespace bench

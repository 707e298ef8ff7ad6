#pragma once
// The floors the export benchmarks compare with: the rows of an SQLite statement written by the
// workbook libraries alone, without the engine in between.
#include "platform/db/export/ExportSink.h"

#include <QList>
#include <QString>

namespace bench {

// The statement's rows through the sink: the columns' names and kinds, then each row with
// its values as the engine gives them (a Date or DateTime column holds "yyyy-mm-dd[ hh:mm:ss]").
// Returns the number of rows.
int64_t SinkRows(const QString& database, const char* sql, const QList<plat::db::TExportColumn>& columns,
                 plat::db::TExportSink& sink);

// The statement's rows as libxlsxwriter writes them in constant-memory mode: a header row of
// the columns' names, texts as strings, numbers as numbers, dates as serial numbers in a date
// format, as the export's workbook holds them.
int64_t WriteRawXlsx(const QString& database, const char* sql, const QList<plat::db::TExportColumn>& columns,
                     const QString& path);

}  // namespace bench

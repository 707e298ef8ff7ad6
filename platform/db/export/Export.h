#pragma once
// The pack's export of a table's rows: the formats it offers, in the order its dialog lists
// them, and the run that writes the rows of an open table to one of them.
//
// File formats are written under a temporary name in the target folder and renamed over the
// chosen name only when complete, so an abort, a failure or a kill leaves an existing file under
// that name as it was (a table of several files is committed as RecoverExport describes). Database targets ("Access", "ODBC") get a new table, filled
// in one transaction that an abort or a failure rolls back; a table of that name already there
// is refused.
#include "platform/db/export/ExportSink.h"

#include <QStringList>
#include <functional>

namespace db {
class TKADaoTable;
}

namespace plat::db {

// "Access", "ODBC", "Text", "dBase 5.0", "Excel 8.0", "Excel 12.0", "HTML Import",
// "Paradox 5.X", "Lotus WK4".
const QStringList& ExportFormats();

enum class TExportTargetKind {
    Database,    // Target: an ".mdb" file (new or existing) or an ODBC connect text; Name: the table
    File,        // Target: the file; Name is not used
    Sheet,       // Target: the workbook; Name: the sheet
    Unavailable  // not written on this platform
};
TExportTargetKind ExportTargetKind(int format);
// The file name extension of a file format, without its dot ("csv", "dbf"); "" for the others.
QString ExportExtension(int format);

struct TExportRequest {
    int Format = 0;  // index into ExportFormats()
    QString Target;
    QString Name;
};

// Told of the rows written so far, of the total; returns true to abort the run. It is told at the
// start, then every ProgressInterval milliseconds of the run (by the tick count), and at the end.
using TExportProgress = std::function<bool(int done, int total)>;

enum class TExportEnd { Done, Aborted };
constexpr int ProgressInterval = 50;

// Writes the rows of the open table as it shows them (filter, sort, master link) and its
// fields, without moving its current record. Raises plat::Exception with a message for the
// user when the request is wrong or the target cannot be written (EExportLimit for a value or
// a row count the format cannot hold); nothing is left behind then.
TExportEnd ExportRows(::db::TKADaoTable& table, const TExportRequest& request, const TExportProgress& progress);

// The same for rows given by a source: columns, then a call that fills the next row's values
// and returns false after the last row. Raises and leaves nothing behind as ExportRows does.
TExportEnd ExportSource(const QList<TExportColumn>& columns, int total, const std::function<bool(QVariantList&)>& next,
                        const TExportRequest& request, const TExportProgress& progress);

// Tidies the hidden files that exports to `path` left beside it when their process was killed:
// a commit of a table of several files that was cut short is completed (its new files were all
// written), and every other temporary file of that name whose writer is gone is removed. Each
// export to a file runs it first.
void RecoverExport(const QString& path);
// Completes every commit of a table of several files in the folder that a killed export cut
// short, as RecoverExport does for its name. A reader of such tables runs it before it lists or
// opens them, so that it never reads a table's new files beside its old ones.
void RecoverCutCommits(const QString& folder);

// Writers of the formats built here. A file sink writes the file at path (and a dBase table
// its memo file at memoPath); the database sinks make the table in Begin and commit in Finish,
// rolling back when destroyed unfinished.
std::unique_ptr<TExportSink> NewTextSink(const QString& path);
std::unique_ptr<TExportSink> NewDbaseSink(const QString& path, const QString& memoPath);
std::unique_ptr<TExportSink> NewHtmlSink(const QString& path, const QString& caption);
// An Access database file of the engine; create makes the file (it must not be there).
std::unique_ptr<TExportSink> NewAccessSink(const QString& file, bool create, const QString& table);
// A data source: an ODBC connect text ("ODBC;DSN=...;UID=...;PWD=...") or a bare DSN.
std::unique_ptr<TExportSink> NewOdbcSink(const QString& connect, const QString& table);

}  // namespace plat::db

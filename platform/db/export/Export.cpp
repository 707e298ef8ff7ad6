#include "platform/db/export/Export.h"

#include "platform/datetime/DateTime.h"
#include "platform/db/KADaoTable.h"
#include "platform/db/export/XlsSink.h"
#include "platform/db/export/XlsxSink.h"
#include "platform/files/Files.h"
#include "platform/timing/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <unistd.h>

namespace plat::db {
namespace {

enum Format { fmAccess, fmOdbc, fmText, fmDbase, fmExcel8, fmExcel12, fmHtml, fmParadox, fmLotus };

// The hidden files an export writes beside its target ".<name>.<pid>-<n>.part" (with the
// "-wal", "-shm" and "-journal" files of an Access database) and the commit marker
// ".<name>.<pid>-<n>.commit" of a table of several files.
const QRegularExpression& exportTempPattern() {
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.(\\d+)-(\\d+)\\.(part|commit)(-wal|-shm|-journal)?$"));
    return pattern;
}

// Whether the process that wrote a temporary file is gone (another user's process, which this
// one may not signal, is taken as running).
bool writerGone(qint64 pid) {
    if (pid <= 0 || pid == getpid() || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool renameOver(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The files a file format writes: each under a temporary name beside the chosen one until all
// are complete, then renamed over it. Whatever is not renamed is removed.
//
// A table of several files (a dBase table and its memo file) cannot be replaced by one rename.
// Its commit first writes a marker naming its files, then renames the companion files and the
// main file last, then removes the marker: a run killed after the marker is completed by the
// next export to that name (a killed run leaves its files for that export to remove), and a
// reader in between sees the old table with a new memo file only when the old table had memos.
class TFileSet {
public:
    // Raises when the folder is not there.
    explicit TFileSet(const QStringList& finalPaths) : finals_(finalPaths) {
        static std::atomic<int> counter{0};
        const int number = counter.fetch_add(1);
        for (const QString& path : finals_) {
            const QFileInfo info(path);
            if (info.fileName().isEmpty())
                throw Exception(QStringLiteral("Choose the file to export to."));
            if (!info.absoluteDir().exists())
                throw Exception(QStringLiteral("The folder '%1' does not exist.").arg(info.absolutePath()));
            if (info.isDir())
                throw Exception(QStringLiteral("'%1' is a folder.").arg(path));
            temps_ << tempOf(info, number, QStringLiteral("part"));
        }
        marker_ = tempOf(QFileInfo(finals_.first()), number, QStringLiteral("commit"));
        for (const QString& path : finals_)
            RecoverExport(path);
    }
    ~TFileSet() {
        for (const QString& temp : std::as_const(temps_))
            if (!temp.isEmpty())
                for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                    QFile::remove(temp + QLatin1String(suffix));
    }
    const QStringList& Temps() const { return temps_; }

    // Puts the complete files in place: rename(2) replaces an existing file in one step.
    void Commit() {
        if (finals_.size() > 1) {
            QStringList names;
            for (const QString& path : std::as_const(finals_))
                names << QFileInfo(path).fileName();
            writeMarker(names.join('\n').toUtf8());
        }
        for (qsizetype i = finals_.size() - 1; i >= 0; --i) {
            if (!QFile::exists(temps_[i]))
                continue;
            if (!renameOver(temps_[i], finals_[i]))
                throw Exception(QStringLiteral("The file '%1' cannot be written.").arg(finals_[i]));
            temps_[i].clear();
        }
        QFile::remove(marker_);
    }

private:
    static QString tempOf(const QFileInfo& info, int number, const QString& kind) {
        return info.absoluteDir().filePath(
            QStringLiteral(".%1.%2-%3.%4").arg(info.fileName()).arg(getpid()).arg(number).arg(kind));
    }

    // Written in one call, ended by a line break: a marker cut short names no files.
    void writeMarker(const QByteArray& names) {
        QFile file(marker_);
        const QByteArray text = names + '\n';
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
                             file.write(text) == text.size();
        file.close();
        if (!written) {
            QFile::remove(marker_);
            throw Exception(QStringLiteral("The file '%1' cannot be written.").arg(finals_.first()));
        }
    }

    QStringList finals_, temps_;
    QString marker_;
};

TExportKind kindOf(int16_t type) {
    switch (type) {
        case dao::dbBoolean:
            return TExportKind::Boolean;
        case dao::dbByte:
        case dao::dbInteger:
        case dao::dbLong:
        case dao::dbBigInt:
            return TExportKind::Integer;
        case dao::dbCurrency:
            return TExportKind::Currency;
        case dao::dbSingle:
        case dao::dbDouble:
        case dao::dbFloat:
        case dao::dbNumeric:
        case dao::dbDecimal:
            return TExportKind::Double;
        case dao::dbDate:
        case dao::dbTimeStamp:
            return TExportKind::DateTime;
        case dao::dbTime:
            return TExportKind::DateTime;
        case dao::dbMemo:
            return TExportKind::Memo;
        case dao::dbBinary:
        case dao::dbLongBinary:
        case dao::dbVarBinary:
            return TExportKind::Blob;
        default:
            return TExportKind::Text;
    }
}

std::unique_ptr<TExportSink> sheetSink(int format, const QString& path, const QString& sheet) {
    return format == fmExcel8 ? NewXlsSink(path, sheet) : NewXlsxSink(path, sheet);
}

}  // namespace

QVariant ExportValue(const Variant& value, TExportKind kind, bool exact) {
    const VARTYPE type = value.Type();
    if (type == VT_EMPTY || type == VT_NULL)
        return {};
    switch (kind) {
        case TExportKind::Integer:
            return QVariant::fromValue<qlonglong>(value.ToInt64());
        case TExportKind::Double:
            // A decimal's whole numbers and long texts keep every digit; a double would round them.
            if (exact && (type == VT_I8 || type == VT_I4 || type == VT_I2 || type == VT_UI1))
                return QVariant::fromValue<qlonglong>(value.ToInt64());
            if (exact && type == VT_BSTR)
                return value.ToString();
            return value.ToDouble();
        case TExportKind::Currency:
            return value.ToDouble();
        case TExportKind::Boolean:
            return value.ToBool();
        case TExportKind::Date:
        case TExportKind::DateTime: {
            // The stored date and time as they stand: local time would look up the time zone
            // for every value.
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
            const TDateTime when = value.ToDateTime();
            DecodeDate(when, year, month, day);
            DecodeTime(when, hour, minute, second, msec);
            return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
        }
        case TExportKind::Blob: {
            if (!VarIsArray(value))
                return QByteArray(VarToStr(value).toUtf8());
            QByteArray bytes;
            for (int32_t i = VarArrayLowBound(value); i <= VarArrayHighBound(value); ++i)
                bytes += char(VarArrayGet(value, i).ToInt());
            return bytes;
        }
        case TExportKind::Text:
        case TExportKind::Memo:
            break;
    }
    return VarToStr(value);
}

Variant ExportVariant(const QVariant& value, TExportKind kind, bool exact) {
    if (value.isNull())
        return Variant::Null();
    switch (kind) {
        case TExportKind::Integer:
            return Variant(int64_t(value.toLongLong()));
        case TExportKind::Double:
            // An exact column's whole numbers and decimal texts go on as they are.
            if (exact && value.typeId() == QMetaType::LongLong)
                return Variant(int64_t(value.toLongLong()));
            if (exact && value.typeId() == QMetaType::QString)
                return Variant(value.toString());
            return Variant(value.toDouble());
        case TExportKind::Currency:
            return Variant(value.toDouble());
        case TExportKind::Boolean:
            return Variant(value.toBool());
        case TExportKind::Date:
        case TExportKind::DateTime:
            return Variant(FromQDateTime(value.toDateTime()));
        case TExportKind::Blob: {
            const QByteArray bytes = value.toByteArray();
            Variant array = VarArrayCreate(0, int32_t(bytes.size()) - 1, VT_UI1);
            for (qsizetype i = 0; i < bytes.size(); ++i)
                VarArrayPut(array, Variant(uint8_t(bytes[i])), int32_t(i));
            return array;
        }
        case TExportKind::Text:
        case TExportKind::Memo:
            break;
    }
    return Variant(value.toString());
}

const QStringList& ExportFormats() {
    static const QStringList formats = {QStringLiteral("Access"),     QStringLiteral("ODBC"),
                                        QStringLiteral("Text"),       QStringLiteral("dBase 5.0"),
                                        QStringLiteral("Excel 8.0"),  QStringLiteral("Excel 12.0"),
                                        QStringLiteral("HTML Import"), QStringLiteral("Paradox 5.X"),
                                        QStringLiteral("Lotus WK4")};
    return formats;
}

TExportTargetKind ExportTargetKind(int format) {
    switch (format) {
        case fmAccess:
        case fmOdbc:
            return TExportTargetKind::Database;
        case fmText:
        case fmDbase:
        case fmHtml:
            return TExportTargetKind::File;
        case fmExcel8:
        case fmExcel12:
            return TExportTargetKind::Sheet;
        default:
            return TExportTargetKind::Unavailable;
    }
}

QString ExportExtension(int format) {
    switch (format) {
        case fmAccess:
            return QStringLiteral("mdb");
        case fmText:
            return QStringLiteral("csv");
        case fmDbase:
            return QStringLiteral("dbf");
        case fmExcel8:
            return QStringLiteral("xls");
        case fmExcel12:
            return QStringLiteral("xlsx");
        case fmHtml:
            return QStringLiteral("html");
        default:
            return {};
    }
}

void RecoverExport(const QString& path) {
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QString prefix = QLatin1Char('.') + target.fileName() + QLatin1Char('.');
    QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    entries.removeIf([&](const QString& entry) { return !entry.startsWith(prefix); });
    // Commits cut short are completed first: their files are the table now.
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = exportTempPattern().match(entry);
        if (!match.hasMatch() || match.captured(1) != target.fileName() || match.captured(4) != QLatin1String("commit") ||
            match.hasCaptured(5) || !writerGone(match.captured(2).toLongLong()))
            continue;
        QFile marker(folder.filePath(entry));
        if (!marker.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(marker.readAll());
        marker.close();
        QStringList names = text.endsWith('\n') ? text.split('\n') : QStringList();
        if (names.value(0) != target.fileName())
            names.clear();
        // The main file is the first named; it is put in place last.
        for (qsizetype i = names.size() - 1; i >= 0; --i) {
            const QString& name = names[i];
            if (name.isEmpty() || name.contains('/') || name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            const QString part = folder.filePath(
                QStringLiteral(".%1.%2-%3.part").arg(name, match.captured(2), match.captured(3)));
            if (QFileInfo(part).isFile() && !QFileInfo(part).isSymLink())
                renameOver(part, folder.filePath(name));
        }
        QFile::remove(folder.filePath(entry));
    }
    // Then what the writers that are gone left behind.
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = exportTempPattern().match(entry);
        if (match.hasMatch() && match.captured(1) == target.fileName() && writerGone(match.captured(2).toLongLong()))
            QFile::remove(folder.filePath(entry));
    }
}

void RecoverCutCommits(const QString& folder) {
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({QStringLiteral(".*.commit")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = exportTempPattern().match(entry);
        if (match.hasMatch() && !match.hasCaptured(5) && writerGone(match.captured(2).toLongLong()))
            RecoverExport(dir.filePath(match.captured(1)));
    }
}

namespace {

// The run of an export: `next` gives the sink the next row and returns false after the last.
TExportEnd runExport(const QList<TExportColumn>& columns, int total, const std::function<bool(TExportSink&)>& next,
                     const TExportRequest& request, const TExportProgress& progress) {
    const int format = request.Format;
    if (format < 0 || format >= ExportFormats().size())
        throw Exception(QStringLiteral("Unknown export format."));
    const TExportTargetKind kind = ExportTargetKind(format);
    if (kind == TExportTargetKind::Unavailable)
        throw Exception(QStringLiteral("%1 files are not available on this platform.").arg(ExportFormats()[format]));
    const QString target = request.Target.trimmed();
    const QString name = request.Name.trimmed();
    if (target.isEmpty())
        throw Exception(format == fmOdbc ? QStringLiteral("Choose the data source to export to.")
                                         : QStringLiteral("Choose the file to export to."));
    if (kind != TExportTargetKind::File && name.isEmpty())
        throw Exception(kind == TExportTargetKind::Sheet ? QStringLiteral("Enter the name of the sheet.")
                                                         : QStringLiteral("Enter the name of the table."));

    std::optional<TFileSet> files;
    std::unique_ptr<TExportSink> sink;
    if (format == fmOdbc) {
        sink = NewOdbcSink(target, name);
    } else if (format == fmAccess && QFileInfo(target).isFile()) {
        sink = NewAccessSink(target, false, name);
    } else {
        QStringList paths{target};
        if (format == fmDbase)
            paths << ChangeFileExt(target, QStringLiteral(".dbt"));
        files.emplace(paths);
        const QString path = files->Temps().first();
        switch (format) {
            case fmAccess:
                sink = NewAccessSink(path, true, name);
                break;
            case fmText:
                sink = NewTextSink(path);
                break;
            case fmDbase:
                sink = NewDbaseSink(path, files->Temps().at(1));
                break;
            case fmHtml:
                sink = NewHtmlSink(path, QFileInfo(target).completeBaseName());
                break;
            default:
                sink = sheetSink(format, path, name);
        }
    }

    sink->Begin(columns);
    int done = 0;
    if (progress && progress(0, total))
        return TExportEnd::Aborted;
    // The status area answers the Abort button while the rows are written; turning the message
    // loop for every row would cost more than writing it.
    uint32_t told = GetTickCount();
    while (next(*sink)) {
        ++done;
        if (progress && TicksBetween(told, GetTickCount()) >= ProgressInterval) {
            if (progress(done, total))
                return TExportEnd::Aborted;
            told = GetTickCount();
        }
    }
    if (progress && progress(done, total))
        return TExportEnd::Aborted;
    sink->Finish();
    sink.reset();
    if (files)
        files->Commit();
    return TExportEnd::Done;
}

}  // namespace

TExportEnd ExportSource(const QList<TExportColumn>& columns, int total, const std::function<bool(QVariantList&)>& next,
                        const TExportRequest& request, const TExportProgress& progress) {
    QVariantList row;
    return runExport(
        columns, total,
        [&](TExportSink& sink) {
            if (!next(row))
                return false;
            sink.Row(row);
            return true;
        },
        request, progress);
}

TExportEnd ExportRows(::db::TKADaoTable& table, const TExportRequest& request, const TExportProgress& progress) {
    const dao::RecordsetPtr rows = table.ForwardRows();
    if (!rows)
        throw Exception(QStringLiteral("The table is not open."));
    const auto fields = rows->RecordFields();
    QList<TExportColumn> columns;
    std::vector<dao::FieldPtr> read;
    for (int i = 0; i < fields->Count(); ++i) {
        read.push_back(fields->Item(i));
        const int16_t type = read.back()->Type();
        columns << TExportColumn{read.back()->Name(), kindOf(type),
                                 type == dao::dbText || type == dao::dbChar ? read.back()->Size() : 0,
                                 type == dao::dbBigInt || type == dao::dbDecimal || type == dao::dbNumeric};
    }
    const int total = rows->RecordCount();
    bool first = true;
    std::vector<Variant> values(read.size());
    QVariantList converted;
    const auto next = [&](TExportSink& sink) {
        if (first) {
            first = false;
            if (total > 0)
                rows->MoveFirst();
        } else if (!rows->Eof()) {
            rows->MoveNext();
        }
        if (total <= 0 || rows->Eof())
            return false;
        for (size_t i = 0; i < read.size(); ++i)
            values[i] = read[i]->Value();
        if (!sink.RowOfValues(values)) {
            converted.clear();
            for (qsizetype i = 0; i < columns.size(); ++i)
                converted << ExportValue(values[size_t(i)], columns[i].Kind, columns[i].Exact);
            sink.Row(converted);
        }
        return true;
    };
    try {
        const TExportEnd end = runExport(columns, total, next, request, progress);
        rows->Close();
        return end;
    } catch (...) {
        try {
            rows->Close();
        } catch (const Exception&) {
        }
        throw;
    }
}

}  // namespace plat::db

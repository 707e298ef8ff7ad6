#include "platform/db/export/Export.h"

#include "platform/datetime/DateTime.h"
#include "platform/db/KADaoTable.h"
#include "platform/db/export/XlsSink.h"
#include "platform/db/export/XlsxSink.h"
#include "platform/files/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <optional>
#include <cstdio>
#include <unistd.h>

namespace plat::db {
namespace {

enum Format { fmAccess, fmOdbc, fmText, fmDbase, fmExcel8, fmExcel12, fmHtml, fmParadox, fmLotus };

// The files a file format writes: each under a temporary name beside the chosen one until all
// are complete, then renamed over it. Whatever is not renamed is removed.
class TFileSet {
public:
    // Raises when the folder is not there.
    explicit TFileSet(const QStringList& finalPaths) : finals_(finalPaths) {
        static std::atomic<int> counter{0};
        for (const QString& path : finals_) {
            const QFileInfo info(path);
            if (info.fileName().isEmpty())
                throw Exception(QStringLiteral("Choose the file to export to."));
            if (!info.absoluteDir().exists())
                throw Exception(QStringLiteral("The folder '%1' does not exist.").arg(info.absolutePath()));
            if (info.isDir())
                throw Exception(QStringLiteral("'%1' is a folder.").arg(path));
            temps_ << info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.part")
                                                      .arg(info.fileName())
                                                      .arg(getpid())
                                                      .arg(counter.fetch_add(1)));
        }
    }
    ~TFileSet() {
        for (const QString& temp : std::as_const(temps_))
            if (!temp.isEmpty())
                QFile::remove(temp);
    }
    const QStringList& Temps() const { return temps_; }

    // Puts the complete files in place: rename(2) replaces an existing file in one step.
    void Commit() {
        for (qsizetype i = 0; i < finals_.size(); ++i) {
            if (!QFile::exists(temps_[i]))
                continue;
            if (::rename(QFile::encodeName(temps_[i]).constData(), QFile::encodeName(finals_[i]).constData()) != 0)
                throw Exception(QStringLiteral("The file '%1' cannot be written.").arg(finals_[i]));
            temps_[i].clear();
        }
    }

private:
    QStringList finals_, temps_;
};

// The value of a field as a sink takes it.
QVariant exportValue(const Variant& value, TExportKind kind) {
    const VARTYPE type = value.Type();
    if (type == VT_EMPTY || type == VT_NULL)
        return {};
    switch (kind) {
        case TExportKind::Integer:
            return QVariant::fromValue<qlonglong>(value.ToInt64());
        case TExportKind::Double:
        case TExportKind::Currency:
            return value.ToDouble();
        case TExportKind::Boolean:
            return value.ToBool();
        case TExportKind::Date:
        case TExportKind::DateTime: {
            // The stored date and time as they stand: a value in UTC needs no time-zone
            // lookup, which local time would make for every value.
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

TExportEnd ExportSource(const QList<TExportColumn>& columns, int total, const std::function<bool(QVariantList&)>& next,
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
    QVariantList row;
    int done = 0;
    if (progress && progress(0, total))
        return TExportEnd::Aborted;
    while (next(row)) {
        sink->Row(row);
        ++done;
        // The status area answers the Abort button every fourth row.
        if (progress && done % 4 == 0 && progress(done, total))
            return TExportEnd::Aborted;
    }
    if (progress && progress(done, total))
        return TExportEnd::Aborted;
    sink->Finish();
    sink.reset();
    if (files)
        files->Commit();
    return TExportEnd::Done;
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
        columns << TExportColumn{read.back()->Name(), kindOf(read.back()->Type())};
    }
    const int total = rows->RecordCount();
    bool first = true;
    const auto next = [&](QVariantList& values) {
        if (first) {
            first = false;
            if (total > 0)
                rows->MoveFirst();
        } else if (!rows->Eof()) {
            rows->MoveNext();
        }
        if (total <= 0 || rows->Eof())
            return false;
        values.clear();
        for (qsizetype i = 0; i < columns.size(); ++i)
            values << exportValue(read[size_t(i)]->Value(), columns[i].Kind);
        return true;
    };
    try {
        const TExportEnd end = ExportSource(columns, total, next, request, progress);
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

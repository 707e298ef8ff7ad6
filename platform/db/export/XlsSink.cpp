// libgsf's headers go before Qt's, whose keywords would clash with GLib's names.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "platform/db/export/XlsSink.h"

#include "platform/db/export/SheetCells.h"
#include "platform/files/BiffRecords.h"
#include "platform/files/Folders.h"
#include "platform/files/GObjectPtr.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryFile>
#include <cstring>
#include <limits>
#include <mutex>

namespace plat::db {
namespace {

// The most data a record holds; longer data goes on in CONTINUE records.
constexpr int MaxRecordData = MaxBiffRecordData;

// The cell formats (XF records): 0 to 14 are the styles every workbook has, 15 the cells' own,
// then one for dates and one for dates with a time.
constexpr int GeneralXf = 15, DateXf = 16, DateTimeXf = 17;
constexpr int DateFormat = 164, DateTimeFormat = 165;  // the first number formats of a workbook's own

// A record's data, little-endian.
class TBytes {
public:
    TBytes& U8(unsigned v) {
        data_.append(static_cast<char>(v & 0xFF));
        return *this;
    }
    TBytes& U16(unsigned v) { return U8(v).U8(v >> 8); }
    TBytes& U32(quint32 v) { return U16(v & 0xFFFF).U16(v >> 16); }
    TBytes& F64(double v) {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return U32(static_cast<quint32>(bits)).U32(static_cast<quint32>(bits >> 32));
    }
    // The characters one byte each (all below 256) or as UTF-16.
    TBytes& Chars(QStringView text, bool wide) {
        for (const QChar c : text)
            wide ? U16(c.unicode()) : U8(c.unicode());
        return *this;
    }
    // A string with a one-byte (short) or two-byte length and its option byte.
    TBytes& String(const QString& text, bool shortLength) {
        const bool wide = isWide(text);
        shortLength ? U8(text.size()) : U16(text.size());
        return U8(wide ? 1 : 0).Chars(text, wide);
    }

    static bool isWide(QStringView text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
    }
    const QByteArray& Data() const { return data_; }
    qsizetype Size() const { return data_.size(); }
    void Clear() { data_.clear(); }

private:
    QByteArray data_;
};

QByteArray record(quint16 type, const QByteArray& data) {
    TBytes head;
    head.U16(type).U16(static_cast<unsigned>(data.size()));
    return head.Data() + data;
}

// The workbook stream, written to the compound file's stream, or only measured (no output).
class TStream {
public:
    explicit TStream(GsfOutput* out) : out_(out) {}

    void Write(const char* data, qsizetype size) {
        if (out_ && !gsf_output_write(out_, static_cast<size_t>(size), reinterpret_cast<const guint8*>(data))) {
            const GError* error = gsf_output_error(out_);
            throw EFileError(QStringLiteral("The workbook could not be written. %1")
                                 .arg(error ? QString::fromUtf8(error->message) : QString()));
        }
        position_ += size;
    }
    void Record(quint16 type, const TBytes& data) {
        const QByteArray bytes = record(type, data.Data());
        Write(bytes.constData(), bytes.size());
    }
    qint64 Position() const { return position_; }

private:
    GsfOutput* out_;
    qint64 position_ = 0;
};

// The records a string of that many characters of unit bytes spans when it starts with room
// bytes left in a record; more than any string spans when its length and options do not fit.
qsizetype recordsSpanned(qsizetype room, qsizetype characters, int unit) {
    const qsizetype first = (room - 3) / unit;
    if (first < 1)
        return std::numeric_limits<qsizetype>::max();
    if (characters <= first)
        return 1;
    const qsizetype perContinue = (MaxRecordData - 1) / unit;
    return 1 + (characters - first + perContinue - 1) / perContinue;
}

// The shared strings: SST and as many CONTINUE records as they need, then EXTSST, which tells
// a reader where every dsst-th string starts. A string's length and options never end a record;
// its characters may, and go on after an option byte of their own at the start of the next one.
// A string starts in a new record where that spares it a record boundary: FreeXL (the engine's
// reader) takes a string's characters from two records at most, so every text that fits in two
// (8,221 characters, 16,444 where all are below U+0100) reads back there as well.
void writeSst(TStream& out, const QStringList& strings, quint32 total) {
    const quint32 unique = static_cast<quint32>(strings.size());
    const quint32 dsst = std::max<quint32>(8, (unique + 127) / 128);
    TBytes sst, ext;
    ext.U16(dsst);
    quint16 type = rtSst;
    const auto flush = [&] {
        out.Record(type, sst);
        sst.Clear();
        type = rtContinue;
    };
    sst.U32(total).U32(unique);
    for (quint32 i = 0; i < unique; ++i) {
        const QString& text = strings[static_cast<qsizetype>(i)];
        const bool wide = TBytes::isWide(text);
        const int unit = wide ? 2 : 1;
        if (recordsSpanned(MaxRecordData - sst.Size(), text.size(), unit) >
            recordsSpanned(MaxRecordData, text.size(), unit))
            flush();
        if (i % dsst == 0) {
            const qint64 offset = 4 + sst.Size();  // from the start of the record's header
            ext.U32(static_cast<quint32>(out.Position() + offset)).U16(static_cast<unsigned>(offset)).U16(0);
        }
        sst.U16(text.size()).U8(wide ? 1 : 0);
        for (qsizetype done = 0;;) {
            qsizetype n = std::min((MaxRecordData - sst.Size()) / unit, text.size() - done);
            // A surrogate pair stays in one record.
            if (done + n < text.size() && n > 1 && text[done + n - 1].isHighSurrogate())
                --n;
            sst.Chars(QStringView(text).mid(done, n), wide);
            done += n;
            if (done == text.size())
                break;
            flush();
            sst.U8(wide ? 1 : 0);
        }
    }
    flush();
    out.Record(rtExtSst, ext);
}

// The workbook's globals, the sheet's BOF at sheetStart of the stream.
void writeGlobals(TStream& out, const QString& sheet, qint64 sheetStart, const QStringList& strings, quint32 total) {
    out.Record(rtBof, TBytes().U16(BiffVersion8).U16(WorkbookGlobalsSubstream).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x06));
    out.Record(rtCodePage, TBytes().U16(1200));  // UTF-16
    out.Record(rtWindow1, TBytes().U16(0).U16(0).U16(0x4000).U16(0x2000).U16(0x38).U16(0).U16(0).U16(1).U16(600));
    out.Record(rtDateMode, TBytes().U16(0));  // the 1900 date system
    // Excel numbers its fonts without a 4; four make a workbook every version opens.
    for (int i = 0; i < 4; ++i)
        out.Record(rtFont, TBytes().U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0).String(
                               QStringLiteral("Arial"), true));
    out.Record(rtFormat, TBytes().U16(DateFormat).String(QStringLiteral("yyyy-mm-dd"), false));
    out.Record(rtFormat, TBytes().U16(DateTimeFormat).String(QStringLiteral("yyyy-mm-dd hh:mm:ss"), false));
    // An XF: font, number format, protection with the parent style (0xFFF5: a style of its own),
    // bottom alignment, the attributes it sets itself, no borders, the default pattern colours.
    const auto xf = [&](unsigned format, unsigned kind, unsigned used) {
        out.Record(rtXf, TBytes().U16(0).U16(format).U16(kind).U8(0x20).U8(0).U8(0).U8(used).U32(0).U32(0).U16(0x20C0));
    };
    xf(0, 0xFFF5, 0);
    for (int i = 1; i < GeneralXf; ++i)
        xf(0, 0xFFF5, 0xF4);
    xf(0, 0x0001, 0);
    xf(DateFormat, 0x0001, 0x04);
    xf(DateTimeFormat, 0x0001, 0x04);
    out.Record(rtStyle, TBytes().U16(0x8000).U8(0).U8(0xFF));  // "Normal" on XF 0
    out.Record(rtBoundSheet, TBytes().U32(static_cast<quint32>(sheetStart)).U8(0).U8(0).String(sheet, true));
    writeSst(out, strings, total);
    out.Record(rtEof, TBytes());
}


class TXlsSink final : public TExportSink {
public:
    TXlsSink(const QString& path, const QString& sheet)
        : path_(path),
          sheet_(sheet),
          rows_({QStringLiteral("Excel 8.0"), 65536, 256}),
          cells_(GetTempPath() + QStringLiteral("xls-cells-XXXXXX")) {
        CheckSheetName(sheet);
    }

    void Begin(const QList<TExportColumn>& columns) override {
        const QList<TSheetCell> header = rows_.Begin(columns);
        if (!cells_.open())
            throw EFileError(QStringLiteral("Cannot create a temporary file in \"%1\". %2")
                                 .arg(GetTempPath(), cells_.errorString()));
        writeRow(header);
    }

    void Row(const QVariantList& values) override { writeRow(rows_.Row(values)); }

    void Finish() override {
        if (!cells_.flush() || !cells_.seek(0))
            throw writeError(cells_.errorString());
        static std::once_flag typesRegistered;
        std::call_once(typesRegistered, gsf_init);

        GError* error = nullptr;
        TGObject<GsfOutput> file(gsf_output_stdio_new(QFile::encodeName(path_).constData(), &error));
        if (!file) {
            const QString why = error ? QString::fromUtf8(error->message) : QString();
            g_clear_error(&error);
            throw writeError(why);
        }
        TGObject<GsfOutfile> compound(gsf_outfile_msole_new(file.get()));
        TGObject<GsfOutput> workbook(gsf_outfile_new_child(compound.get(), "Workbook", FALSE));
        try {
            TStream measured(nullptr);
            writeGlobals(measured, sheet_, 0, strings_, textCells_);
            TStream out(workbook.get());
            writeGlobals(out, sheet_, measured.Position(), strings_, textCells_);
            out.Record(rtBof, TBytes().U16(BiffVersion8).U16(WorksheetSubstream).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x06));
            out.Record(rtDimension, TBytes()
                                        .U32(0)
                                        .U32(static_cast<quint32>(rows_.SheetRow() + 1))
                                        .U16(0)
                                        .U16(static_cast<unsigned>(rows_.ColumnCount()))
                                        .U16(0));
            out.Record(rtWindow2, TBytes().U16(0x06B6).U16(0).U16(0).U16(0x40).U16(0).U16(0).U16(0).U32(0));
            QByteArray chunk(1 << 16, Qt::Uninitialized);
            for (qint64 n; (n = cells_.read(chunk.data(), chunk.size())) != 0;) {
                if (n < 0)
                    throw writeError(cells_.errorString());
                out.Write(chunk.constData(), n);
            }
            out.Record(rtEof, TBytes());
        } catch (...) {
            // A file output with an error removes what it wrote when it closes.
            gsf_output_set_error(file.get(), 0, "the workbook was not completed");
            throw;
        }
        const bool closed = gsf_output_close(workbook.get()) && gsf_output_close(GSF_OUTPUT(compound.get())) &&
                            (gsf_output_is_closed(file.get()) || gsf_output_close(file.get()));
        if (!closed) {
            const GError* failure = gsf_output_error(workbook.get());
            failure = failure ? failure : gsf_output_error(GSF_OUTPUT(compound.get()));
            failure = failure ? failure : gsf_output_error(file.get());
            const QString why = failure ? QString::fromUtf8(failure->message) : QString();
            if (!gsf_output_is_closed(file.get()))
                gsf_output_set_error(file.get(), 0, "the workbook was not completed");
            throw writeError(why);
        }
    }

private:
    EFileError writeError(const QString& why) const {
        return EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path_, why));
    }

    quint32 sharedString(const QString& text) {
        ++textCells_;
        const auto found = index_.constFind(text);
        if (found != index_.cend())
            return *found;
        const auto index = static_cast<quint32>(strings_.size());
        strings_ << text;
        index_.insert(text, index);
        return index;
    }

    // A row's cells as records: LABELSST for a text, BOOLERR for a truth value, NUMBER for the
    // rest; an empty cell has none.
    void writeRow(const QList<TSheetCell>& cells) {
        const auto row = static_cast<unsigned>(rows_.SheetRow());
        TBytes bytes;
        for (int c = 0; c < cells.size(); ++c) {
            const TSheetCell& cell = cells[c];
            const auto column = static_cast<unsigned>(c);
            switch (cell.Kind) {
                case TSheetCell::TKind::Empty:
                    break;
                case TSheetCell::TKind::Text:
                    bytes.U16(rtLabelSst).U16(10).U16(row).U16(column).U16(GeneralXf).U32(sharedString(cell.Text));
                    break;
                case TSheetCell::TKind::Boolean:
                    bytes.U16(rtBoolErr).U16(8).U16(row).U16(column).U16(GeneralXf).U8(cell.Number != 0).U8(0);
                    break;
                case TSheetCell::TKind::Number:
                case TSheetCell::TKind::Date:
                case TSheetCell::TKind::DateTime: {
                    const int xf = cell.Kind == TSheetCell::TKind::Date       ? DateXf
                                   : cell.Kind == TSheetCell::TKind::DateTime ? DateTimeXf
                                                                       : GeneralXf;
                    bytes.U16(rtNumber).U16(14).U16(row).U16(column).U16(xf).F64(cell.Number);
                    break;
                }
            }
        }
        if (bytes.Size() && cells_.write(bytes.Data()) != bytes.Size())
            throw writeError(cells_.errorString());
    }

    QString path_;
    QString sheet_;
    TSheetRows rows_;
    QTemporaryFile cells_;              // the sheet's cell records, in row order
    QStringList strings_;               // the distinct texts, in the order of their first cell
    QHash<QString, quint32> index_;     // a text's place in strings_
    quint32 textCells_ = 0;             // the cells that hold text
};

}  // namespace

std::unique_ptr<TExportSink> NewXlsSink(const QString& path, const QString& sheet) {
    return std::make_unique<TXlsSink>(path, sheet);
}

}  // namespace plat::db

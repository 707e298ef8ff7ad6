// Excel 97-2003 workbooks: the cell texts through FreeXL, the formats and styles of the first
// row from the workbook stream's BOUNDSHEET, FORMAT, XF and STYLE records and the sheets' cell
// records (the compound file opened with libgsf). Both run in a child process.
#include "platform/office/server/WorkbookHeaders.h"

#include "platform/core/ChildProcess.h"
#include "platform/files/BiffRecords.h"
#include "platform/files/WorkbookStream.h"

#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <freexl.h>

namespace plat::office {
namespace {

constexpr qint64 MaxStreamSize = 512ll << 20;

// The workbook stream; empty when there is none to read or it is larger than a header reader needs.
QByteArray workbookStream(const QString& file) {
    struct TTooLarge {};
    try {
        TWorkbookStream stream = ReadWorkbookStream(file, [](qint64 size) {
            if (size > MaxStreamSize)
                throw TTooLarge{};
        });
        return stream.Outcome == TWorkbookStream::Read ? std::move(stream.Bytes) : QByteArray();
    } catch (const TTooLarge&) {
        return {};
    }
}

quint16 u16(const QByteArray& b, qsizetype at) {
    return at + 2 <= b.size() ? static_cast<quint16>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8) : 0;
}
quint32 u32(const QByteArray& b, qsizetype at) { return u16(b, at) | static_cast<quint32>(u16(b, at + 2)) << 16; }

// An unicode string of a record: `count` characters after a flags byte at `at`, each of one
// byte (Latin-1) or, with the flags' low bit, two (UTF-16).
QString biffString(const QByteArray& b, qsizetype at, int count) {
    if (at >= b.size())
        return {};
    const bool wide = static_cast<quint8>(b[at]) & 1;
    QString text;
    for (int i = 0; i < count; ++i) {
        const qsizetype pos = at + 1 + (wide ? 2 * i : i);
        if (pos + (wide ? 2 : 1) > b.size())
            break;
        text += QChar(wide ? u16(b, pos) : static_cast<quint8>(b[pos]));
    }
    return text;
}

struct TRecord {
    quint16 Type;
    QByteArray Data;
};

// Calls visit for each record from `at` to the substream's EOF; false from visit stops.
template <class F>
void eachRecord(const QByteArray& stream, qsizetype at, F&& visit) {
    while (at + 4 <= stream.size()) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        if (at + 4 + length > stream.size())
            throw EWorkbookUnreadable(QStringLiteral("The workbook stream is cut short."));
        if (type == rtEof || !visit(TRecord{type, stream.mid(at + 4, length)}))
            return;
        at += 4 + length;
    }
}

struct TBiffSheet {
    QString Name;
    int ColumnCount = 0;
    QHash<int, int> Xf;  // first-row column (1-based) -> XF index
};

struct TBiffStyles {
    QHash<int, QString> Formats;
    QList<int> XfFormat;
    QList<int> XfParent;  // the style XF of a cell XF; -1 for a style XF
    QHash<int, QString> StyleNames;  // by style XF index

    THeaderCell Cell(int xf) const {
        THeaderCell cell;
        const int format = xf >= 0 && xf < XfFormat.size() ? XfFormat[xf] : 0;
        cell.NumberFormat = Formats.contains(format) ? Formats.value(format) : BuiltInNumberFormat(format);
        const int parent = xf >= 0 && xf < XfParent.size() ? (XfParent[xf] < 0 ? xf : XfParent[xf]) : 0;
        cell.Style = StyleNames.value(parent, QStringLiteral("Normal"));
        return cell;
    }
};

const char* const BuiltInStyles[] = {"Normal",  "RowLevel_",   "ColLevel_", "Comma",     "Currency",
                                     "Percent", "Comma [0]",  "Currency [0]", "Hyperlink", "Followed Hyperlink"};

struct TBiffBook {
    TBiffStyles Styles;
    QList<TBiffSheet> Sheets;
};

TBiffBook readBiff(const QByteArray& stream) {
    if (u16(stream, 0) != rtBof || u16(stream, 4) != BiffVersion8)
        throw EWorkbookUnreadable(QStringLiteral("Only Excel 97-2003 workbooks are read."));
    TBiffBook book;
    QList<QPair<quint32, QString>> sheetStarts;
    eachRecord(stream, 0, [&](const TRecord& r) {
        const QByteArray& d = r.Data;
        switch (r.Type) {
        case rtFilePass:
            throw EWorkbookUnreadable(QStringLiteral("The workbook is protected by a password."));
        case rtBoundSheet:  // worksheets only (sheet type 0)
            if (d.size() >= 8 && static_cast<quint8>(d[5]) == 0)
                sheetStarts.append({u32(d, 0), biffString(d, 7, static_cast<quint8>(d[6]))});
            break;
        case rtFormat:
            book.Styles.Formats.insert(u16(d, 0), biffString(d, 4, u16(d, 2)));
            break;
        case rtXf: {
            const quint16 flags = u16(d, 4);
            book.Styles.XfFormat << u16(d, 2);
            book.Styles.XfParent << ((flags & 0x0004) ? -1 : flags >> 4);
            break;
        }
        case rtStyle: {
            const quint16 xf = u16(d, 0);
            const quint8 builtIn = d.size() > 2 ? static_cast<quint8>(d[2]) : 0;
            book.Styles.StyleNames.insert(xf & 0x0FFF, (xf & 0x8000) ? (builtIn < std::size(BuiltInStyles)
                                                                             ? QString::fromLatin1(BuiltInStyles[builtIn])
                                                                             : QString())
                                                                       : biffString(d, 4, u16(d, 2)));
            break;
        }
        default:
            break;
        }
        return true;
    });
    for (const auto& [start, name] : sheetStarts) {
        TBiffSheet sheet;
        sheet.Name = name;
        if (start >= static_cast<quint32>(stream.size()) || u16(stream, start) != rtBof)
            throw EWorkbookUnreadable(QStringLiteral("A worksheet of the workbook is missing: ") + name);
        eachRecord(stream, start + 4 + u16(stream, start + 2), [&](const TRecord& r) {
            const QByteArray& d = r.Data;
            if (r.Type == rtDimension) {  // first row, row after the last, first column, column after the last
                if (u32(d, 4) > u32(d, 0))
                    sheet.ColumnCount = std::max(0, u16(d, 10) - u16(d, 8));
            } else if ((r.Type == rtMulRk || r.Type == rtMulBlank) && u16(d, 0) == 0) {
                const int step = r.Type == rtMulRk ? 6 : 2;
                const int first = u16(d, 2);
                for (qsizetype at = 4, column = first; at + step + 2 <= d.size(); at += step, ++column)
                    sheet.Xf.insert(static_cast<int>(column) + 1, u16(d, at));
            } else if ((r.Type == rtLabelSst || r.Type == rtLabel || r.Type == rtNumber || r.Type == rtRk || r.Type == rtBlank ||
                        r.Type == rtBoolErr || r.Type == rtFormula || r.Type == rtRString) &&
                       d.size() >= 6 && u16(d, 0) == 0) {
                sheet.Xf.insert(u16(d, 2) + 1, u16(d, 4));
            }
            return true;
        });
        book.Sheets << sheet;
    }
    return book;
}

// The first-row texts of every sheet by name, through FreeXL.
QHash<QString, QStringList> firstRowTexts(const QString& file) {
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(file).constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        throw EWorkbookUnreadable(QStringLiteral("The file is not a readable Excel workbook: ") + file);
    }
    QHash<QString, QStringList> texts;
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned short i = 0; i < count; ++i) {
        const char* name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_get_worksheet_name(handle, i, &name) != FREEXL_OK || freexl_select_active_worksheet(handle, i) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            continue;
        QStringList row;
        for (unsigned short column = 0; rows > 0 && column < columns; ++column) {
            FreeXL_CellValue cell;
            QString text;
            if (freexl_get_cell_value(handle, 0, column, &cell) == FREEXL_OK) {
                if (cell.type == FREEXL_CELL_INT)
                    text = QString::number(cell.value.int_value);
                else if (cell.type == FREEXL_CELL_DOUBLE)
                    text = QString::number(cell.value.double_value, 'g', 15);
                else if (cell.type != FREEXL_CELL_NULL && cell.value.text_value)
                    text = QString::fromUtf8(cell.value.text_value);
            }
            row << text;
        }
        texts.insert(QString::fromUtf8(name), row);
    }
    freexl_close(handle);
    return texts;
}

QList<TSheetHeaders> readXls(const QString& file) {
    const QByteArray stream = workbookStream(file);
    if (stream.isEmpty())
        throw EWorkbookUnreadable(QStringLiteral("The file is not an Excel workbook: ") + file);
    const TBiffBook book = readBiff(stream);
    const QHash<QString, QStringList> texts = firstRowTexts(file);
    QList<TSheetHeaders> sheets;
    for (const TBiffSheet& biff : book.Sheets) {
        TSheetHeaders sheet;
        sheet.Name = biff.Name;
        sheet.ColumnCount = biff.ColumnCount;
        const QStringList row = texts.value(biff.Name);
        const int last = std::max<int>(sheet.ColumnCount, static_cast<int>(row.size()));
        for (int column = 1; column <= last; ++column) {
            THeaderCell cell = book.Styles.Cell(biff.Xf.value(column, 15));  // XF 15: the default cell format
            cell.Text = row.value(column - 1);
            sheet.Row1 << cell;
        }
        sheets << sheet;
    }
    return sheets;
}

QByteArray encoded(const QList<TSheetHeaders>& sheets, const QString& failure) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << failure << static_cast<qint32>(sheets.size());
    for (const TSheetHeaders& sheet : sheets) {
        out << sheet.Name << static_cast<qint32>(sheet.ColumnCount) << static_cast<qint32>(sheet.Row1.size());
        for (const THeaderCell& cell : sheet.Row1)
            out << cell.Text << cell.NumberFormat << cell.Style;
    }
    return bytes;
}

QList<TSheetHeaders> decoded(const QByteArray& bytes) {
    QDataStream in(bytes);
    QString failure;
    qint32 count = 0;
    in >> failure >> count;
    if (!failure.isEmpty())
        throw EWorkbookUnreadable(failure);
    QList<TSheetHeaders> sheets;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        TSheetHeaders sheet;
        qint32 columns = 0;
        qint32 cells = 0;
        in >> sheet.Name >> columns >> cells;
        sheet.ColumnCount = columns;
        for (qint32 c = 0; c < cells && in.status() == QDataStream::Ok; ++c) {
            THeaderCell cell;
            in >> cell.Text >> cell.NumberFormat >> cell.Style;
            sheet.Row1 << cell;
        }
        sheets << sheet;
    }
    if (in.status() != QDataStream::Ok)
        throw EWorkbookUnreadable(QStringLiteral("The workbook reader's answer could not be read."));
    return sheets;
}

}  // namespace

QList<TSheetHeaders> ReadXlsHeaders(const QString& file) {
    const std::optional<QByteArray> answer = RunInChild(
        [&file] {
            try {
                return encoded(readXls(file), {});
            } catch (const Exception& e) {
                return encoded({}, e.Message());
            }
        },
        60000);
    if (!answer)
        throw EWorkbookUnreadable(QStringLiteral("The workbook is damaged (the workbook reader failed on it): ") + file);
    return decoded(*answer);
}

QList<TSheetHeaders> ReadWorkbookHeaders(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EWorkbookUnreadable(QStringLiteral("The workbook cannot be opened: ") + file + QStringLiteral(" (") +
                                  f.errorString() + ')');
    const QByteArray magic = f.read(8);
    if (magic.startsWith("PK"))
        return ReadXlsxHeaders(file);
    if (magic == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return ReadXlsHeaders(file);
    throw EWorkbookUnreadable(QStringLiteral("The file is not an Excel workbook: ") + file);
}

}  // namespace plat::office

// Excel 97-2003 workbooks: the cell texts through FreeXL, the formats and styles of the first
// row from the workbook stream's BOUNDSHEET, FORMAT, XF and STYLE records and the sheets' cell
// records (the compound file opened with libgsf). Both run in a child process.
#include "platform/office/server/WorkbookHeaders.h"

#include "platform/core/ChildProcess.h"
#include "platform/files/BiffRecords.h"
#include "platform/files/BiffStream.h"
#include "platform/files/WorkbookStream.h"

#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <freexl.h>

namespace plat::office {
namespace {

// 512 << 20 bytes is 536,870,912 bytes (512 MiB); a larger workbook stream is not read.
constexpr qint64 MaxStreamSize = 512ll << 20;

// The workbook stream; empty when there is none to read or it is larger than a header reader needs.
QByteArray workbookStream(const QString& file) {
    // A local type thrown from the size callback stops ReadWorkbookStream once the size is too
    // large, and the catch below turns it into an empty result.
    struct TTooLarge {};
    try {
        TWorkbookStream stream = ReadWorkbookStream(file, [](qint64 size) {
            if (size > MaxStreamSize)
                throw TTooLarge{};
        });
        // Any outcome other than Read also gives an empty array, which readXls reports as not an
        // Excel workbook.
        return stream.Outcome == TWorkbookStream::Read ? std::move(stream.Bytes) : QByteArray();
    } catch (const TTooLarge&) {
        return {};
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

    // Resolves one XF index. Its format id is looked up in the book's FORMAT records first, then
    // in the built-in table. Its style is the XF itself when it is a style XF, else its parent. An
    // index outside the XFs read falls back to format 0 and style XF 0.
    THeaderCell Cell(int xf) const {
        THeaderCell cell;
        const int format = xf >= 0 && xf < XfFormat.size() ? XfFormat[xf] : 0;
        cell.NumberFormat = Formats.contains(format) ? Formats.value(format) : BuiltInNumberFormat(format);
        const int parent = xf >= 0 && xf < XfParent.size() ? (XfParent[xf] < 0 ? xf : XfParent[xf]) : 0;
        cell.Style = StyleNames.value(parent, QStringLiteral("Normal"));
        return cell;
    }
};

// Indexed by the built-in style number of a STYLE record; a number past the end gives an empty
// name.
const char* const BuiltInStyles[] = {"Normal",  "RowLevel_",   "ColLevel_", "Comma",     "Currency",
                                     "Percent", "Comma [0]",  "Currency [0]", "Hyperlink", "Followed Hyperlink"};

struct TBiffBook {
    TBiffStyles Styles;
    QList<TBiffSheet> Sheets;
};

// The first pass over the global substream collects sheet names, sheet offsets and the style
// tables. The second pass walks each sheet's substream from its offset to find its dimension and
// the XF of each first-row cell.
TBiffBook readBiff(const QByteArray& stream) {
    TBiffRecords records(stream, 0);
    // The stream must open with a BOF record of BiffVersion8; anything else is refused before any
    // other record is read.
    if (!records.Next() || records.Type != rtBof || records.U16(0) != BiffVersion8)
        throw EWorkbookUnreadable(QStringLiteral("Only Excel 97-2003 workbooks are read."));
    TBiffBook book;
    QList<QPair<quint32, QString>> sheetStarts;
    while (records.NextOfSubstream()) {
        switch (records.Type) {
        case rtFilePass:
            throw EWorkbookUnreadable(QStringLiteral("The workbook is protected by a password."));
        case rtBoundSheet:  // worksheets only (sheet type 0)
            // Byte 5 holds the sheet type. From byte 6 come the name's length and a second byte
            // passed to Characters. U32(0) is the stream offset of the sheet's BOF.
            if (records.Holds(8) && records.U8(5) == 0) {
                TBiffData name = records.From(6);
                const int length = name.U8();
                sheetStarts.append({records.U32(0), name.Characters(length, name.U8())});
            }
            break;
        case rtFormat: {
            const int id = records.U16(0);
            TBiffData code = records.Continued();
            code.Skip(2);
            book.Styles.Formats.insert(id, code.String());
            break;
        }
        case rtXf: {
            const quint16 flags = records.U16(4);
            // XF records are appended in stream order, so a list position is the XF index that
            // cells and STYLE records refer to.
            book.Styles.XfFormat << records.U16(2);
            // With bit 0x0004 of the flags set, the XF is stored as a style XF (-1); otherwise the
            // flags shifted right by four give its parent.
            book.Styles.XfParent << ((flags & 0x0004) ? -1 : flags >> 4);
            break;
        }
        case rtStyle: {
            const quint16 xf = records.U16(0);
            const quint8 builtIn = records.U8(2);
            // The low twelve bits give the style XF. With bit 0x8000 set, the name comes from
            // BuiltInStyles by the byte at offset 2; otherwise it is the string stored from offset
            // 2.
            book.Styles.StyleNames.insert(xf & 0x0FFF, (xf & 0x8000) ? (builtIn < std::size(BuiltInStyles)
                                                                             ? QString::fromLatin1(BuiltInStyles[builtIn])
                                                                             : QString())
                                                                       : records.From(2).String());
            break;
        }
        default:
            break;
        }
    }
    for (const auto& [start, name] : sheetStarts) {
        TBiffSheet sheet;
        sheet.Name = name;
        TBiffRecords cells(stream, start);
        // A sheet whose offset lies outside the stream, or whose substream does not start with
        // BOF, makes the whole workbook unreadable rather than being skipped.
        if (start >= static_cast<quint32>(stream.size()) || !cells.Next() || cells.Type != rtBof)
            throw EWorkbookUnreadable(QStringLiteral("A worksheet of the workbook is missing: ") + name);
        while (cells.NextOfSubstream()) {
            const quint16 type = cells.Type;
            // Only a dimension with at least one row sets the count; for example, first column 0
            // and column after the last 5 give 5 columns.
            if (type == rtDimension) {  // first row, row after the last, first column, column after the last
                if (cells.U32(4) > cells.U32(0))
                    sheet.ColumnCount = std::max(0, cells.U16(10) - cells.U16(8));
            } else if ((type == rtMulRk || type == rtMulBlank) && cells.U16(0) == 0) {
                // MULRK entries take six bytes and MULBLANK entries two, and the loop leaves out
                // the record's final two bytes. A MULBLANK of 12 bytes yields XFs at offsets 4, 6
                // and 8, for three columns.
                const int step = type == rtMulRk ? 6 : 2;
                const int first = cells.U16(2);
                for (int at = 4, column = first; at + step + 2 <= cells.Data.size(); at += step, ++column)
                    sheet.Xf.insert(column + 1, cells.U16(at));
            } else if ((type == rtLabelSst || type == rtLabel || type == rtNumber || type == rtRk || type == rtBlank ||
                        type == rtBoolErr || type == rtFormula || type == rtRString) &&
                       cells.Holds(6) && cells.U16(0) == 0) {
                // A single-cell record of row 0 carries its column at offset 2 and its XF at 4.
                // The column is stored 1-based, and a later record for the same column replaces an
                // earlier one.
                sheet.Xf.insert(cells.U16(2) + 1, cells.U16(4));
            }
        }
        book.Sheets << sheet;
    }
    return book;
}

// The first-row texts of every sheet by name, through FreeXL.
QHash<QString, QStringList> firstRowTexts(const QString& file) {
    const void* handle = nullptr;
    // On failure FreeXL may still have set a handle, which is closed before raising.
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
        // A sheet whose name, selection or dimensions cannot be read is skipped, so readXls later
        // finds no texts for it.
        if (freexl_get_worksheet_name(handle, i, &name) != FREEXL_OK || freexl_select_active_worksheet(handle, i) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            continue;
        QStringList row;
        // Only row 0 is read, and nothing when the sheet has no rows. Each column up to the
        // dimension gets an entry, which stays empty when the cell cannot be read.
        for (unsigned short column = 0; rows > 0 && column < columns; ++column) {
            FreeXL_CellValue cell;
            QString text;
            if (freexl_get_cell_value(handle, 0, column, &cell) == FREEXL_OK) {
                // Integers print in decimal and doubles with 15 significant digits, so 0.1 stays
                // 0.1; other non-null types give their text.
                if (cell.type == FREEXL_CELL_INT)
                    text = QString::number(cell.value.int_value);
                else if (cell.type == FREEXL_CELL_DOUBLE)
                    text = QString::number(cell.value.double_value, 'g', 15);
                else if (cell.type != FREEXL_CELL_NULL && cell.value.text_value)
                    text = QString::fromUtf8(cell.value.text_value);
            }
            row << text;
        }
        // Keyed by sheet name so readXls can pair the texts with the BIFF sheets; sheets with the
        // same name overwrite one another.
        texts.insert(QString::fromUtf8(name), row);
    }
    freexl_close(handle);
    return texts;
}

QList<TSheetHeaders> readXls(const QString& file) {
    const QByteArray stream = workbookStream(file);
    if (stream.isEmpty())
        throw EWorkbookUnreadable(QStringLiteral("The file is not an Excel workbook: ") + file);
    TBiffBook book;
    try {
        book = readBiff(stream);
    } catch (const EBiffDamaged& e) {
        throw EWorkbookUnreadable(QStringLiteral("The workbook is damaged (%1): ").arg(e.Message()) + file);
    }
    const QHash<QString, QStringList> texts = firstRowTexts(file);
    QList<TSheetHeaders> sheets;
    for (const TBiffSheet& biff : book.Sheets) {
        TSheetHeaders sheet;
        sheet.Name = biff.Name;
        sheet.ColumnCount = biff.ColumnCount;
        const QStringList row = texts.value(biff.Name);
        // The row covers the used range or the texts, whichever is longer; a dimension of 3
        // columns with 5 texts gives 5 cells.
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

// The layout is shared with decoded: the failure text, the sheet count, then for each sheet its
// name, column count, cell count and each cell's three strings.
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
    // Both loops stop on a stream error, so a truncated answer raises below instead of giving
    // partial sheets.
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
    // Any Exception inside the child travels back as the failure text instead of crossing the
    // process boundary.
    const std::optional<QByteArray> answer = RunInChild(
        [&file] {
            try {
                return encoded(readXls(file), {});
            } catch (const Exception& e) {
                return encoded({}, e.Message());
            }
        },
        60000);
    // An empty answer from RunInChild is reported as damage.
    if (!answer)
        throw EWorkbookUnreadable(QStringLiteral("The workbook is damaged (the workbook reader failed on it): ") + file);
    return decoded(*answer);
}

// Opening the file first turns a missing or locked file into a message with the system's reason;
// the first eight bytes then pick the reader.
QList<TSheetHeaders> ReadWorkbookHeaders(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EWorkbookUnreadable(QStringLiteral("The workbook cannot be opened: ") + file + QStringLiteral(" (") +
                                  f.errorString() + ')');
    const QByteArray magic = f.read(8);
    // Files starting with "PK" go to the xlsx reader, and those whose eight bytes equal the
    // signature below go to the xls reader.
    if (magic.startsWith("PK"))
        return ReadXlsxHeaders(file);
    if (magic == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return ReadXlsHeaders(file);
    throw EWorkbookUnreadable(QStringLiteral("The file is not an Excel workbook: ") + file);
}

}  // namespace plat::office

/*
 * Reads the sheets of a BIFF8 Excel workbook into cells. ReadXlsWorkbook takes the workbook stream
 * from the compound file; readGlobals walks its first substream once for shared strings, cell
 * formats, the date system, sheets and named blocks; a TSheetReader then reads each worksheet's
 * substream at the offset its entry gives. One TCellBudget serves both passes, so shared strings
 * and cells count against the same limit. Damage found by the BIFF layer leaves as
 * EUnreadableSource.
 */
#include "platform/jet/engine/isam/XlsReader.h"

#include "platform/files/BiffRecords.h"
#include "platform/files/BiffStream.h"
#include "platform/files/WorkbookStream.h"

#include <QFile>
#include <QHash>
#include <cmath>
#include <cstring>

namespace plat::jet {
namespace {

// Every structural fault here uses this "it is damaged" wording with its detail.
EUnreadableSource damaged(const QString& what) {
    return EUnreadableSource(QStringLiteral("it is damaged (%1)").arg(what));
}

// An RK number: 30 bits of a double's high part or a whole number, perhaps in hundredths.
double rkNumber(quint32 rk) {
    double value = 0;
    // With bit 0x02 set the upper 30 bits are a signed whole number, taken with an arithmetic
    // shift; otherwise they become the top 30 bits of a double whose lower 34 bits are zero.
    if (rk & 0x02) {
        value = static_cast<qint32>(rk) >> 2;
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    // Bit 0x01 means hundredths: rk 0x193 holds 100 with both flags set and reads as 100 / 100 =
    // 1.
    return rk & 0x01 ? value / 100 : value;
}

// The workbook's globals: how its cells read.
struct TGlobals {
    QStringList Strings;
    // Indexed by a cell's XF number.
    QList<TNumberKind> XfKinds;  // for each cell format, what its numbers are
    bool From1904 = false;
    struct TSheetEntry {
        QString Name;
        // Where the sheet's BOF record lies in the workbook stream.
        quint32 Offset;
    };
    QList<TSheetEntry> Sheets;
    // Named blocks of this workbook's own sheets, with the sheet's name in place of its
    // EXTERNSHEET entry.
    QList<TNamedRange> Names;
};

// A NAME record for a block of one sheet: its name and its formula, one 3-D reference.
struct TNameRecord {
    QString Name;
    int Reference = 0;  // the EXTERNSHEET entry of its sheet
    TBlock Block;
};

std::optional<TNameRecord> nameRecord(const TBiffRecords& records) {
    constexpr quint16 BuiltIn = 0x0020;
    // A record under 15 bytes, or a built-in name, gives no named block.
    if (!records.Holds(15) || (records.U16(0) & BuiltIn))
        return std::nullopt;
    // The name's length is byte 3 and the formula's size bytes 4-5; the name itself is read from
    // byte 14, after an option byte that Characters takes along with the length.
    const int length = static_cast<quint8>(records.Data[3]);
    const int formulaSize = records.U16(4);
    TBiffData data = records.From(14);
    TNameRecord name;
    name.Name = data.Characters(length, data.U8());
    // A formula shorter than the 7 bytes of a one-cell reference (token, sheet entry, row, column)
    // can be neither kind read below.
    if (formulaSize < 7)
        return std::nullopt;
    const quint8 token = data.U8();
    name.Reference = data.U16();
    if (token == 0x3B || token == 0x5B || token == 0x7B) {  // an area of a sheet
        // An area needs 11 bytes: the token, the sheet entry and four 16-bit row and column
        // numbers.
        if (formulaSize < 11)
            return std::nullopt;
        name.Block.Top = data.U16();
        name.Block.Bottom = data.U16();
        // Only the low 14 bits of a column field are kept as the column.
        name.Block.Left = data.U16() & 0x3FFF;
        name.Block.Right = data.U16() & 0x3FFF;
    } else if (token == 0x3A || token == 0x5A || token == 0x7A) {  // one cell of a sheet
        name.Block.Top = name.Block.Bottom = data.U16();
        name.Block.Left = name.Block.Right = data.U16() & 0x3FFF;
    } else {
        return std::nullopt;
    }
    return name;
}

TGlobals readGlobals(const QByteArray& stream, TCellBudget& budget) {
    TGlobals globals;
    QStringList sheetNames;  // of every kind, as EXTERNSHEET entries count them
    QList<int> references;   // for each EXTERNSHEET entry, its first sheet (of this workbook or not)
    QList<bool> ownBook;     // for each EXTERNSHEET entry, whether it is of this workbook
    QList<TNameRecord> names;
    QHash<int, QString> formats;
    QList<int> xfFormats;
    TBiffRecords records(stream, 0);
    // The stream must open with a BOF record; anything else is refused as damaged.
    if (!records.Next() || records.Type != rtBof)
        throw damaged(QStringLiteral("its workbook stream does not start a workbook"));
    // NextOfSubstream stops at the end of the globals substream, so the sheets' records are not
    // walked here.
    while (records.NextOfSubstream()) {
        switch (records.Type) {
            case rtFilePass:
                throw EUnreadableSource(QStringLiteral("the workbook is encrypted"));
            case rtDateMode:
                // Only a value of 1 sets From1904; any other leaves it false.
                globals.From1904 = records.U16(0) == 1;
                break;
            case rtFormat: {
                const int id = records.U16(0);
                // FORMAT text may run on into CONTINUE records, so the data is read continued; it
                // starts with the id, which is skipped.
                TBiffData data = records.Continued();
                data.Skip(2);
                formats.insert(id, data.String());
                break;
            }
            case rtXf:
                // Each XF record adds one entry, so a list index is the XF number cells refer to;
                // its format id is at byte 2.
                xfFormats << records.U16(2);
                break;
            case rtBoundSheet: {
                if (!records.Holds(8))
                    throw damaged(QStringLiteral("its list of sheets is cut short"));
                const quint32 offset = records.U32(0);
                // Byte 5 is the sheet's kind; only kind 0 goes into Sheets, while every sheet goes
                // into sheetNames so EXTERNSHEET sheet numbers stay aligned.
                const bool worksheet = static_cast<quint8>(records.Data[5]) == 0;
                TBiffData data = records.From(6);
                const int length = data.U8();
                const QString name = data.Characters(length, data.U8());
                sheetNames << name;
                if (worksheet)
                    globals.Sheets.append({name, offset});
                break;
            }
            case rtExternSheet: {
                TBiffData data = records.Continued();
                // Each entry is three 16-bit numbers: the book, the first sheet, and one more that
                // is read past.
                for (int count = data.U16(); count > 0; --count) {
                    const int book = data.U16();
                    references << data.U16();
                    ownBook << (book == 0);
                    data.U16();
                }
                break;
            }
            case rtName:
                if (std::optional<TNameRecord> name = nameRecord(records))
                    names << *name;
                break;
            case rtSst: {
                TBiffData data = records.Continued();
                data.Skip(4);
                const quint32 count = data.U32();
                // The loop stops at the count or at the end of the data, whichever comes first, so
                // a count larger than the strings present reads only what is there.
                for (quint32 i = 0; i < count && !data.AtEnd(); ++i) {
                    budget.Take();  // a text costs what a cell does
                    globals.Strings << data.String();
                }
                break;
            }
            default:
                break;
        }
    }
    // The first SUPBOOK record is the workbook's own; names of other books' sheets are left out.
    for (const TNameRecord& name : names)
        if (name.Reference < references.size() && ownBook[name.Reference] &&
            references[name.Reference] < sheetNames.size())
            globals.Names.append({name.Name, sheetNames[references[name.Reference]], name.Block});
    // Each XF gets NumberKindOf its format id, with the format's text when a FORMAT record defined
    // that id and nullopt otherwise.
    for (const int id : xfFormats)
        globals.XfKinds << NumberKindOf(id, formats.contains(id) ? std::optional<QString>(formats.value(id))
                                                                  : std::nullopt);
    return globals;
}

class TSheetReader {
public:
    TSheetReader(const QByteArray& stream, const TGlobals& globals, TCellBudget& budget)
        : stream_(stream), globals_(globals), budget_(budget) {}

    TSheet Read(const TGlobals::TSheetEntry& entry) {
        TSheet sheet;
        // The sheet name, cleaned as the engine keeps names, with "$" after it: sheet "Data" is
        // read as "Data$".
        sheet.Name = SourceName(entry.Name) + '$';
        TBiffRecords records(stream_, entry.Offset);
        // The record at the entry's offset must be a BIFF8 BOF; otherwise the offset the workbook
        // gives is wrong.
        if (!records.Next() || records.Type != rtBof || records.U16(0) != BiffVersion8)
            throw damaged(QStringLiteral("its sheet %1 does not start where the workbook says").arg(entry.Name));
        if (records.U16(2) != WorksheetSubstream)
            return sheet;  // a sheet of another kind keeps no cells of a table
        int stringRow = -1, stringColumn = -1;  // the formula cell whose text comes next
        while (records.NextOfSubstream()) {  // charts inside a sheet are substreams of their own
            // Read for every record before the switch; only the cell records use them.
            const int row = records.U16(0), column = records.U16(2), xf = records.U16(4);
            switch (records.Type) {
                case rtNumber:
                    // A NUMBER record: a double at byte 6, its XF at byte 4.
                    add(sheet, row, column, number(records.F64(6), xf));
                    break;
                case rtRk:
                    add(sheet, row, column, number(rkNumber(records.U32(6)), xf));
                    break;
                // An 18-byte record holds row, first column, two six-byte entries and the last
                // column; the loop runs while at + 6 <= 16, at 4 and 10, adding two cells.
                case rtMulRk: {
                    // Cells of one row from column to the last, each its format and RK number.
                    for (int at = 4, c = column; at + 6 <= records.Data.size() - 2; at += 6, ++c)
                        add(sheet, row, c, number(rkNumber(records.U32(at + 2)), records.U16(at)));
                    break;
                }
                case rtLabelSst: {
                    const quint32 index = records.U32(6);
                    // An index past the shared strings gives no cell.
                    if (index < quint32(globals_.Strings.size()))
                        add(sheet, row, column, globals_.Strings[index]);
                    break;
                }
                case rtLabel:
                case rtRString: {
                    TBiffData data = records.Continued();
                    data.Skip(6);
                    add(sheet, row, column, data.String());
                    break;
                }
                case rtBoolErr:
                    // Byte 7 zero marks a boolean, held in byte 6; an error value gives no cell.
                    if (records.Holds(8) && records.Data[7] == 0)
                        add(sheet, row, column, records.Data[6] != 0);
                    break;
                case rtFormula:
                    if (!records.Holds(14))
                        throw damaged(QStringLiteral("a formula of sheet %1 is cut short").arg(entry.Name));
                    // Unless bytes 12-13 are 0xFFFF, the eight bytes at 6 are the formula's
                    // numeric result.
                    if (records.U16(12) != 0xFFFF) {
                        add(sheet, row, column, number(records.F64(6), xf));
                        break;
                    }
                    // No number: the result's kind is in the first byte.
                    switch (static_cast<quint8>(records.Data[6])) {
                        case 0:  // text, in the STRING record that follows
                            stringRow = row;
                            stringColumn = column;
                            break;
                        case 1:
                            // The boolean result is in byte 8.
                            add(sheet, row, column, records.Data[8] != 0);
                            break;
                        default:  // an error value, or empty text: no value
                            break;
                    }
                    break;
                case rtString:
                    // A STRING record is taken only right after a text formula; clearing the
                    // pending cell makes any later STRING record without a formula before it give
                    // nothing.
                    if (stringRow >= 0) {
                        TBiffData data = records.Continued();
                        add(sheet, stringRow, stringColumn, data.String());
                        stringRow = -1;
                    }
                    break;
                default:
                    break;
            }
        }
        return sheet;
    }

private:
    TCell number(double value, int xf) const {
        // NaN and infinities give an empty cell.
        if (!std::isfinite(value))
            return {};
        // An XF number past the list is read as a plain number.
        return NumberCell(value, xf < globals_.XfKinds.size() ? globals_.XfKinds[xf] : TNumberKind::Number,
                          globals_.From1904);
    }

    void add(TSheet& sheet, int row, int column, TCell value) {
        // Columns from 256 on are dropped before they are counted against the budget.
        if (column >= 256)
            return;
        // Each kept cell is counted against the budget shared with the strings.
        budget_.Take();
        sheet.Add(row, column, std::move(value));
    }

    const QByteArray& stream_;
    const TGlobals& globals_;
    TCellBudget& budget_;
};

// The workbook stream of the compound file; nullopt when it holds a workbook older than BIFF8.
std::optional<QByteArray> workbookStream(const QString& file) {
    // The callback hands the stream's size to CheckSourceBytes.
    TWorkbookStream stream =
        ReadWorkbookStream(file, [](qint64 size) { CheckSourceBytes(size, QStringLiteral("its workbook stream")); });
    switch (stream.Outcome) {
    case TWorkbookStream::Read: return std::move(stream.Bytes);
    case TWorkbookStream::Older: return std::nullopt;
    case TWorkbookStream::CannotOpen: throw EUnreadableSource(QStringLiteral("it cannot be read"));
    case TWorkbookStream::NotCompound:
        throw EUnreadableSource(QStringLiteral("it is damaged or not an Excel workbook (no readable compound file)"));
    case TWorkbookStream::Encrypted: throw EUnreadableSource(QStringLiteral("the workbook is encrypted"));
    case TWorkbookStream::NoWorkbook: throw EUnreadableSource(QStringLiteral("it is a compound file but not an Excel workbook"));
    // A stream cut short falls through to the damaged error below.
    case TWorkbookStream::CutShort: break;
    }
    throw damaged(QStringLiteral("its workbook stream is cut short"));
}

}  // namespace

std::optional<QList<TSheet>> ReadXlsWorkbook(const QString& file, bool header) try {
    const std::optional<QByteArray> stream = workbookStream(file);
    if (!stream)
        return std::nullopt;
    // Some writers name an Excel 5.0 stream "Workbook" too.
    TBiffRecords first(*stream, 0);
    // A first BOF of another version is handled like an older workbook: nullopt, not an error.
    if (first.Next() && first.Type == rtBof && first.U16(0) != BiffVersion8)
        return std::nullopt;
    // One budget for the whole workbook: the globals' strings and every sheet's cells draw on it.
    TCellBudget budget;
    const TGlobals globals = readGlobals(*stream, budget);
    QList<TSheet> sheets;
    TSheetReader reader(*stream, globals, budget);
    for (const TGlobals::TSheetEntry& entry : globals.Sheets) {
        // An offset at or past the stream's end cannot hold the sheet's BOF record.
        if (entry.Offset >= quint32(stream->size()))
            throw damaged(QStringLiteral("its sheet %1 lies outside the workbook").arg(entry.Name));
        TSheet sheet = reader.Read(entry);
        sheet.Header = header;
        sheets << std::move(sheet);
    }
    // Named blocks are added once all sheets are in the list, since they name their sheets.
    AddNamedRanges(sheets, globals.Names);
    return sheets;
} catch (const EBiffDamaged& e) {
    // Faults the BIFF layer finds in the records reach callers as the same "damaged"
    // EUnreadableSource.
    throw damaged(e.Message());
}

}  // namespace plat::jet

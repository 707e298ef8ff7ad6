/*
 * Opens an Excel workbook file as read-only sheets. readWorkbook tells the kind apart by the
 * file's first eight bytes: a zip package goes to ReadXlsxWorkbook, and a compound file goes to
 * ReadXlsWorkbook, or to FreeXL when that returns nothing. FreeXL runs inside a child process. The
 * child turns its cells, or its failure text, into bytes with encoded, and the parent rebuilds
 * them with decoded, so the two must write and read the same fields in the same order.
 * OpenExcelWorkbook works out the header flag and hands OpenSheets a callback that does the read.
 */
#include "platform/jet/engine/isam/ExcelWorkbook.h"

#include "platform/jet/engine/JetSql.h"
#include "platform/jet/engine/isam/ExcelSheet.h"
#include "platform/jet/engine/isam/XlsReader.h"
#include "platform/jet/engine/isam/XlsxReader.h"

#include "platform/core/ChildProcess.h"

#include <QDataStream>
#include <QFile>
#include <freexl.h>

namespace plat::jet {
namespace {

const QByteArray CompoundFileMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Office keeps an encrypted workbook of either kind in a compound file with this stream.
bool isEncryptedPackage(const QString& file) {
    // The stream name is searched for as its raw UTF-16 code units, two bytes each, anywhere in
    // the whole file once it is read into memory.
    QFile f(file);
    const QString stream = QStringLiteral("EncryptedPackage");
    return f.open(QIODevice::ReadOnly) &&
           f.readAll().contains(QByteArray(reinterpret_cast<const char*>(stream.utf16()), stream.size() * 2));
}

// Integers become doubles, and both text kinds become QString. Date and time kinds arrive as text
// and are parsed by DateFromStorage. A bare time gets a date put in front, so "08:30:00" is parsed
// as "1899-12-30 08:30:00". Text that does not parse stays text, and every other type gives an
// empty cell.
TCell cellOf(const FreeXL_CellValue& value) {
    switch (value.type) {
        case FREEXL_CELL_INT:
            return double(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return value.value.double_value;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return QString::fromUtf8(value.value.text_value);
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            QString text = QString::fromUtf8(value.value.text_value);
            if (value.type == FREEXL_CELL_TIME)
                text.prepend(QLatin1String("1899-12-30 "));
            TDateTime date;
            return jetsql::DateFromStorage(text, date) ? TCell(date) : TCell(text);
        }
        default:
            return {};
    }
}

// Reads the cells of an Excel 5.0 workbook with FreeXL.
QList<TSheet> readXlsCells(const QString& file) {
    const void* handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(file).constData(), &handle);
    // FreeXL wants its handle closed even when opening failed.
    const std::unique_ptr<const void, int (*)(const void*)> closer(handle, freexl_close);
    // FreeXL opens an encrypted workbook without a handle (or marks it obfuscated below); an
    // encrypted 2007 package has no workbook stream.
    if ((opened == FREEXL_OK && !handle) || (opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND && isEncryptedPackage(file)))
        throw EUnreadableSource(QStringLiteral("the workbook is encrypted"));
    if (opened != FREEXL_OK)
        throw EUnreadableSource(QStringLiteral("it is damaged or not an Excel workbook (FreeXL error %1)").arg(opened));
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw EUnreadableSource(QStringLiteral("the workbook is encrypted"));
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        throw EUnreadableSource(QStringLiteral("its list of sheets is damaged"));

    QList<TSheet> sheets;
    TCellBudget budget;
    // Each worksheet is selected before its dimensions and cells are asked for, because the cell
    // calls read from the active sheet.
    for (unsigned short index = 0; index < count; ++index) {
        const char* name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_get_worksheet_name(handle, index, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle, index) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            throw EUnreadableSource(QStringLiteral("its sheet %1 is damaged").arg(index + 1));
        TSheet sheet;
        // The '$' gives the "<sheet>$" table name.
        sheet.Name = SourceName(QString::fromUtf8(name)) + '$';
        for (unsigned int row = 0; row < rows; ++row)
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, row, column, &value) == FREEXL_OK &&
                    value.type != FREEXL_CELL_NULL) {
                    // A single budget is charged once for each non-null cell across all sheets,
                    // before that cell is added.
                    budget.Take();
                    sheet.Add(static_cast<int>(row), column, cellOf(value));
                }
            }
        sheets << std::move(sheet);
    }
    return sheets;
}

// The sheets as bytes, or the reason they could not be read (failure is not empty).
QByteArray encoded(const QList<TSheet>& sheets, const QString& failure) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Each cell's kind is written as the index of its variant alternative. decoded reads 1 as a
    // double, 2 as a date held as a double, 3 as a bool and 4 as text, so the order of TCell's
    // alternatives must keep those numbers. Any other kind carries no payload.
    out << failure << qint32(sheets.size());
    for (const TSheet& sheet : sheets) {
        out << sheet.Name << qint64(sheet.Cells.size());
        for (const TPlacedCell& cell : sheet.Cells) {
            out << qint32(cell.Row) << qint32(cell.Column) << quint8(cell.Value.index());
            if (const auto* number = std::get_if<double>(&cell.Value))
                out << *number;
            else if (const auto* date = std::get_if<TDateTime>(&cell.Value))
                out << date->Value;
            else if (const auto* truth = std::get_if<bool>(&cell.Value))
                out << *truth;
            else if (const auto* text = std::get_if<QString>(&cell.Value))
                out << *text;
        }
    }
    return bytes;
}

QList<TSheet> decoded(const QByteArray& bytes) {
    QDataStream in(bytes);
    QString failure;
    qint32 count = 0;
    in >> failure >> count;
    // A non-empty failure is the child's own message, and it is raised again here in the parent.
    if (!failure.isEmpty())
        throw EUnreadableSource(failure);
    QList<TSheet> sheets;
    // Both loops stop at the first stream error, and the status check below turns a short or
    // garbled stream into an exception.
    for (qint32 s = 0; s < count && in.status() == QDataStream::Ok; ++s) {
        TSheet sheet;
        qint64 cells = 0;
        in >> sheet.Name >> cells;
        for (qint64 c = 0; c < cells && in.status() == QDataStream::Ok; ++c) {
            qint32 row = 0, column = 0;
            quint8 kind = 0;
            in >> row >> column >> kind;
            TCell value;
            if (kind == 1 || kind == 2) {
                double number = 0;
                in >> number;
                value = kind == 1 ? TCell(number) : TCell(TDateTime(number));
            } else if (kind == 3) {
                bool truth = false;
                in >> truth;
                value = truth;
            } else if (kind == 4) {
                QString text;
                in >> text;
                value = text;
            }
            sheet.Cells << TPlacedCell{row, column, value};
        }
        sheets << std::move(sheet);
    }
    if (in.status() != QDataStream::Ok)
        throw EUnreadableSource(QStringLiteral("its cells could not be read"));
    return sheets;
}

// Workbooks older than Excel 97 are read by FreeXL. It does not survive every damaged file, so
// it reads the workbook in a child process that hands the cells back; a child
// that dies or takes too long means a damaged file.
QList<TSheet> readXls(const QString& file, bool header) {
    // Inside the child, every EUnreadableSource becomes failure text. Because of that, an empty
    // result only comes from a child that died or ran past the time bound given as the last
    // argument.
    const std::optional<QByteArray> bytes = RunInChild(
        [&file] {
            try {
                return encoded(readXlsCells(file), {});
            } catch (const EUnreadableSource& e) {
                return encoded({}, e.Message());
            }
        },
        60000);
    if (!bytes)
        throw EUnreadableSource(QStringLiteral("it is damaged (the workbook reader failed on it)"));
    QList<TSheet> sheets = decoded(*bytes);
    // The header flag is not part of the encoded bytes, so the parent sets it on every sheet.
    for (TSheet& sheet : sheets)
        sheet.Header = header;
    return sheets;
}

QList<TSheet> readWorkbook(const QString& file, bool header) {
    QFile f(file);
    // A file that cannot be opened gives empty magic and falls through to the "not an Excel
    // workbook" error.
    const QByteArray magic = f.open(QIODevice::ReadOnly) ? f.read(8) : QByteArray();
    if (magic.startsWith("PK"))
        return ReadXlsxWorkbook(file, header);
    if (magic == CompoundFileMagic) {
        // When the BIFF8 reader returns no sheets, the workbook is left to FreeXL in a child
        // process.
        if (std::optional<QList<TSheet>> sheets = ReadXlsWorkbook(file, header))
            return *std::move(sheets);
        return readXls(file, header);
    }
    throw EUnreadableSource(QStringLiteral("it is not an Excel workbook"));
}

}  // namespace

std::unique_ptr<TExternalSource> OpenExcelWorkbook(TEngineContext& context, const TConnect& connect,
                                                   const QString& file) {
    // Only "NO", trimmed and compared without regard to case, turns the header off. A missing or
    // different HDR value means the first row names the fields.
    const bool header = connect.Value("HDR").trimmed().compare("NO", Qt::CaseInsensitive) != 0;
    return OpenSheets(context, file, [file, header] { return readWorkbook(file, header); }, ExcelGuessOptions());
}

}  // namespace plat::jet

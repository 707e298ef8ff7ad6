// Excel 2007 workbooks: a zip package (libzip) of XML parts, read as streams so that a large
// sheet is read only as far as its first row.
#include "platform/office/server/WorkbookHeaders.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <zip.h>

namespace plat::office {
namespace {

constexpr zip_uint64_t MaxPartSize = 512ull << 20;

class TPackage {
public:
    explicit TPackage(const QString& file) {
        int error = 0;
        zip_ = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
        if (!zip_)
            throw EWorkbookUnreadable(QStringLiteral("The file is not an Excel workbook: ") + file);
    }
    ~TPackage() { zip_discard(zip_); }
    TPackage(const TPackage&) = delete;
    TPackage& operator=(const TPackage&) = delete;

    // The part's bytes; empty when the package has no such part.
    QByteArray Part(const QString& name) const {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(zip_, name.toUtf8().constData(), ZIP_FL_NOCASE, &stat) != 0)
            return {};
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > MaxPartSize)
            throw EWorkbookUnreadable(QStringLiteral("The workbook part is too large: ") + name);
        zip_file_t* f = zip_fopen_index(zip_, stat.index, 0);
        if (!f)
            throw EWorkbookUnreadable(QStringLiteral("The workbook part cannot be read: ") + name);
        QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(f, bytes.data(), stat.size);
        zip_fclose(f);
        if (n != static_cast<zip_int64_t>(stat.size))
            throw EWorkbookUnreadable(QStringLiteral("The workbook part is damaged: ") + name);
        return bytes;
    }

private:
    zip_t* zip_ = nullptr;
};

QString attribute(const QXmlStreamReader& xml, const char* name) {
    return xml.attributes().value(QLatin1String(name)).toString();
}

// The folder part of a part name, with its "/".
QString folderOf(const QString& part) { return part.left(part.lastIndexOf('/') + 1); }

// A relationship target taken from the part that names it ("worksheets/sheet1.xml" of
// "xl/workbook.xml" is "xl/worksheets/sheet1.xml"; "/xl/..." is from the package root).
QString resolved(const QString& from, const QString& target) {
    if (target.startsWith('/'))
        return target.mid(1);
    QStringList parts = (folderOf(from) + target).split('/');
    for (qsizetype i = 0; i < parts.size();) {
        if (parts[i] == QLatin1String("..") && i > 0) {
            parts.remove(i - 1, 2);
            --i;
        } else if (parts[i] == QLatin1String(".")) {
            parts.remove(i);
        } else {
            ++i;
        }
    }
    return parts.join('/');
}

// Walks every start element of the part.
template <class F>
void eachElement(const QByteArray& part, F&& visit) {
    QXmlStreamReader xml(part);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && !visit(xml))
            return;
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        throw EWorkbookUnreadable(QStringLiteral("A workbook part is not well-formed XML: ") + xml.errorString());
}

struct TRelationship {
    QString Type;  // the last segment of the type URI ("worksheet", "styles", ...)
    QString Target;
};

QHash<QString, TRelationship> relationships(const TPackage& package, const QString& part) {
    const QString rels = folderOf(part) + QStringLiteral("_rels/") + part.mid(part.lastIndexOf('/') + 1) + ".rels";
    QHash<QString, TRelationship> result;
    eachElement(package.Part(rels), [&](QXmlStreamReader& xml) {
        if (xml.name() == QLatin1String("Relationship")) {
            const QString type = attribute(xml, "Type");
            result.insert(attribute(xml, "Id"), {type.mid(type.lastIndexOf('/') + 1), resolved(part, attribute(xml, "Target"))});
        }
        return true;
    });
    return result;
}

QString targetOfType(const QHash<QString, TRelationship>& rels, const char* type) {
    for (const TRelationship& r : rels)
        if (r.Type == QLatin1String(type))
            return r.Target;
    return {};
}

struct TStyles {
    QList<int> XfFormat;  // cellXfs: number format id
    QList<int> XfStyle;   // cellXfs: index into cellStyleXfs
    QHash<int, QString> Formats;
    QHash<int, QString> StyleNames;  // by cellStyleXfs index

    THeaderCell Cell(int xf) const {
        THeaderCell cell;
        const int format = xf >= 0 && xf < XfFormat.size() ? XfFormat[xf] : 0;
        cell.NumberFormat = Formats.contains(format) ? Formats.value(format) : BuiltInNumberFormat(format);
        const int style = xf >= 0 && xf < XfStyle.size() ? XfStyle[xf] : 0;
        cell.Style = StyleNames.value(style, QStringLiteral("Normal"));
        return cell;
    }
};

TStyles readStyles(const QByteArray& part) {
    TStyles styles;
    QString list;  // the list of XF records being read
    eachElement(part, [&](QXmlStreamReader& xml) {
        const auto name = xml.name();
        if (name == QLatin1String("cellXfs") || name == QLatin1String("cellStyleXfs") || name == QLatin1String("dxfs")) {
            list = name.toString();
        } else if (name == QLatin1String("numFmt") && list.isEmpty()) {
            styles.Formats.insert(attribute(xml, "numFmtId").toInt(), attribute(xml, "formatCode"));
        } else if (name == QLatin1String("xf") && list == QLatin1String("cellXfs")) {
            styles.XfFormat << attribute(xml, "numFmtId").toInt();
            styles.XfStyle << attribute(xml, "xfId").toInt();
        } else if (name == QLatin1String("cellStyle")) {
            const int xf = attribute(xml, "xfId").toInt();
            if (!styles.StyleNames.contains(xf))
                styles.StyleNames.insert(xf, attribute(xml, "name"));
        }
        return true;
    });
    return styles;
}

QStringList sharedStrings(const QByteArray& part) {
    QStringList strings;
    QXmlStreamReader xml(part);
    int phonetic = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("si"))
                strings << QString();
            else if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && !phonetic && !strings.isEmpty())
                strings.last() += xml.readElementText();
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("rPh")) {
            --phonetic;
        }
    }
    return strings;
}

// "C7" -> column 3 (1-based); 0 when the reference names no column.
int columnOf(QStringView reference) {
    int column = 0;
    for (const QChar c : reference) {
        if (c < 'A' || c > 'Z' || column > 16384)
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return column;
}

// The text of an inline string (<is>): its runs' texts, phonetic runs left out.
QString inlineText(QXmlStreamReader& xml) {
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("t"))
            text += xml.readElementText();
        else if (xml.name() == QLatin1String("r"))
            text += inlineText(xml);
        else
            xml.skipCurrentElement();
    }
    return text;
}

TSheetHeaders readSheet(const QByteArray& part, const TStyles& styles, const QStringList& strings) {
    TSheetHeaders sheet;
    int dimension = 0;
    int lastColumn = 0;
    QHash<int, THeaderCell> cells;
    bool inFirstRow = false;
    int nextColumn = 1;
    QXmlStreamReader xml(part);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("dimension")) {
            const QStringList range = attribute(xml, "ref").split(':');
            if (range.size() == 2)
                dimension = columnOf(range[1]) - columnOf(range[0]) + 1;
            else if (range.size() == 1 && !range[0].isEmpty())
                dimension = 1;
        } else if (name == QLatin1String("row")) {
            const QString r = attribute(xml, "r");
            if (inFirstRow || (!r.isEmpty() && r != QLatin1String("1")))
                break;  // rows are in order: the first row is behind us
            inFirstRow = true;
        } else if (name == QLatin1String("c") && inFirstRow) {
            const QString reference = attribute(xml, "r");
            const int column = reference.isEmpty() ? nextColumn : columnOf(reference);
            if (column < 1 || column > 16384)
                throw EWorkbookUnreadable(QStringLiteral("A cell reference of the workbook is damaged: ") + reference);
            nextColumn = column + 1;
            const QString type = attribute(xml, "t");
            THeaderCell cell = styles.Cell(attribute(xml, "s").toInt());
            QString value;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.name() == QLatin1String("is"))
                    value = inlineText(xml);
                else
                    xml.skipCurrentElement();
            }
            if (type == QLatin1String("s"))
                cell.Text = strings.value(value.toInt());
            else if (type == QLatin1String("b"))
                cell.Text = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            else if (type.isEmpty() || type == QLatin1String("n"))
                cell.Text = value.isEmpty() ? QString() : QString::number(value.toDouble(), 'g', 15);
            else
                cell.Text = value;
            cells.insert(column, cell);
            lastColumn = std::max(lastColumn, column);
        }
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        throw EWorkbookUnreadable(QStringLiteral("A worksheet is not well-formed XML: ") + xml.errorString());
    sheet.ColumnCount = dimension > 0 ? dimension : lastColumn;
    for (int column = 1; column <= std::max(sheet.ColumnCount, lastColumn); ++column)
        sheet.Row1 << cells.value(column, styles.Cell(0));
    return sheet;
}

}  // namespace

QList<TSheetHeaders> ReadXlsxHeaders(const QString& file) {
    const TPackage package(file);
    const QString workbook = targetOfType(relationships(package, QString()), "officeDocument");
    if (workbook.isEmpty())
        throw EWorkbookUnreadable(QStringLiteral("The file is not an Excel workbook: ") + file);
    const QHash<QString, TRelationship> rels = relationships(package, workbook);
    const QString stylesPart = targetOfType(rels, "styles");
    const TStyles styles = readStyles(stylesPart.isEmpty() ? QByteArray() : package.Part(stylesPart));
    const QString stringsPart = targetOfType(rels, "sharedStrings");
    const QStringList strings = sharedStrings(stringsPart.isEmpty() ? QByteArray() : package.Part(stringsPart));

    QList<TSheetHeaders> sheets;
    eachElement(package.Part(workbook), [&](QXmlStreamReader& xml) {
        if (xml.name() != QLatin1String("sheet"))
            return true;
        const TRelationship sheetRel = rels.value(xml.attributes().value(
            QLatin1String("http://schemas.openxmlformats.org/officeDocument/2006/relationships"), QLatin1String("id")).toString());
        if (sheetRel.Type != QLatin1String("worksheet"))
            return true;
        const QByteArray part = package.Part(sheetRel.Target);
        if (part.isEmpty())
            throw EWorkbookUnreadable(QStringLiteral("A worksheet of the workbook is missing: ") + sheetRel.Target);
        TSheetHeaders sheet = readSheet(part, styles, strings);
        sheet.Name = attribute(xml, "name");
        sheets << sheet;
        return true;
    });
    if (sheets.isEmpty())
        throw EWorkbookUnreadable(QStringLiteral("The workbook has no worksheet: ") + file);
    return sheets;
}

QString BuiltInNumberFormat(int id) {
    static const QHash<int, QString> formats{
        {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"},
        {5, "$#,##0_);($#,##0)"}, {6, "$#,##0_);[Red]($#,##0)"}, {7, "$#,##0.00_);($#,##0.00)"},
        {8, "$#,##0.00_);[Red]($#,##0.00)"}, {9, "0%"}, {10, "0.00%"}, {11, "0.00E+00"}, {12, "# ?/?"},
        {13, "# ?\?/??"}, {14, "m/d/yyyy"}, {15, "d-mmm-yy"}, {16, "d-mmm"}, {17, "mmm-yy"},
        {18, "h:mm AM/PM"}, {19, "h:mm:ss AM/PM"}, {20, "h:mm"}, {21, "h:mm:ss"}, {22, "m/d/yyyy h:mm"},
        {37, "#,##0_);(#,##0)"}, {38, "#,##0_);[Red](#,##0)"}, {39, "#,##0.00_);(#,##0.00)"},
        {40, "#,##0.00_);[Red](#,##0.00)"}, {41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
        {42, "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"}, {43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
        {44, "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"}, {45, "mm:ss"}, {46, "[h]:mm:ss"},
        {47, "mm:ss.0"}, {48, "##0.0E+0"}, {49, "@"},
    };
    return formats.value(id, QStringLiteral("General"));
}

}  // namespace plat::office

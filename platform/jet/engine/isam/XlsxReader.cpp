/*
 * Reads an .xlsx package into one TSheet per worksheet. TPackage opens the zip and returns parts
 * by name, keeping a running total of unpacked bytes; TXmlPart streams each XML part through
 * libxml2's reader. ReadXlsxWorkbook finds the workbook part through the package's root
 * relationships. It then reads the shared strings and cell formats named by the workbook's
 * relationships, and then the workbook's date system, sheet list and defined names. Only after
 * that are the worksheet parts read, in sheet order, because cellOf needs all of that context. One
 * TCellBudget is shared by the shared strings and every sheet.
 */
#include "platform/jet/engine/isam/XlsxReader.h"

#include "platform/datetime/DateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <libxml/xmlreader.h>
#include <optional>
#include <zip.h>

namespace plat::jet {
namespace {

// 256 << 20 is 268,435,456 bytes: a part whose stated size is larger is refused before any of it
// is unpacked.
constexpr zip_uint64_t MaxPartSize = 256u << 20;

// The parts of the package.
class TPackage {
public:
    explicit TPackage(const QString& file) {
        int error = 0;
        // ZIP_CHECKCONS has libzip check the archive's consistency on open; any open failure
        // becomes EUnreadableSource with libzip's text for the error code.
        zip_ = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!zip_) {
            zip_error_t text;
            zip_error_init_with_code(&text, error);
            const QString why = QString::fromUtf8(zip_error_strerror(&text));
            zip_error_fini(&text);
            throw EUnreadableSource(QStringLiteral("it is not an Excel workbook (%1)").arg(why));
        }
    }
    // The package is opened read-only, so it is closed by discarding rather than by writing back.
    ~TPackage() { zip_discard(zip_); }
    TPackage(const TPackage&) = delete;
    TPackage& operator=(const TPackage&) = delete;

    // A part by its name (any case); nullopt when the package has none of that name.
    std::optional<QByteArray> Part(const QString& name) const {
        // A negative index means no entry of that name, in any letter case.
        const zip_int64_t index = zip_name_locate(zip_, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return std::nullopt;
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The size must be known because the buffer below is sized from it.
        if (zip_stat_index(zip_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            throw damaged(name);
        if (stat.size > MaxPartSize)
            throw EUnreadableSource(QStringLiteral("its part %1 is too large").arg(name));
        // Parts named again (sheets that all point at one part) count each time they are read.
        unpacked_ += static_cast<qint64>(stat.size);
        // The total is taken across all parts read so far, so many parts each under MaxPartSize
        // still add up toward the source limit.
        CheckSourceBytes(unpacked_, QStringLiteral("its content unpacked"));
        zip_file_t* part = zip_fopen_index(zip_, index, 0);
        if (!part)
            throw damaged(name);
        // Left uninitialized because it is either filled to its full size or thrown away.
        QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        char past = 0;
        // Reading past the end makes libzip check the part's checksum.
        const bool whole = zip_fread(part, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size) &&
                           zip_fread(part, &past, 1) == 0;
        zip_fclose(part);
        // A short read, extra bytes past the stated size, or a failed checksum all count as a
        // damaged part.
        if (!whole)
            throw damaged(name);
        return bytes;
    }

    // Same as Part, except that an absent part is an error instead of nullopt.
    QByteArray RequiredPart(const QString& name) const {
        std::optional<QByteArray> part = Part(name);
        if (!part)
            throw EUnreadableSource(QStringLiteral("its part %1 is missing").arg(name));
        return *part;
    }

private:
    static EUnreadableSource damaged(const QString& name) {
        return EUnreadableSource(QStringLiteral("its part %1 is damaged").arg(name));
    }

    zip_t* zip_ = nullptr;
    // Mutable because Part is const yet must add to the total.
    mutable qint64 unpacked_ = 0;  // the bytes of the parts read so far
};

// A null libxml2 string gives a null QString.
QString fromXml(const xmlChar* text) {
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// An XML part read element by element.
class TXmlPart {
public:
    // XML_PARSE_NONET stops the parser from fetching anything over the network. The no-error and
    // no-warning flags, together with the empty handler below, keep libxml2 from printing; parse
    // errors surface only as the negative result that Next turns into an exception.
    TXmlPart(const QByteArray& xml, QString name)
        : name_(std::move(name)),
          reader_(xmlReaderForMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {
        if (!reader_)
            throw malformed();
        xmlTextReaderSetStructuredErrorHandler(reader_, [](void*, xmlErrorPtr) {}, nullptr);
    }
    ~TXmlPart() { xmlFreeTextReader(reader_); }
    TXmlPart(const TXmlPart&) = delete;
    TXmlPart& operator=(const TXmlPart&) = delete;

    // Moves to the next node; false at the end of the part. A package's parts declare no
    // document type, so none may bring entities that expand without end.
    bool Next() {
        const int result = xmlTextReaderRead(reader_);
        if (result < 0 || xmlTextReaderNodeType(reader_) == XML_READER_TYPE_DOCUMENT_TYPE)
            throw malformed();
        // xmlTextReaderRead gives 1 for a node and 0 at the end of the part.
        return result == 1;
    }

    // At the start of an element of this local name (any namespace).
    bool At(const char* element) const { return isNode(XML_READER_TYPE_ELEMENT, element); }
    bool AtEnd(const char* element) const { return isNode(XML_READER_TYPE_END_ELEMENT, element); }
    bool IsEmpty() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }

    // The attribute of the current element with this local name ("id" finds "r:id").
    QString Attribute(const char* name) const {
        // The result is an empty QString when the element has no such attribute.
        QString value;
        for (int more = xmlTextReaderMoveToFirstAttribute(reader_); more == 1;
             more = xmlTextReaderMoveToNextAttribute(reader_)) {
            // Namespace declarations are skipped: "xmlns:r" has the local name "r", so without
            // this check Attribute("r") on a cell could return a namespace URI.
            if (xmlTextReaderIsNamespaceDecl(reader_) != 1 &&
                xmlStrEqual(xmlTextReaderConstLocalName(reader_), BAD_CAST name)) {
                value = fromXml(xmlTextReaderConstValue(reader_));
                break;
            }
        }
        // This moves the reader back from the attribute to the element, so that At, IsEmpty and
        // Expand still refer to the element afterwards.
        xmlTextReaderMoveToElement(reader_);
        return value;
    }

    // The current element with its content, valid until the next move.
    xmlNodePtr Expand() {
        xmlNodePtr node = xmlTextReaderExpand(reader_);
        if (!node)
            throw malformed();
        return node;
    }

private:
    bool isNode(int type, const char* name) const {
        return xmlTextReaderNodeType(reader_) == type &&
               xmlStrEqual(xmlTextReaderConstLocalName(reader_), BAD_CAST name);
    }
    EUnreadableSource malformed() const {
        return EUnreadableSource(QStringLiteral("its part %1 is not well-formed XML").arg(name_));
    }

    QString name_;
    xmlTextReaderPtr reader_;
};

bool isElement(xmlNodePtr node, const char* name) {
    // node->name is the local name without its prefix, so "x:t" matches "t".
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name);
}

QString contentOf(xmlNodePtr node) {
    // xmlNodeGetContent joins the text of every descendant; the caller owns the returned buffer
    // and must free it.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = fromXml(content);
    xmlFree(content);
    return text;
}

// Text with the package's escapes of characters XML cannot hold ("_x000D_") undone.
QString unescaped(QString text) {
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    // This is a fast path: text without "_x" cannot hold an escape.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString result;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        result += QStringView(text).mid(from, match.capturedStart() - from);
        // The four hex digits become one UTF-16 unit; for example, "_x000D_" gives U+000D.
        result += QChar(match.captured(1).toUShort(nullptr, 16));
        from = match.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

// The text of a rich string (<si> or <is>): its own <t> and those of its runs, without the
// phonetic guides.
QString richText(xmlNodePtr node) {
    QString text;
    // Only direct <t> children and <t> children of <r> runs are taken, so phonetic <rPh> elements
    // fall away.
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (isElement(child, "t"))
            text += contentOf(child);
        else if (isElement(child, "r"))
            for (xmlNodePtr run = child->children; run; run = run->next)
                if (isElement(run, "t"))
                    text += contentOf(run);
    }
    return unescaped(text);
}

struct TRelationship {
    QString Type;  // the last word of the type's URI: "worksheet", "sharedStrings", ...
    QString Part;  // the part it names
};

// The part a relationship of the part `from` names.
QString resolvePart(const QString& from, const QString& target) {
    // A target starting with '/' is relative to the package root; otherwise it is relative to the
    // folder of `from`. For example, "worksheets/sheet1.xml" from "xl/workbook.xml" gives
    // "xl/worksheets/sheet1.xml". From the root (an empty `from`), "xl/workbook.xml" becomes
    // "./xl/workbook.xml", which cleans to "xl/workbook.xml".
    const QString path = QUrl::fromPercentEncoding(target.toUtf8());
    return QDir::cleanPath(path.startsWith('/') ? path.mid(1) : QFileInfo(from).path() + '/' + path);
}

// The relationships of a part, by id.
QHash<QString, TRelationship> relationshipsOf(const TPackage& package, const QString& part) {
    const QFileInfo info(part);
    // For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and an empty part gives
    // "./_rels/.rels", which cleans to "_rels/.rels". A part without relationships gives an empty
    // hash.
    const QString name = QDir::cleanPath(info.path() + "/_rels/" + info.fileName() + ".rels");
    QHash<QString, TRelationship> relationships;
    const std::optional<QByteArray> xml = package.Part(name);
    if (!xml)
        return relationships;
    TXmlPart reader(*xml, name);
    while (reader.Next())
        if (reader.At("Relationship") && reader.Attribute("TargetMode").compare("External", Qt::CaseInsensitive) != 0)
            relationships.insert(reader.Attribute("Id"), {reader.Attribute("Type").section('/', -1),
                                                          resolvePart(part, reader.Attribute("Target"))});
    return relationships;
}

QString partOfType(const QHash<QString, TRelationship>& relationships, const QString& type) {
    // When several relationships share a type, the one returned follows QHash's iteration order;
    // an empty string is returned when there is none.
    for (const TRelationship& relationship : relationships)
        if (relationship.Type == type)
            return relationship.Part;
    return {};
}

// For each cell format (the "s" of a cell), what its numbers are.
QList<TNumberKind> numberKinds(const TPackage& package, const QString& part) {
    // The position of each entry in the list is the style index "s" that cells use.
    QList<TNumberKind> kinds;
    if (part.isEmpty())
        return kinds;
    const std::optional<QByteArray> xml = package.Part(part);
    if (!xml)
        return kinds;
    QHash<int, QString> codes;
    QList<int> formats;
    bool inCellFormats = false;
    TXmlPart reader(*xml, part);
    while (reader.Next()) {
        // Custom number formats are collected wherever they appear. Format entries are taken only
        // inside cellXfs, because cellStyleXfs also holds <xf> elements whose positions are not
        // cell style indices.
        if (reader.At("numFmt"))
            codes.insert(reader.Attribute("numFmtId").toInt(), reader.Attribute("formatCode"));
        else if (reader.At("cellXfs"))
            inCellFormats = !reader.IsEmpty();
        else if (reader.AtEnd("cellXfs"))
            inCellFormats = false;
        else if (inCellFormats && reader.At("xf"))
            formats << reader.Attribute("numFmtId").toInt();
    }
    for (const int id : formats)
        kinds << NumberKindOf(id, codes.contains(id) ? std::optional<QString>(codes.value(id)) : std::nullopt);
    return kinds;
}

// The shared strings, each counted as a cell is (a few bytes of XML make an empty one): the
// table the count given in front promises is refused before it is made.
QStringList sharedStrings(const TPackage& package, const QString& part, TCellBudget& budget) {
    QStringList strings;
    if (part.isEmpty())
        return strings;
    const std::optional<QByteArray> xml = package.Part(part);
    if (!xml)
        return strings;
    TXmlPart reader(*xml, part);
    while (reader.Next()) {
        if (reader.At("sst")) {
            bool given = false;
            // A missing or unparsable uniqueCount reserves nothing; strings are then only counted
            // one by one.
            const qint64 count = reader.Attribute("uniqueCount").trimmed().toLongLong(&given);
            if (given && count > 0)
                budget.Reserve(count);
        } else if (reader.At("si")) {
            budget.Take();
            // An empty <si/> still takes its place, so the indices of later strings stay aligned.
            strings << (reader.IsEmpty() ? QString() : richText(reader.Expand()));
        }
    }
    return strings;
}

// "AB12" as row and column from 0.
bool readReference(const QString& reference, int& row, int& column) {
    qsizetype i = 0;
    int c = 0;
    // Only ASCII letters count, read as base 26 without a zero digit; for example, "AB" is 1 × 26
    // + 2 = 28. The bound is checked on each letter so a long run of letters cannot overflow.
    for (; i < reference.size() && reference[i].isLetter() && reference[i].unicode() < 128; ++i) {
        c = c * 26 + (reference[i].toUpper().unicode() - 'A' + 1);
        if (c > SheetColumns)
            return false;
    }
    bool ok = false;
    const int r = reference.mid(i).toInt(&ok);
    // Failure cases are no letters at all, a row that is not a number, or a row outside 1 to
    // SheetRows. For example, "AB12" gives row 11 and column 27.
    if (i == 0 || !ok || r < 1 || r > SheetRows)
        return false;
    row = r - 1;
    column = c - 1;
    return true;
}

// A defined name for one block of one sheet ("Sheet1!$A$1:$C$3", "'My Sheet'!B2"); the
// workbook's own names ("_xlnm.Print_Area") and names of anything else are left out.
std::optional<TNamedRange> namedRange(const QString& name, const QString& formula) {
    // Matches a quoted sheet name (with doubled quotes inside) or an unquoted one without quote,
    // '!' or ':', followed by one reference of '$', letters, digits and ':'. A list such as
    // "Sheet1!A1,Sheet1!B2" does not match.
    static const QRegularExpression reference(QStringLiteral(R"(^\s*(?:'((?:[^']|'')+)'|([^'!:]+))!([$A-Za-z0-9:]+)\s*$)"));
    if (name.startsWith(QLatin1String("_xlnm."), Qt::CaseInsensitive))
        return std::nullopt;
    const QRegularExpressionMatch match = reference.match(formula);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<TBlock> block = ParseRange(match.capturedView(3));
    if (!block)
        return std::nullopt;
    // A quoted name such as 'It''s' gives the sheet It's.
    const QString sheet = match.hasCaptured(1) ? match.captured(1).replace(QLatin1String("''"), QLatin1String("'"))
                                               : match.captured(2);
    return TNamedRange{name, sheet, *block};
}

struct TWorkbookContext {
    QStringList Strings;
    QList<TNumberKind> NumberKinds;
    bool From1904 = false;
};

TCell cellOf(const QString& type, const QString& value, int style, const TWorkbookContext& book) {
    // "s" indexes the shared strings; an index that is unparsable or out of range gives an empty
    // cell.
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.toInt(&ok);
        return ok && index >= 0 && index < book.Strings.size() ? TCell(book.Strings[index]) : TCell();
    }
    if (type == QLatin1String("inlineStr"))
        return value;  // read as rich text
    // "str" is a formula's text result, held as plain <v> text, so its escapes are undone here.
    if (type == QLatin1String("str"))
        return unescaped(value);
    if (type == QLatin1String("b"))
        return value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("true");
    if (type == QLatin1String("e"))
        return {};  // an error value (#DIV/0!, #N/A) reads as Null
    if (type == QLatin1String("d")) {
        const QDateTime date = QDateTime::fromString(value.trimmed(), Qt::ISODate);
        // A date text that Qt cannot parse as ISO, or that FromQDateTime refuses, is kept as text.
        if (!date.isValid())
            return value;
        try {
            return FromQDateTime(date);
        } catch (const EConvertError&) {
            return value;
        }
    }
    bool ok = false;
    // This covers "n" or no type: text that is not a finite number reads as empty. A style outside
    // the list of formats is a plain number.
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return {};
    return NumberCell(number, style >= 0 && style < book.NumberKinds.size() ? book.NumberKinds[style] : TNumberKind::Number,
                      book.From1904);
}

TSheet readSheet(const QByteArray& xml, const QString& part, const TWorkbookContext& book, TCellBudget& budget) {
    TSheet sheet;
    TXmlPart reader(xml, part);
    int row = -1, column = -1;
    while (reader.Next()) {
        if (reader.At("row")) {
            bool ok = true;
            const QString number = reader.Attribute("r");
            // A row without "r" is taken as the row after the previous one: after row 5 (index 4),
            // the next is index 5.
            row = number.isEmpty() ? row + 1 : number.toInt(&ok) - 1;
            if (!ok || row < 0 || row >= SheetRows)
                throw EUnreadableSource(QStringLiteral("its part %1 has a row outside the sheet").arg(part));
            // A new row starts its cells without "r" again at column 0.
            column = -1;
            continue;
        }
        if (!reader.At("c"))
            continue;
        if (const QString reference = reader.Attribute("r"); reference.isEmpty()) {
            // A cell without "r" goes one column to the right of the previous cell, and into row 0
            // if no row has been seen yet.
            row = std::max(row, 0);
            if (++column >= SheetColumns)
                throw EUnreadableSource(QStringLiteral("its part %1 has a cell outside the sheet").arg(part));
        } else if (!readReference(reference, row, column)) {
            throw EUnreadableSource(QStringLiteral("its part %1 has a bad cell reference").arg(part));
        }
        const QString type = reader.Attribute("t");
        bool styled = false;
        // A missing or unparsable "s" means style 0.
        const int style = reader.Attribute("s").toInt(&styled);
        QString value;
        if (!reader.IsEmpty())
            for (xmlNodePtr child = reader.Expand()->children; child; child = child->next) {
                if (isElement(child, "v"))
                    value = contentOf(child);
                else if (isElement(child, "is"))
                    value = richText(child);
            }
        // Every <c> element takes from the budget, including empty ones.
        budget.Take();
        sheet.Add(row, column, cellOf(type, value, styled ? style : 0, book));
    }
    return sheet;
}

}  // namespace

QList<TSheet> ReadXlsxWorkbook(const QString& file, bool header) {
    const TPackage package(file);
    // The root relationships name the workbook part; without one, the usual path is tried.
    QString workbook = partOfType(relationshipsOf(package, QString()), QStringLiteral("officeDocument"));
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const std::optional<QByteArray> workbookXml = package.Part(workbook);
    if (!workbookXml)
        throw EUnreadableSource(QStringLiteral("it is a zip file but not an Excel workbook"));

    const QHash<QString, TRelationship> relationships = relationshipsOf(package, workbook);
    TCellBudget budget;
    TWorkbookContext book;
    book.Strings = sharedStrings(package, partOfType(relationships, QStringLiteral("sharedStrings")), budget);
    book.NumberKinds = numberKinds(package, partOfType(relationships, QStringLiteral("styles")));

    QList<std::pair<QString, QString>> sheets;  // name, relationship id
    QList<TNamedRange> ranges;
    TXmlPart reader(*workbookXml, workbook);
    while (reader.Next()) {
        if (reader.At("workbookPr")) {
            const QString value = reader.Attribute("date1904").trimmed();
            // Only "1" or "true" (in any case) selects the 1904 date system.
            book.From1904 = value == QLatin1String("1") || value.compare("true", Qt::CaseInsensitive) == 0;
        } else if (reader.At("sheet")) {
            // "id" finds the "r:id" attribute that points into the workbook's relationships.
            sheets.append({reader.Attribute("name"), reader.Attribute("id")});
        } else if (reader.At("definedName") && !reader.IsEmpty()) {
            const QString name = reader.Attribute("name");
            if (std::optional<TNamedRange> range = namedRange(name, contentOf(reader.Expand())))
                ranges << *range;
        }
    }

    QList<TSheet> tables;
    for (const auto& [name, id] : sheets) {
        // An unknown id gives an empty type. This skip is how chart and macro sheets, whose types
        // are not "worksheet", are left out.
        const TRelationship relationship = relationships.value(id);
        if (relationship.Type != QLatin1String("worksheet"))
            continue;
        // A worksheet relationship whose part is absent makes the whole workbook unreadable.
        TSheet sheet = readSheet(package.RequiredPart(relationship.Part), relationship.Part, book, budget);
        sheet.Name = SourceName(name) + '$';
        sheet.Header = header;
        tables << std::move(sheet);
    }
    // Named ranges are added only once every sheet is in the list.
    AddNamedRanges(tables, ranges);
    return tables;
}

}  // namespace plat::jet

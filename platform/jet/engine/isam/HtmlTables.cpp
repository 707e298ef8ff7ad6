#include "platform/jet/engine/isam/HtmlTables.h"

#include "platform/datetime/DateText.h"
#include "platform/jet/engine/isam/ExcelSheet.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <libxml/HTMLparser.h>

namespace plat::jet {
namespace {

constexpr qint64 MaxDocumentSize = 256 << 20;
// HTML's own limits of spans.
constexpr int MaxColumnSpan = 1000;
constexpr int MaxRowSpan = 65534;

void ignoreError(void*, const char*, ...) {}

bool isElement(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST name) == 0;
}

// Visits the nodes under root in document order; visit tells whether to look inside each.
template <class Visit>
void walk(xmlNodePtr root, Visit&& visit) {
    for (xmlNodePtr node = root->children; node;) {
        if (visit(node) && node->children) {
            node = node->children;
            continue;
        }
        while (node != root && !node->next)
            node = node->parent;
        node = node == root ? nullptr : node->next;
    }
}

// The text an element shows, blanks collapsed, without the text of nested tables.
QString textOf(xmlNodePtr element) {
    QString text;
    walk(element, [&](xmlNodePtr node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            text += QString::fromUtf8(reinterpret_cast<const char*>(node->content));
        else if (isElement(node, "br"))
            text += ' ';
        return node->type == XML_ELEMENT_NODE && !isElement(node, "table") && !isElement(node, "script") &&
               !isElement(node, "style");
    });
    return text.simplified();
}

// A colspan or rowspan: 1 when missing or bad, `zero` for 0, at most limit.
int spanOf(xmlNodePtr cell, const char* attribute, int zero, int limit) {
    xmlChar* value = xmlGetProp(cell, BAD_CAST attribute);
    bool ok = false;
    const int span = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)).trimmed().toInt(&ok) : 0;
    xmlFree(value);
    if (!ok || span < 0)
        return 1;
    return span == 0 ? zero : std::min(span, limit);
}

// A cell's text as the value it reads as: a number, TRUE or FALSE, a date in the user's
// format, else text.
TCell valueOf(const QString& text, const TFormatSettings& settings) {
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(?:\d{1,3}(?:,\d{3})+(?:\.\d*)?|\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$)"));
    if (text.isEmpty())
        return {};
    if (number.match(text).hasMatch()) {
        bool ok = false;
        const double value = QString(text).remove(',').toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
    }
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return false;
    if (TDateTime date; TryStrToDateTime(text, date, settings))
        return date;
    return text;
}

TSheet readTable(xmlNodePtr table, int number, bool header, const TFormatSettings& settings) {
    QString caption;
    QList<xmlNodePtr> rows;
    walk(table, [&](xmlNodePtr node) {
        if (isElement(node, "table"))
            return false;
        if (isElement(node, "caption")) {
            if (caption.isEmpty())
                caption = textOf(node);
            return false;
        }
        if (isElement(node, "tr")) {
            rows << node;
            return false;
        }
        return node->type == XML_ELEMENT_NODE;
    });

    TSheet sheet;
    sheet.Name = SourceName(caption);
    if (sheet.Name.isEmpty())
        sheet.Name = QStringLiteral("Table%1").arg(number);
    sheet.Header = header;
    QList<int> covered;    // for each column: the rows below that a span above still covers
    QList<TCell> spanned;  // for each column: that span's value
    for (int r = 0; r < rows.size(); ++r) {
        QList<bool> taken(covered.size());
        for (int c = 0; c < covered.size(); ++c)
            if (covered[c] > 0) {
                sheet.Add(r, c, spanned[c]);
                --covered[c];
                taken[c] = true;
            }
        int column = 0, cells = 0;
        bool allHeads = true;
        for (xmlNodePtr cell = rows[r]->children; cell; cell = cell->next) {
            const bool head = isElement(cell, "th");
            if (!head && !isElement(cell, "td"))
                continue;
            ++cells;
            allHeads = allHeads && head;
            while (column < taken.size() && taken[column])
                ++column;
            const TCell value = valueOf(textOf(cell), settings);
            const int across = spanOf(cell, "colspan", 1, MaxColumnSpan);
            const int down = spanOf(cell, "rowspan", MaxRowSpan, MaxRowSpan);
            for (int k = 0; k < across && column < MaxSheetColumns; ++k, ++column) {
                sheet.Add(r, column, value);
                if (down < 2)
                    continue;
                if (covered.size() <= column) {
                    covered.resize(column + 1);
                    spanned.resize(column + 1);
                }
                covered[column] = down - 1;
                spanned[column] = value;
            }
        }
        if (r == 0 && cells > 0 && allHeads)
            sheet.Header = true;
    }
    return sheet;
}

QList<TSheet> readDocument(const QString& file, bool header) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EUnreadableSource(QStringLiteral("it cannot be read"));
    if (f.size() > MaxDocumentSize)
        throw EUnreadableSource(QStringLiteral("it is too large"));
    const QByteArray bytes = f.readAll();
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf16 && bytes.left(4096).contains('\0'))
        throw EUnreadableSource(QStringLiteral("it is not an HTML document"));
    // The parser reports some faults (bytes of no character) to libxml2's global handler.
    const xmlGenericErrorFunc handler = xmlGenericError;
    void* const handlerContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, ignoreError);
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr,
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
        xmlFreeDoc);
    xmlSetGenericErrorFunc(handlerContext, handler);
    if (!doc)
        throw EUnreadableSource(QStringLiteral("it is not an HTML document"));
    QList<xmlNodePtr> tables;
    walk(reinterpret_cast<xmlNodePtr>(doc.get()), [&](xmlNodePtr node) {
        if (isElement(node, "table"))
            tables << node;
        return true;
    });
    if (tables.isEmpty())
        throw EUnreadableSource(QStringLiteral("it holds no table"));
    const TFormatSettings settings = SystemFormatSettings();
    QList<TSheet> sheets;
    for (int i = 0; i < tables.size(); ++i)
        sheets << readTable(tables[i], i + 1, header, settings);
    return sheets;
}

}  // namespace

std::unique_ptr<TExternalSource> OpenHtmlTables(TEngineContext& context, const TConnect& connect,
                                                const QString& file) {
    const bool header = connect.Value("HDR").trimmed().compare("YES", Qt::CaseInsensitive) == 0;
    return OpenSheets(context, file, [file, header] { return readDocument(file, header); });
}

}  // namespace plat::jet

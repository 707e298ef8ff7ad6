#include "platform/jet/engine/isam/HtmlTables.h"

#include "platform/datetime/DateText.h"
#include "platform/jet/engine/isam/CurrencyText.h"
#include "platform/jet/engine/isam/ExcelSheet.h"
#include "platform/jet/engine/isam/TextFolder.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <optional>
#include <libxml/HTMLparser.h>

namespace plat::jet {
namespace {

// The depth of elements libxml2's parser keeps (tables nest three elements a level: table, tr, td).
constexpr int MaxNesting = 256;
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

// Whether the character is white space that HTML writes between elements to lay its source out.
bool isLayoutSpace(QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A line of a cell without the white space at either end that holds a line break: the
// indentation of the file's source, not of the cell. Blanks the cell holds are kept.
QString withoutLayout(QString line) {
    const auto hasBreak = [](QStringView blanks) { return blanks.contains('\n') || blanks.contains('\r'); };
    qsizetype start = 0, end = line.size();
    while (start < end && isLayoutSpace(line[start]))
        ++start;
    if (!hasBreak(QStringView(line).first(start)))
        start = 0;
    qsizetype last = end;
    while (last > start && isLayoutSpace(line[last - 1]))
        --last;
    if (hasBreak(QStringView(line).sliced(last, end - last)))
        end = last;
    return line.mid(start, end - start);
}

// The text an element holds, as it stands (blanks and line breaks inside it kept), its line
// breaks (<br>) as CR LF, without the text of nested tables; white space that only lays out
// the file's source is left out, and a cell of white space alone is empty.
QString textOf(xmlNodePtr element) {
    QStringList lines(1);
    walk(element, [&](xmlNodePtr node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            lines.last() += QString::fromUtf8(reinterpret_cast<const char*>(node->content));
        else if (isElement(node, "br"))
            lines << QString();
        return node->type == XML_ELEMENT_NODE && !isElement(node, "table") && !isElement(node, "script") &&
               !isElement(node, "style");
    });
    for (QString& line : lines)
        line = withoutLayout(line);
    // A break that ends the cell (as an empty cell of a spreadsheet's export holds) shows nothing.
    while (lines.size() > 1 && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString text = lines.join(QLatin1String("\r\n"));
    return text.trimmed().isEmpty() ? QString() : text;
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

// A cell's text as the value it reads as: a number, a currency amount with the user's symbol,
// TRUE or FALSE, a date in the user's format (with fractions of a second or not), none for a
// spreadsheet's error value, else text.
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
    TCurrencyFormat currency;
    currency.Symbol = settings.CurrencyString;
    bool marked = false;
    if (const std::optional<double> amount = currency.Parse(text, &marked); amount && marked)
        return TCurrency{*amount};
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return false;
    if (TDateTime date; TryReadSourceDate(text, date, settings))
        return date;
    // A spreadsheet's error values hold no value.
    static const QStringList errors = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    if (errors.contains(text))
        return {};
    return text;
}

// Whether the first row of a table that has no <th> row names its columns, as a spreadsheet's
// export writes them: a row of texts only, above a column whose values are all of another kind
// (numbers, dates or truth values).
bool namesItsColumns(const TSheet& sheet) {
    if (sheet.Cells.isEmpty())
        return false;
    const int first = sheet.Cells.first().Row;
    QSet<int> named;
    QHash<int, int> below;  // for each column: 1 when text is below its name, 2 when other values are
    for (const TPlacedCell& cell : sheet.Cells) {
        const bool text = std::holds_alternative<QString>(cell.Value);
        if (cell.Row == first) {
            if (!text)
                return false;
            named.insert(cell.Column);
        } else {
            below[cell.Column] |= text ? 1 : 2;
        }
    }
    for (auto it = below.cbegin(); it != below.cend(); ++it)
        if (it.value() == 2 && named.contains(it.key()))
            return true;
    return false;
}

// header: HDR=YES or HDR=NO of the connect text; without it a first row of <th> cells, or one
// that namesItsColumns, names the fields.
TSheet readTable(xmlNodePtr table, int number, std::optional<bool> header, const TFormatSettings& settings,
                 TCellBudget& budget) {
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
    bool headRow = false;
    QList<int> covered;    // for each column: the rows below that a span above still covers
    QList<std::pair<TCell, QString>> spanned;  // for each column: that span's value and text
    for (int r = 0; r < rows.size(); ++r) {
        QList<bool> taken(covered.size());
        for (int c = 0; c < covered.size(); ++c)
            if (covered[c] > 0) {
                budget.Take();
                sheet.Add(r, c, spanned[c].first, spanned[c].second);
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
            const QString text = textOf(cell);
            // Blanks around a number or a date are no part of it; a text keeps them.
            TCell value = valueOf(text.trimmed(), settings);
            if (std::holds_alternative<QString>(value))
                value = text;
            const int across = spanOf(cell, "colspan", 1, MaxColumnSpan);
            const int down = spanOf(cell, "rowspan", MaxRowSpan, MaxRowSpan);
            for (int k = 0; k < across && column < MaxSheetColumns; ++k, ++column) {
                budget.Take();
                sheet.Add(r, column, value, text);
                if (down < 2)
                    continue;
                if (covered.size() <= column) {
                    covered.resize(column + 1);
                    spanned.resize(column + 1);
                }
                covered[column] = down - 1;
                spanned[column] = {value, text};
            }
        }
        if (r == 0 && cells > 0 && allHeads)
            headRow = true;
    }
    sheet.Header = header.value_or(headRow || namesItsColumns(sheet));
    return sheet;
}

QList<TSheet> readDocument(const QString& file, std::optional<bool> header) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EUnreadableSource(QStringLiteral("it cannot be read"));
    CheckSourceBytes(f.size(), QStringLiteral("it"));
    const QByteArray bytes = f.readAll();
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf16 && bytes.left(4096).contains('\0'))
        throw EUnreadableSource(QStringLiteral("it is not an HTML document"));
    // The parser reports some faults (bytes of no character) to libxml2's global handler.
    const xmlGenericErrorFunc handler = xmlGenericError;
    void* const handlerContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, ignoreError);
    xmlResetLastError();
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr,
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
        xmlFreeDoc);
    xmlSetGenericErrorFunc(handlerContext, handler);
    if (!doc)
        throw EUnreadableSource(QStringLiteral("it is not an HTML document"));
    // The parser leaves out what lies deeper than its limit of nesting; nothing may vanish unsaid.
    if (const xmlError* error = xmlGetLastError();
        error && error->code == XML_ERR_INTERNAL_ERROR && error->message && strstr(error->message, "depth"))
        throw EUnreadableSource(
            QStringLiteral("its elements are nested deeper than %1 levels, the most the engine reads").arg(MaxNesting));
    QList<xmlNodePtr> tables;
    walk(reinterpret_cast<xmlNodePtr>(doc.get()), [&](xmlNodePtr node) {
        if (isElement(node, "table"))
            tables << node;
        return true;
    });
    if (tables.isEmpty())
        throw EUnreadableSource(QStringLiteral("it holds no table"));
    const TFormatSettings settings = SourceFormatSettings();
    QList<TSheet> sheets;
    TCellBudget budget;
    for (int i = 0; i < tables.size(); ++i)
        sheets << readTable(tables[i], i + 1, header, settings, budget);
    return sheets;
}

}  // namespace

std::unique_ptr<TExternalSource> OpenHtmlTables(TEngineContext& context, const TConnect& connect,
                                                const QString& file) {
    const QString hdr = connect.Value("HDR").trimmed();
    std::optional<bool> header;
    if (hdr.compare("YES", Qt::CaseInsensitive) == 0 || hdr.compare("NO", Qt::CaseInsensitive) == 0)
        header = hdr.compare("YES", Qt::CaseInsensitive) == 0;
    return OpenSheets(context, file, [file, header] { return readDocument(file, header); });
}

}  // namespace plat::jet

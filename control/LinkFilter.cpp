#include "control/LinkFilter.h"

#include "control/HelperU.h"
#include "platform/datetime/DateTime.h"
#include "platform/db/Criteria.h"

#include <QRegularExpression>

using namespace plat;

namespace {

// The value that matches no row of a number field.
const QString kNoNumber = QStringLiteral("-9999");

QString numberLiteral(const QString& value) {
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$)"));
    const QString text = value.trimmed();
    if (!number.match(text).hasMatch())
        return kNoNumber;
    bool whole = false;
    const qlonglong integer = text.toLongLong(&whole);
    return whole ? db::JetLiteral(db::ftLargeint, Variant(static_cast<int64_t>(integer)))
                 : db::JetLiteral(db::ftFloat, Variant(text.toDouble()));
}

// "#yyyy-mm-dd#", with the time when there is one.
QString dateLiteral(const QString& value, const TFormatSettings& settings) {
    TDateTime date;
    if (!TryStrToDateTime(value, date, settings))
        date = EncodeDate(1900, 1, 1);
    const bool timed = TimeOf(date).Value != 0;
    return '#' + FormatDateTime(timed ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"), date, settings) +
           '#';
}

// "{guid {...}}" when the value is a GUID, with or without its braces.
QString guidLiteral(const QString& value) {
    const QString braced = value.startsWith('{') ? value : '{' + value + '}';
    return TryParseGuid(braced, nullptr) ? db::JetLiteral(db::ftGuid, Variant(braced)) : QString();
}

QString term(const TLinkTerm& pair, bool first, const TFormatSettings& settings) {
    const QString field = db::JetName(pair.Field);
    QString value = pair.Value;
    if (pair.RecordId)
        ACTIDToAccessID(pair.Value, value);
    value.replace('"', '\'');
    switch (pair.Kind) {
    case TLinkKind::Number: return field + QStringLiteral(" = ") + numberLiteral(value);
    case TLinkKind::Date: return field + QStringLiteral(" = ") + dateLiteral(value, settings);
    case TLinkKind::Text: break;
    }
    if (value.isEmpty())
        return field + QStringLiteral(" Is Null OR ") + field + QStringLiteral(" = ''");
    if (first && pair.Field.contains(QLatin1String("uniqueid"), Qt::CaseInsensitive)) {
        const QString guid = guidLiteral(value);
        if (!guid.isEmpty())
            return field + QStringLiteral(" = ") + guid;
    }
    return field + QStringLiteral(" = ") + db::JetLiteral(db::ftString, Variant(value));
}

}  // namespace

QString BuildLinkFilter(const QList<TLinkTerm>& terms, const TFormatSettings& settings) {
    QString filter;
    for (const TLinkTerm& pair : terms) {
        const bool first = filter.isEmpty();
        if (!first)
            filter += pair.JoinOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        filter += '(' + term(pair, first, settings) + ')';
    }
    return filter;
}

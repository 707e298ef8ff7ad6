#include "platform/db/Criteria.h"

#include "platform/datetime/DateTime.h"

#include <algorithm>
#include <cmath>

namespace db {

using plat::Variant;

namespace {

// Criteria are written into one string: a search by key builds them for every record it finds.
void appendQuoted(QString& out, QStringView text) {
    out += QLatin1Char('\'');
    for (qsizetype from = 0;;) {
        const qsizetype quote = text.indexOf(QLatin1Char('\''), from);
        if (quote < 0) {
            out += text.mid(from);
            break;
        }
        out += text.mid(from, quote + 1 - from);
        out += QLatin1Char('\'');
        from = quote + 1;
    }
    out += QLatin1Char('\'');
}

QString quoted(const QString& text) {
    QString s;
    s.reserve(text.size() + 2);
    appendQuoted(s, text);
    return s;
}

void appendName(QString& out, const QString& field) {
    bool blank = true, bracket = false;
    for (const QChar c : field) {
        bracket = bracket || c == QLatin1Char('[') || c == QLatin1Char(']');
        blank = blank && c.isSpace();
    }
    if (blank || bracket)
        throw EDatabaseError(QStringLiteral("Invalid field name '%1'").arg(field));
    out += QLatin1Char('[');
    out += field;
    out += QLatin1Char(']');
}

QString dateLiteral(plat::TDateTime value) {
    int year, month, day, hour, minute, second, msec;
    plat::DecodeDate(value, year, month, day);
    plat::DecodeTime(value, hour, minute, second, msec);
    return QStringLiteral("#%1/%2/%3 %4:%5:%6#")
        .arg(month)
        .arg(day)
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(hour)
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

QString currencyLiteral(plat::Currency value) {
    const bool negative = value.Scaled < 0;
    const uint64_t scaled = negative ? 0 - static_cast<uint64_t>(value.Scaled) : static_cast<uint64_t>(value.Scaled);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(scaled / 10000)
        .arg(scaled % 10000, 4, 10, QLatin1Char('0'));
}

// A Like pattern matching the text at the start: the pattern characters * ? # [ of the text
// are enclosed in brackets so that they stand for themselves.
QString startsWithPattern(const QString& text) {
    QString pattern;
    for (const QChar c : text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern + QLatin1Char('*');
}

void appendComparison(QString& out, const TKeyTerm& term, const char* op) {
    appendName(out, term.Field);
    out += QLatin1Char(' ');
    out += QLatin1String(op);
    out += QLatin1Char(' ');
    if (IsTextType(term.Type) && !plat::VarIsNull(term.Value) && !plat::VarIsEmpty(term.Value))
        appendQuoted(out, term.Value.ToString());
    else
        out += JetLiteral(term.Type, term.Value);
}

QString comparison(const TKeyTerm& term, const char* op) {
    QString out;
    appendComparison(out, term, op);
    return out;
}

}  // namespace

QString JetName(const QString& field) {
    QString name;
    name.reserve(field.size() + 2);
    appendName(name, field);
    return name;
}

QString JetLiteral(TFieldType type, const Variant& value) {
    if (plat::VarIsNull(value) || plat::VarIsEmpty(value))
        throw EDatabaseError(QStringLiteral("A Null value has no literal"));
    if (IsTextType(type))
        return quoted(value.ToString());
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return QString::number(value.ToInt64());
    case ftFloat:
    case ftBCD:
    case ftFMTBcd: {
        const double d = value.ToDouble();
        if (!std::isfinite(d))
            throw EDatabaseError(QStringLiteral("Not a finite number"));
        return QString::number(d, 'g', 17);
    }
    case ftCurrency: return currencyLiteral(value.ToCurrency());
    case ftBoolean: return value.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return dateLiteral(value.ToDateTime());
    case ftGuid: {
        plat::GUID guid;
        if (!plat::TryParseGuid(value.ToString(), &guid))
            throw EDatabaseError(QStringLiteral("'%1' is not a GUID").arg(value.ToString()));
        return QStringLiteral("{guid %1}").arg(plat::GUIDToString(guid));
    }
    default: throw EDatabaseError(QStringLiteral("Values of this field type cannot be compared"));
    }
}

QString EqualCriteria(const QList<TKeyTerm>& terms, bool partialText) {
    QString criteria;
    criteria.reserve(64 * terms.size());
    for (const TKeyTerm& term : terms) {
        if (!criteria.isEmpty())
            criteria += QLatin1String(" AND ");
        if (plat::VarIsNull(term.Value) || plat::VarIsEmpty(term.Value)) {
            appendName(criteria, term.Field);
            criteria += QLatin1String(" Is Null");
        } else if (partialText && IsTextType(term.Type)) {
            appendName(criteria, term.Field);
            criteria += QLatin1String(" Like ");
            appendQuoted(criteria, startsWithPattern(term.Value.ToString()));
        } else {
            appendComparison(criteria, term, "=");
        }
    }
    return criteria;
}

QString AtOrAfterCriteria(const QList<TKeyTerm>& terms) {
    int usable = 0;
    while (usable < terms.size() && !plat::VarIsNull(terms[usable].Value) && !plat::VarIsEmpty(terms[usable].Value))
        ++usable;
    // (k1 > v1) OR (k1 = v1 AND k2 > v2) OR ... OR (k1 = v1 AND ... AND kn >= vn)
    QStringList alternatives;
    for (int i = 0; i < usable; ++i) {
        QStringList parts;
        for (int j = 0; j < i; ++j)
            parts << comparison(terms[j], "=");
        parts << comparison(terms[i], i == usable - 1 ? ">=" : ">");
        alternatives << QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    return alternatives.join(QStringLiteral(" OR "));
}

}  // namespace db

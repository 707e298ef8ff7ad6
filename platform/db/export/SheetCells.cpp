/*
 * Turns a table's header and rows into typed cells for a workbook writer, and checks them against
 * one sheet format's row, column and cell-text limits. Begin stores the columns and sets the row
 * count to 0, the header's row. Each Row call checks the value count and the row limit, then
 * converts every value through cellOf into the reused cells_ list. The row stays counted only when
 * every value converted. cellOf picks the cell kind from its column's export kind, keeps
 * unconvertible values as text, and reports values the sheet cannot hold through cannotHold, which
 * raises EExportLimit naming the row and field.
 */
#include "platform/db/export/SheetCells.h"

#include "platform/datetime/DateTime.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <optional>

namespace plat::db {
namespace {

// Above this a double no longer holds every integer.
constexpr double MaxExactInteger = 9007199254740992.0;

// Uses English group separators in every locale, so 65536 reads "65,536" in messages.
QString counted(qint64 n) { return QLocale(QLocale::English).toString(n); }

// Covers every signed and unsigned Qt integer type. cellOf uses it to choose which values need the
// exactness check and which may become truth values.
bool isIntegerType(int type) {
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
           type == QMetaType::ULongLong || type == QMetaType::Short || type == QMetaType::UShort ||
           type == QMetaType::Long || type == QMetaType::ULong;
}

// The value as the system's date; nullopt for a value that is no date.
std::optional<TDateTime> dateOf(const QVariant& value) {
    // A conversion that raises EConvertError yields nullopt, so cellOf keeps the value as text
    // instead of failing.
    try {
        switch (value.typeId()) {
            case QMetaType::QDateTime:
                return FromQDateTime(value.toDateTime());
            case QMetaType::QDate: {
                const QDate date = value.toDate();
                return date.isValid() ? std::optional(EncodeDate(date.year(), date.month(), date.day())) : std::nullopt;
            }
            case QMetaType::QTime: {
                const QTime time = value.toTime();
                return time.isValid() ? std::optional(EncodeTime(time.hour(), time.minute(), time.second(), time.msec()))
                                      : std::nullopt;
            }
            // Only trimmed ISO text, with or without milliseconds, counts as a date; text in any
            // other layout stays text.
            case QMetaType::QString: {
                const QDateTime parsed = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
                return parsed.isValid() ? std::optional(FromQDateTime(parsed)) : std::nullopt;
            }
            // Any other value that converts to a finite double is taken as a day count in the
            // system's own numbering, so 1.5 is noon of day 1.
            default: {
                bool ok = false;
                const double days = value.toDouble(&ok);
                return ok && std::isfinite(days) ? std::optional(TDateTime(days)) : std::nullopt;
            }
        }
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

}  // namespace

void CheckSheetName(const QString& name) {
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    const bool bad = name.isEmpty() || name.size() > 31 || name.startsWith('\'') || name.endsWith('\'') ||
                     std::any_of(name.cbegin(), name.cend(), [](QChar c) { return forbidden.contains(c); });
    if (bad)
        throw Exception(QStringLiteral("\"%1\" cannot name a worksheet: a sheet name has 1 to 31 characters, none of "
                                       ": \\ / ? * [ ], and does not begin or end with an apostrophe.")
                            .arg(name));
}

QList<TSheetCell> TSheetRows::Begin(const QList<TExportColumn>& columns) {
    // Checked before columns_ is replaced, so a rejected Begin leaves the earlier columns in
    // place.
    if (columns.size() > format_.MaxColumns)
        throw EExportLimit(QStringLiteral("The table has %1 fields; %2 sheets hold at most %3 columns.")
                               .arg(counted(columns.size()), format_.Name, counted(format_.MaxColumns)));
    columns_ = columns;
    sheetRow_ = 0;
    QList<TSheetCell> header;
    for (const TExportColumn& column : columns)
        header << TSheetCell{TSheetCell::TKind::Text, column.Name.left(MaxCellCharacters)};
    return header;
}

const QList<TSheetCell>& TSheetRows::Row(const QVariantList& values) {
    if (values.size() != columns_.size())
        throw Exception(QStringLiteral("A row of %1 values was given for %2 fields.").arg(values.size()).arg(columns_.size()));
    // With MaxRows 65536, rows 0 to 65535 fit; after row 65535, 65536 >= 65536 refuses the next
    // one.
    if (sheetRow_ + 1 >= format_.MaxRows)
        throw EExportLimit(QStringLiteral("Row %1 cannot be exported: %2 sheets hold at most %3 rows, the header "
                                          "row included.")
                               .arg(counted(sheetRow_ + 1), format_.Name, counted(format_.MaxRows)));
    // The row counts only once all of its values fit.
    ++sheetRow_;
    // The count goes up first because cannotHold reports sheetRow_, so a failing value names its
    // own row. Undoing it on any exception keeps SheetRow on the last row returned.
    try {
        // The list is reused, so the returned reference holds only until the next Row call.
        cells_.resize(values.size());
        for (int c = 0; c < values.size(); ++c)
            cells_[c] = cellOf(values[c], c);
    } catch (...) {
        --sheetRow_;
        throw;
    }
    return cells_;
}

TSheetCell TSheetRows::cellOf(const QVariant& value, int column) const {
    // Null and invalid values become empty cells.
    if (!value.isValid() || value.isNull())
        return {};
    const auto asText = [&] {
        TSheetCell cell{TSheetCell::TKind::Text, value.toString()};
        if (cell.Text.size() > MaxCellCharacters)
            cannotHold(column, QStringLiteral("the text has %1 characters; %2 cells hold at most %3")
                                   .arg(counted(cell.Text.size()), format_.Name, counted(MaxCellCharacters)));
        return cell;
    };
    switch (columns_[column].Kind) {
        case TExportKind::Text:
        case TExportKind::Memo:
            return asText();
        case TExportKind::Integer:
        case TExportKind::Double:
        case TExportKind::Currency: {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok)
                return asText();
            if (!std::isfinite(number))
                cannotHold(column, QStringLiteral("%1 is not a number a cell holds").arg(value.toString()));
            // Only integer types are checked. 2^53 itself passes, 2^53 + 1 stops the export. A
            // ULongLong is compared unsigned so that values above the signed range are not read as
            // negative.
            const auto exact = static_cast<qint64>(MaxExactInteger);
            const bool unexact = value.typeId() == QMetaType::ULongLong
                                     ? value.toULongLong() > quint64(exact)
                                     : isIntegerType(value.typeId()) &&
                                           (value.toLongLong() > exact || value.toLongLong() < -exact);
            if (unexact)
                cannotHold(column, QStringLiteral("%1 has more digits than a cell keeps exactly").arg(value.toString()));
            return {TSheetCell::TKind::Number, {}, number};
        }
        case TExportKind::Boolean:
            // Any nonzero number is true. Text such as "true" stays text.
            if (value.typeId() == QMetaType::Bool || isIntegerType(value.typeId()) || value.typeId() == QMetaType::Double)
                return {TSheetCell::TKind::Boolean, {}, value.toBool() ? 1.0 : 0.0};
            return asText();
        case TExportKind::Date:
        case TExportKind::DateTime: {
            const std::optional<TDateTime> date = dateOf(value);
            if (!date)
                return asText();
            // Excel counts a 29 February 1900 that never was, so its numbers before March 1900 are
            // one less than the system's; a time of day alone keeps its fraction of day 0.
            const double days = date->Value;
            double serial = days;
            // A system day 10 becomes serial 9, day 61 stays 61. Days 0 to below 1 are a time
            // alone and keep their value, e.g. 0.25.
            if (days >= 2 && days < 61)
                serial = days - 1;
            else if (days < 0 || (days >= 1 && days < 2))
                cannotHold(column, QStringLiteral("%1 is before 1900, which %2 sheets have no date for")
                                       .arg(value.toString(), format_.Name));
            // A Date column value with a fraction, such as 45.5, becomes a DateTime cell so its
            // time is shown.
            const bool timed = columns_[column].Kind == TExportKind::DateTime || days != std::floor(days);
            return {timed ? TSheetCell::TKind::DateTime : TSheetCell::TKind::Date, {}, serial};
        }
        case TExportKind::Blob:
            return {};
    }
    // Reached only for a Kind value outside the cases above.
    return {};
}

void TSheetRows::cannotHold(int column, const QString& why) const {
    // sheetRow_ is already the row being converted, because Row advanced it before converting.
    throw EExportLimit(QStringLiteral("Row %1, field \"%2\" cannot be exported: %3.")
                           .arg(counted(sheetRow_), columns_[column].Name, why));
}

}  // namespace plat::db

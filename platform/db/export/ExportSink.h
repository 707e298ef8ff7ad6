#pragma once
// One file (or table) an export writes. Rows arrive in order after Begin; Finish completes the
// file. A sink that is destroyed unfinished leaves whatever it wrote for its owner to remove:
// the owner writes under a temporary name and renames only after Finish.
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/com/Variant.h"
#include "platform/core/Exceptions.h"

namespace plat::db {

// What a column holds; a value arrives as the QVariant the engine reads (Null: an invalid or
// null QVariant). Text and Memo are always written as text, never as a formula or a number.
enum class TExportKind { Text, Memo, Integer, Double, Currency, Boolean, Date, DateTime, Blob };

struct TExportColumn {
    QString Name;
    TExportKind Kind = TExportKind::Text;
    // Text: the most characters a value holds (0: not known).
    int32_t Size = 0;
    // Integer or Double: exact numbers that a Long or a Double may not hold (a BIGINT, a DECIMAL).
    // A database target keeps them as decimals; their values come as the engine holds them: a
    // whole number, a double, or the text of a number of more digits than a double keeps.
    bool Exact = false;
};

// A value of the engine as a sink takes it, and back (a date in UTC, so that no time zone is
// looked up; binary data as its bytes). An exact column's whole numbers and number texts are
// kept as they are.
QVariant ExportValue(const Variant& value, TExportKind kind, bool exact = false);
Variant ExportVariant(const QVariant& value, TExportKind kind, bool exact = false);

// A value or a row count the format cannot hold; the message names it (the row, the column,
// the limit). Nothing is written after it.
class EExportLimit : public Exception {
public:
    using Exception::Exception;
};

class TExportSink {
public:
    virtual ~TExportSink() = default;
    virtual void Begin(const QList<TExportColumn>& columns) = 0;
    virtual void Row(const QVariantList& values) = 0;
    // The same row as the engine's values (an export of a table): a sink that writes them as
    // they stand, without a QVariant made for each, does so and returns true; the others return
    // false without writing, and are given the row by Row.
    virtual bool RowOfValues(const std::vector<Variant>& values) {
        (void)values;
        return false;
    }
    virtual void Finish() = 0;
};

}  // namespace plat::db

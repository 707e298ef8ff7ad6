#pragma once
// One file (or table) an export writes. Rows arrive in order after Begin; Finish completes the
// file. A sink that is destroyed unfinished leaves whatever it wrote for its owner to remove:
// the owner writes under a temporary name and renames only after Finish.
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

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
    virtual void Finish() = 0;
};

}  // namespace plat::db

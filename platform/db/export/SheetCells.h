#pragma once
// What the two workbook writers share: the names a sheet may have, a sheet's limits, and each
// row's values turned into the cells they become. A row is checked whole before any of it is
// written, so a value the sheet cannot hold stops the export with nothing of its row written.
#include "platform/db/export/ExportSink.h"

namespace plat::db {

// Raises plat::Exception unless Excel accepts the name for a sheet: 1 to 31 characters, none
// of : \ / ? * [ ], no apostrophe at either end.
void CheckSheetName(const QString& name);

struct TSheetFormat {
    QString Name;        // the format as the user chose it ("Excel 8.0"), for messages
    qint64 MaxRows = 0;  // the header row included
    int MaxColumns = 0;
};

// The most characters a cell holds, in either format.
constexpr int MaxCellCharacters = 32767;

struct TSheetCell {
    enum class TKind { Empty, Text, Number, Date, DateTime, Boolean };
    TKind Kind = TKind::Empty;
    QString Text;
    double Number = 0;  // a number, a date's serial number (1900 system) or 1 / 0 for a truth value
};

// The rows of one sheet, counted. Text and Memo values are text, whatever they look like;
// numbers are numbers (an integer beyond 2^53, which a cell's double cannot hold exactly, or an
// infinite value stops the export); dates are serial numbers, DateTime where the value has a
// time of day (a date before 1900 stops the export, as Excel has no serial number for it); a
// value that does not convert to its column's kind is kept as text. Null and binary values are
// empty cells.
class TSheetRows {
public:
    explicit TSheetRows(TSheetFormat format) : format_(std::move(format)) {}

    // Raises EExportLimit for more columns than the sheet holds; returns the header's cells.
    QList<TSheetCell> Begin(const QList<TExportColumn>& columns);
    // Raises EExportLimit naming the row (and field) for a row or value the sheet cannot hold.
    const QList<TSheetCell>& Row(const QVariantList& values);
    // The sheet row (from 0, the header's) of the last row Begin or Row returned.
    qint64 SheetRow() const { return sheetRow_; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }

private:
    TSheetCell cellOf(const QVariant& value, int column) const;
    [[noreturn]] void cannotHold(int column, const QString& why) const;

    TSheetFormat format_;
    QList<TExportColumn> columns_;
    QList<TSheetCell> cells_;
    qint64 sheetRow_ = -1;
};

}  // namespace plat::db

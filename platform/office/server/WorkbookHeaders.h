#pragma once
// What the Excel stand-in knows of a workbook: its worksheets, each with the column count of
// its used range and the cells of its first row with their number format and style name.
// Excel 2007 workbooks (.xlsx) are read from their styles part, Excel 97-2003 workbooks (.xls)
// from their FORMAT, XF and STYLE records.
#include "platform/core/Exceptions.h"

#include <QList>
#include <QString>

namespace plat::office {

struct THeaderCell {
    QString Text;          // the value as text; "" for a blank cell
    QString NumberFormat;  // the format code ("General", "0.00%", ...)
    QString Style;         // the name of the cell's style ("Normal", "Percent", ...)
};

struct TSheetHeaders {
    QString Name;
    int ColumnCount = 0;      // columns of the used range
    QList<THeaderCell> Row1;  // from column 1; cells past the end are blank with the default style
};

// A file that is not a workbook, damaged, encrypted or locked.
class EWorkbookUnreadable : public Exception {
public:
    using Exception::Exception;
};

// The worksheets in the workbook's order; chart and macro sheets are left out.
QList<TSheetHeaders> ReadWorkbookHeaders(const QString& file);

QList<TSheetHeaders> ReadXlsxHeaders(const QString& file);
// Runs in a child process, as a damaged compound file must not take the caller down.
QList<TSheetHeaders> ReadXlsHeaders(const QString& file);

// The format code of one of the built-in number formats (0 to 49); "General" for others.
QString BuiltInNumberFormat(int id);

}  // namespace plat::office

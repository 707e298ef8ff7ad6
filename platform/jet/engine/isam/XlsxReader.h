#pragma once
// Excel 2007 workbooks (.xlsx): a zip package of XML parts, read with libzip and libxml2.
#include "platform/jet/engine/isam/ExcelSheet.h"

namespace plat::jet {

// The worksheets of the workbook file, in the workbook's order, as tables "<sheet>$" (chart
// and macro sheets are left out). Numbers whose format shows a date are dates. Throws
// EUnreadableSource for a file that is not a readable workbook.
QList<TSheet> ReadXlsxWorkbook(const QString& file, bool header);

}  // namespace plat::jet

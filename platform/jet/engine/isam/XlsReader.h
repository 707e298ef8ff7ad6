#pragma once
// Excel 97-2003 workbooks (.xls): BIFF8 records in the "Workbook" stream of a compound file,
// read through libgsf's compound-file access. Formula cells give the result the file holds
// (a number, text or truth value; an error value is no value), truth values stay truth values
// and numbers whose format shows a date are dates of the workbook's date system (1900 or 1904).
#include "platform/jet/engine/isam/ExcelSheet.h"

#include <optional>

namespace plat::jet {

// The worksheets of the workbook file, in the workbook's order, as tables "<sheet>$" (chart and
// macro sheets are left out); nullopt for a workbook older than Excel 97 (a "Book" stream),
// which this reader leaves to another. Throws EUnreadableSource for a file that is encrypted,
// damaged or no workbook, or that holds more than the limits of ExcelSheet.h.
std::optional<QList<TSheet>> ReadXlsWorkbook(const QString& file, bool header);

}  // namespace plat::jet

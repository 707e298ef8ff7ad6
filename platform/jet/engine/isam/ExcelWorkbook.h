#pragma once
// The "Excel 8.0" and "Excel 12.0" formats: a workbook file is the database, each worksheet a
// read-only table "<sheet>$", and so is each named range of the workbook and, by name only (a
// statement's or a link's "<sheet>$A1:C10"), each range of a worksheet (see ExcelSheet.h for
// their fields). Both formats read both kinds of
// workbook, told apart by the file's content: Excel 97-2003 files (.xls, BIFF8 through our reader, older ones through FreeXL) and
// Excel 2007 files (.xlsx).
#include "platform/jet/engine/Backends.h"

namespace plat::jet {

// HDR=NO: the first row is data and the fields are F1, F2, ...; else it names the fields.
// Field types follow the Excel options of the engine's registry keys. Raises 3024 for a
// missing file and 3274 naming the file for one that is damaged, encrypted or no workbook.
std::unique_ptr<TExternalSource> OpenExcelWorkbook(TEngineContext& context, const TConnect& connect,
                                                   const QString& file);

}  // namespace plat::jet

#pragma once
// The "HTML Import" format: an HTML file is the database, each of its <table> elements a
// read-only table (nested tables are tables of their own, without their text in the outer
// table's cell). A table is named by its <caption>, else "Table<n>", n counting every table of
// the file in document order from 1. Cells spanning rows or columns give their value to each
// cell they cover. Cell texts that read as numbers, currency amounts (with the user's currency
// symbol), dates or TRUE/FALSE are those values, and
// field types are guessed from them as for worksheets (see ExcelSheet.h); a Text field gives
// the text as the cell shows it. Line breaks (<br>) in a cell are kept as CR LF.
#include "platform/jet/engine/Backends.h"

namespace plat::jet {

// With HDR=YES the first row names the fields, with HDR=NO it is data; without either it names
// them when all its cells are <th> cells, or when it holds texts only above a column of numbers,
// dates or truth values (as a spreadsheet exports a table). Raises
// 3024 for a missing file and 3274 naming the file for one that is not an HTML document.
std::unique_ptr<TExternalSource> OpenHtmlTables(TEngineContext& context, const TConnect& connect,
                                                const QString& file);

}  // namespace plat::jet

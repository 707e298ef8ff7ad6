#pragma once
// The "HTML Import" format: an HTML file is the database, each of its <table> elements a
// read-only table (nested tables are tables of their own, without their text in the outer
// table's cell). A table is named by its <caption>, else "Table<n>", n counting every table of
// the file in document order from 1. Cells spanning rows or columns give their value to each
// cell they cover. Cell texts that read as numbers, dates or TRUE/FALSE are those values, and
// field types are guessed from them as for worksheets (see ExcelSheet.h).
#include "platform/jet/engine/Backends.h"

namespace plat::jet {

// The first row names the fields when all its cells are <th> cells, or with HDR=YES. Raises
// 3024 for a missing file and 3274 naming the file for one that is not an HTML document.
std::unique_ptr<TExternalSource> OpenHtmlTables(TEngineContext& context, const TConnect& connect,
                                                const QString& file);

}  // namespace plat::jet

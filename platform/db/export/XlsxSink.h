#pragma once
// "Excel 12.0" files (.xlsx): one worksheet written by libxlsxwriter in its constant-memory
// mode, which writes each row out as the next one starts: memory stays flat whatever the row
// count. Texts are inline strings, never formulas. A sheet holds 1,048,576 rows (the header
// row included) and 16,384 columns.
#include "platform/db/export/ExportSink.h"

namespace plat::db {

// A workbook at path, written on Finish, with one sheet of that name; raises plat::Exception
// for a name Excel does not accept for a sheet.
std::unique_ptr<TExportSink> NewXlsxSink(const QString& path, const QString& sheet);

}  // namespace plat::db

#pragma once
// "Excel 8.0" files (.xls): one worksheet in BIFF8 records of our own, in the compound file
// libgsf writes. The workbook's globals, the shared-string table among them, come before the
// sheet, so the cells go to a temporary file as the rows arrive and the workbook is written on
// Finish: memory grows with the distinct texts (the shared strings), not with the rows.
// A sheet holds 65,536 rows (the header row included) and 256 columns.
#include "platform/db/export/ExportSink.h"

namespace plat::db {

// A workbook at path, written on Finish, with one sheet of that name; raises plat::Exception
// for a name Excel does not accept for a sheet.
std::unique_ptr<TExportSink> NewXlsSink(const QString& path, const QString& sheet);

}  // namespace plat::db

#pragma once
// Installing the office stand-in: the Excel application class ("Excel.Application", Excel's
// own class id) as an in-process server of libBrindleOffice.so. Its workbooks are read by our
// workbook readers; it shows no window and keeps every workbook read-only.
#include "platform/com/Guid.h"

namespace plat {

// {00024500-0000-0000-C000-000000000046}
constexpr CLSID CLSID_ExcelApplication{0x00024500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Registers the class with the library found beside the platform library. Raises
// ERegistryException when the store cannot be written.
void InstallOffice();
void UninstallOffice();

}  // namespace plat

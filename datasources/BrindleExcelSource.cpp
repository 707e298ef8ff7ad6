// A linked workbook opened in Excel: the control keeps an Excel application (one already
// running, else a hidden one of its own), opens the workbook in it read-only and records the
// number format or style of every worksheet's header cells in the workbook's column-format INI.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/RunningObjects.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/office/OfficeInstall.h"

#include <memory>

using namespace plat;

namespace {

// The column-format INI of the last workbook opened, kept until the next one.
std::unique_ptr<TIniFile> gColumnFormats;

}  // namespace

// The INIs live in a folder of their own: named after the workbook in the data folder, a
// workbook "Vantor.xls" with a sheet "Setup" would overwrite the control's own settings.
QString TBrindle::ColumnFormatINI(const QString& workbook) {
    return IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(gDataFolder) + QStringLiteral("ColumnFormats")) +
           ChangeFileExt(ExtractFileName(workbook), QStringLiteral(".ini"));
}

void TBrindle::OpenExcelSource(const QString& path) {
    try {
        if (ExcelApp.Type() != VT_DISPATCH) {
            ExcelAttached = false;
            ComPtr<IUnknown> running;
            const HRESULT hr = GetActiveObject(CLSID_ExcelApplication, running);
            if (hr == MK_E_UNAVAILABLE) {
                ExcelApp = OleVariant(Variant(CreateOleObject(QStringLiteral("Excel.Application"))));
                ExcelApp.Put(QStringLiteral("Visible"), false);
            } else {
                OleCheck(hr);
                ExcelApp = OleVariant(Variant(running.As<IDispatch>(IID_IDispatch)));
                ExcelAttached = true;
            }
        }

        try {
            const OleVariant books = ExcelApp.Get(QStringLiteral("Workbooks"));
            bool open = false;
            for (int i = 1, count = books.Get(QStringLiteral("Count")).ToInt(); i <= count && !open; ++i)
                open = books.Get(QStringLiteral("Item"), i).Get(QStringLiteral("FullName")).ToString().toLower() == path.toLower();
            if (!open)  // read-only, a read-only recommendation ignored
                books.Call(QStringLiteral("Open"), path, Variant(), true, Variant(), Variant(), Variant(), true);
        } catch (...) {
            DebugTrace(QStringLiteral("OpenExcelSource open: ") + ExceptionMessage());
        }

        gColumnFormats.reset();
        const QString iniFile = ColumnFormatINI(path);
        ForceDirectories(ExtractFilePath(iniFile));
        gColumnFormats = std::make_unique<TIniFile>(iniFile);

        const OleVariant sheets =
            ExcelApp.Get(QStringLiteral("Workbooks")).Get(QStringLiteral("Item"), ExtractFileName(path)).Get(QStringLiteral("Worksheets"));
        for (int i = 1, count = sheets.Get(QStringLiteral("Count")).ToInt(); i <= count; ++i) {
            const OleVariant sheet = sheets.Get(QStringLiteral("Item"), i);
            const QString name = sheet.Get(QStringLiteral("Name")).ToString();
            const int columns = sheet.Get(QStringLiteral("UsedRange")).Get(QStringLiteral("Columns")).Get(QStringLiteral("Count")).ToInt();
            gColumnFormats->EraseSection(name);
            for (int column = 1; column <= columns; ++column) {
                const OleVariant cell = sheet.Get(QStringLiteral("Cells")).Get(QStringLiteral("Item"), 1, column);
                const QString header = VarToStr(cell.Get(QStringLiteral("Value")));
                const QString format = VarToStr(cell.Get(QStringLiteral("NumberFormat")));
                const bool percent = format.contains('%');
                const QString style = percent ? QString() : VarToStr(cell.Get(QStringLiteral("Style")).Get(QStringLiteral("Name")));
                if (header.trimmed().isEmpty())
                    continue;
                try {
                    gColumnFormats->WriteString(name, header, percent ? QStringLiteral("percent") : style);
                } catch (...) {
                    DebugTrace(QStringLiteral("KADDatabase.Connected Except : ") + ExceptionMessage());
                }
            }
        }
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT OpenExcelSource: ") + ExceptionMessage());
    }
}

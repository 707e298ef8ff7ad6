// The Excel application stand-in: the part of Excel's object model that a client reading a
// workbook's header row uses. Workbooks are opened read-only by our workbook readers; the
// application shows no window.
#include "platform/com/AutoObject.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComServer.h"
#include "platform/office/OfficeInstall.h"
#include "platform/office/server/WorkbookHeaders.h"

#include <QFileInfo>
#include <memory>

namespace plat::office {
namespace {

// Passed to every automation object and to the class factory; DllCanUnloadNow asks it whether the
// library may be unloaded.
TComModule Module;

// One open workbook, shared by every TWorkbook, TSheets, TWorksheet and TCells made from it, so
// those objects stay usable after Close removes it from the list.
struct TBook {
    QString FullName;
    QString Name;
    QList<TSheetHeaders> Sheets;
};
using BookPtr = std::shared_ptr<TBook>;

// State of one application object, shared with everything it hands out; Visible is only stored and
// reported.
struct TApplicationState {
    QList<BookPtr> Books;
    bool Visible = false;
};
using StatePtr = std::shared_ptr<TApplicationState>;

Variant dispatch(IDispatch* object) { return Variant(object); }

// An index argument: a 1-based number, or a name matched without regard to case.
template <class T, class NameOf>
const T& itemOf(const QList<T>& items, const Variant& index, NameOf nameOf, const char* what) {
    // Deref unwraps a by-reference argument first. A string is matched by name, so "sheet1" finds
    // "Sheet1". Anything else is converted to an integer, so with three items 1 to 3 are valid and
    // 0 or 4 raise "Subscript out of range".
    const Variant& v = index.Deref();
    if (v.Type() == VT_BSTR) {
        for (const T& item : items)
            if (nameOf(item).compare(v.ToString(), Qt::CaseInsensitive) == 0)
                return item;
    } else {
        const int i = v.ToInt();
        if (i >= 1 && i <= items.size())
            return items[i - 1];
    }
    throw Exception(QStringLiteral("Subscript out of range: no %1 %2").arg(QLatin1String(what), VarToStr(v)));
}

class TStyle : public TAutoObject {
public:
    explicit TStyle(QString name) : TAutoObject(QStringLiteral("Excel.Style"), &Module) {
        Property(QStringLiteral("Name"), 0, [name] { return Variant(name); });
    }
};

// One cell of the first row.
class TCell : public TAutoObject {
public:
    explicit TCell(THeaderCell cell) : TAutoObject(QStringLiteral("Excel.Range"), &Module) {
        // Value is empty for a blank cell, while Text gives an empty string.
        Property(QStringLiteral("Value"), 0, [cell] { return cell.Text.isEmpty() ? Variant() : Variant(cell.Text); });
        Property(QStringLiteral("Text"), [cell] { return Variant(cell.Text); });
        Property(QStringLiteral("NumberFormat"), [cell] { return Variant(cell.NumberFormat); });
        Property(QStringLiteral("Style"), [cell] { return dispatch(new TStyle(cell.Style)); });
    }
};

class TCells : public TAutoObject {
public:
    explicit TCells(BookPtr book, int sheet) : TAutoObject(QStringLiteral("Excel.Range"), &Module) {
        // Item(row, column): only row 1 exists, and columns run from 1 to 16384.
        IndexedProperty(QStringLiteral("Item"), 0, 2, [book, sheet](DispArgs& a) {
            const int row = a[0].Deref().ToInt();
            const int column = a[1].Deref().ToInt();
            if (row != 1)
                throw Exception(QStringLiteral("Only the first row of a worksheet is read."));
            if (column < 1 || column > 16384)
                throw Exception(QStringLiteral("Column out of range: %1").arg(column));
            const QList<THeaderCell>& cells = book->Sheets[sheet].Row1;
            // Columns past the cells read answer as a blank General cell in the Normal style; for
            // example, column 5 does when Row1 holds 3 cells.
            THeaderCell blank{QString(), QStringLiteral("General"), QStringLiteral("Normal")};
            return dispatch(new TCell(column <= cells.size() ? cells[column - 1] : blank));
        });
    }
};

// A range that only knows its column count (the used range and its columns).
class TColumns : public TAutoObject {
public:
    // Columns returns the same count, so both UsedRange.Count and UsedRange.Columns.Count give the
    // sheet's ColumnCount.
    explicit TColumns(int count) : TAutoObject(QStringLiteral("Excel.Range"), &Module) {
        Property(QStringLiteral("Count"), [count] { return Variant(count); });
        Property(QStringLiteral("Columns"), [count] { return dispatch(new TColumns(count)); });
    }
};

class TWorksheet : public TAutoObject {
public:
    TWorksheet(BookPtr book, int sheet) : TAutoObject(QStringLiteral("Excel.Worksheet"), &Module) {
        // Each property looks the sheet up by position in the shared book when it is read.
        Property(QStringLiteral("Name"), [book, sheet] { return Variant(book->Sheets[sheet].Name); });
        Property(QStringLiteral("UsedRange"), [book, sheet] { return dispatch(new TColumns(book->Sheets[sheet].ColumnCount)); });
        Property(QStringLiteral("Cells"), [book, sheet] { return dispatch(new TCells(book, sheet)); });
    }
};

class TSheets : public TAutoObject {
public:
    explicit TSheets(BookPtr book) : TAutoObject(QStringLiteral("Excel.Sheets"), &Module) {
        Property(QStringLiteral("Count"), [book] { return Variant(static_cast<int32_t>(book->Sheets.size())); });
        IndexedProperty(QStringLiteral("Item"), 0, 1, [book](DispArgs& a) {
            // Item builds the positions 0 to n-1 so that itemOf can match names and 1-based
            // numbers and still return a position for TWorksheet.
            QList<int> indexes;
            for (int i = 0; i < book->Sheets.size(); ++i)
                indexes << i;
            const int sheet = itemOf(indexes, a[0], [&book](int i) { return book->Sheets[i].Name; }, "worksheet");
            return dispatch(new TWorksheet(book, sheet));
        });
    }
};

class TWorkbook : public TAutoObject {
public:
    TWorkbook(StatePtr state, BookPtr book) : TAutoObject(QStringLiteral("Excel.Workbook"), &Module) {
        Property(QStringLiteral("FullName"), [book] { return Variant(book->FullName); });
        Property(QStringLiteral("Name"), [book] { return Variant(book->Name); });
        Property(QStringLiteral("ReadOnly"), [] { return Variant(true); });
        Property(QStringLiteral("Worksheets"), [book] { return dispatch(new TSheets(book)); });
        // Close accepts up to three arguments and ignores them. It only drops the book from the
        // application's list, so a later Open of the same file reads it again.
        Method(QStringLiteral("Close"), {0, 3}, [state, book](DispArgs&) {
            state->Books.removeAll(book);
            return Variant();
        });
    }
};

class TWorkbooks : public TAutoObject {
public:
    explicit TWorkbooks(StatePtr state) : TAutoObject(QStringLiteral("Excel.Workbooks"), &Module) {
        Property(QStringLiteral("Count"), [state] { return Variant(static_cast<int32_t>(state->Books.size())); });
        IndexedProperty(QStringLiteral("Item"), 0, 1, [state](DispArgs& a) {
            // itemOf returns a reference into state->Books, and TWorkbook keeps its own copy of
            // the pointer.
            const BookPtr& book = itemOf(state->Books, a[0], [](const BookPtr& b) { return b->Name; }, "workbook");
            return dispatch(new TWorkbook(state, book));
        });
        // Open(FileName, UpdateLinks, ReadOnly, Format, Password, WriteResPassword,
        // IgnoreReadOnlyRecommended, ...): every workbook is opened read-only.
        Method(QStringLiteral("Open"), {1, 15}, [state](DispArgs& a) {
            // Relative names are made absolute first, so reopening a file by another path form
            // finds the open book. The comparison is exact, case included, and any further
            // arguments are ignored.
            const QString fullName = QFileInfo(a[0].Deref().ToString()).absoluteFilePath();
            for (const BookPtr& open : state->Books)
                if (open->FullName == fullName)
                    return dispatch(new TWorkbook(state, open));
            // The sheets are read once, here; an unreadable file raises before anything is added
            // to Books.
            auto book = std::make_shared<TBook>(TBook{fullName, QFileInfo(fullName).fileName(), ReadWorkbookHeaders(fullName)});
            state->Books << book;
            return dispatch(new TWorkbook(state, book));
        });
        // Workbooks.Close and Application.Quit both empty the list, and objects already handed out
        // keep their books.
        Method(QStringLiteral("Close"), 0, [state](DispArgs&) {
            state->Books.clear();
            return Variant();
        });
    }
};

class TExcelApplication : public TAutoObject {
public:
    TExcelApplication() : TAutoObject(QStringLiteral("Excel.Application"), &Module) {
        Property(QStringLiteral("Name"), [] { return Variant(QStringLiteral("Microsoft Excel")); });
        // state_ is already initialised when the constructor body runs. Each lambda therefore
        // captures a copy of the shared pointer, and the children keep the state alive on their
        // own.
        Property(QStringLiteral("Workbooks"), [state = state_] { return dispatch(new TWorkbooks(state)); });
        Property(
            QStringLiteral("Visible"), [state = state_] { return Variant(state->Visible); },
            [state = state_](const Variant& v) { state->Visible = v.Deref().ToBool(); });
        Method(QStringLiteral("Quit"), 0, [state = state_](DispArgs&) {
            state->Books.clear();
            return Variant();
        });
    }

private:
    StatePtr state_ = std::make_shared<TApplicationState>();
};

}  // namespace
}  // namespace plat::office

using namespace plat;

// ppv is cleared before any other check, and only the Excel application class id is served.
STDAPI DllGetClassObject(const CLSID& clsid, const IID& iid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_ExcelApplication)
        return CLASS_E_CLASSNOTAVAILABLE;
    try {
        // The factory's maker creates a new TExcelApplication, with its own state, each time it is
        // called; any exception while building the factory becomes an HRESULT.
        const ComPtr<IClassFactory> factory(
            new TClassFactory([]() -> IUnknown* { return new office::TExcelApplication; }, &office::Module));
        return factory->QueryInterface(iid, ppv);
    } catch (...) {
        return HResultFromCurrentException();
    }
}

STDAPI DllCanUnloadNow() { return office::Module.CanUnloadNow(); }

// Registers the file of this library itself, found from the module object; any exception, such as
// a failed registry write, becomes SELFREG_E_CLASS.
STDAPI DllRegisterServer() {
    try {
        RegisterInprocServer(CLSID_ExcelApplication, QStringLiteral("Excel.Application"),
                             QStringLiteral("Microsoft Excel Application"), ModuleFileName(&office::Module));
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

STDAPI DllUnregisterServer() {
    try {
        UnregisterInprocServer(CLSID_ExcelApplication, QStringLiteral("Excel.Application"));
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

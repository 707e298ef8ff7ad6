// A linked workbook opened in Excel: the office stand-in reads workbooks made by LibreOffice
// and the column-format INI records each header's percentage or style; a running Excel (a
// recording fake in the running object table) is attached to and never quit.
#include "tests/control/host/HostFixture.h"

#include "platform/com/AutoObject.h"
#include "platform/com/RunningObjects.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/office/OfficeInstall.h"

#include <QFile>
#include <memory>

using namespace plat;
using namespace hosttest;

namespace {

// Root folder of the fixture workbooks, fixed at build time; Workbook joins each fixture path to
// it with a forward slash.
const QString kFixtures = QStringLiteral(BRINDLE_FIXTURES);

// An automation object whose members answer through functions and are logged by name.
class TFakeObject : public TAutoObject {
public:
    using Member = std::function<Variant(DispArgs&)>;
    TFakeObject(std::shared_ptr<QStringList> log, const QList<QPair<QString, Member>>& members)
        : TAutoObject(QStringLiteral("Fake")) {
        // Each member becomes a method whose call first appends the member's name to the shared
        // log and then returns what its function gives, so a test can check afterwards which
        // members the code under test touched, for example that Open, Close or Quit never ran.
        for (const auto& [name, fn] : members)
            Method(name, {0, 15}, [log, name, fn](DispArgs& a) {
                *log << name;
                return fn(a);
            });
    }
};

// Wraps a new fake as an IDispatch in a Variant, so fakes can be nested as the values of other
// fakes' members while all of them write to the one log passed in.
Variant Fake(std::shared_ptr<QStringList> log, const QList<QPair<QString, TFakeObject::Member>>& members) {
    return Variant(static_cast<IDispatch*>(new TFakeObject(std::move(log), members)));
}

// A member that ignores its arguments and always answers the same value.
TFakeObject::Member Value(Variant v) {
    return [v](DispArgs&) { return v; };
}

class ExcelSource : public HostFixture {
protected:
    void SetUp() override {
        // Every test here starts from the base fixture, an office install and a control started
        // under ACT! 2005 with Ann.
        HostFixture::SetUp();
        InstallOffice();
        StartWithAnn(act::Generation::Act2005);
    }

    // The fixture copied into the home under the name given.
    QString Workbook(const QString& fixture, const QString& name) {
        // Any earlier copy is removed first because QFile::copy does not overwrite an existing
        // file, and a failed copy is reported without stopping the test.
        const QString target = home_.file("books/" + name);
        ForceDirectories(ExtractFilePath(target));
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(kFixtures + "/" + fixture, target));
        return target;
    }

    // The name=value lines of one sheet's section in the column-format INI that ColumnFormatINI
    // derives from the workbook's path.
    static QStringList Section(const QString& workbook, const QString& sheet) {
        return TIniFile(TBrindle::ColumnFormatINI(workbook)).ReadSectionValues(sheet);
    }
};

TEST_F(ExcelSource, HeadersOfEachWorksheetGetTheirPercentOrStyle) {
    TBrindle& f = Form();
    TIniFile(f.SettingsINI).WriteString("Setup", "Marker", "kept");
    const QStringList setupBefore = TIniFile(f.SettingsINI).ReadSectionValues("Setup");
    for (const char* fixture : {"office/headers.xlsx", "office/headers.xls"}) {
        SCOPED_TRACE(fixture);
        // Named like the control's own INI, with a sheet named like its [Setup] section.
        const QString book = Workbook(fixture, QStringLiteral("Vantor") + ExtractFileExt(fixture));
        // Both the .xlsx and the .xls copy map to the same ColumnFormats/Vantor.ini, so the file
        // is removed and reseeded on each pass to keep one format's results out of the other's.
        const QString ini = TBrindle::ColumnFormatINI(book);
        EXPECT_EQ(ini, IncludeTrailingPathDelimiter(gDataFolder) + "ColumnFormats/Vantor.ini");
        QFile::remove(ini);
        ForceDirectories(ExtractFilePath(ini));
        TIniFile(ini).WriteString("Prices", "Old", "x");     // rewritten
        TIniFile(ini).WriteString("Retired", "Name", "Normal");  // a sheet no longer there stays

        f.OpenExcelSource(book);
        // Headers formatted as a percentage are recorded as "percent" and the others under their
        // style name, in column order.
        EXPECT_EQ(Section(book, "Prices"), QStringList({"Item=Normal", "Rate=percent", "Price=Money", "Tax=percent", "Note=Normal"}));
        EXPECT_EQ(Section(book, "Setup"), QStringList({"Name=Normal", "Value=Normal"}));
        EXPECT_EQ(Section(book, "Retired"), QStringList({"Name=Normal"}));
        EXPECT_EQ(TIniFile(f.SettingsINI).ReadSectionValues("Setup"), setupBefore) << "the control's settings are not touched";

        // A hidden Excel of the control's own, with the workbook open once, whatever the letter case.
        ASSERT_EQ(f.ExcelApp.Type(), VT_DISPATCH);
        // Nothing was running to attach to, so the control started an Excel of its own and keeps
        // it hidden.
        EXPECT_FALSE(f.ExcelAttached);
        EXPECT_FALSE(f.ExcelApp.Get("Visible").ToBool());
        // Reopening under an upper-case name and extension finds the workbook already open: the
        // count stays 1 and FullName is still the first path.
        f.OpenExcelSource(ExtractFilePath(book) + "VANTOR" + ExtractFileExt(book).toUpper());
        const OleVariant books = f.ExcelApp.Get("Workbooks");
        EXPECT_EQ(books.Get("Count").ToInt(), 1);
        EXPECT_EQ(books.Get("Item", 1).Get("FullName").ToString(), book);

        // A new database lets the control's Excel go.
        f.ReleaseExcel();
        // Releasing drops the control's reference entirely, so the next pass opens a fresh Excel.
        EXPECT_EQ(f.ExcelApp.Type(), VT_EMPTY);
    }
}

TEST_F(ExcelSource, AnUnreadableWorkbookEndsQuietly) {
    TBrindle& f = Form();
    const struct {
        const char* Fixture;
        const char* Name;
    } cases[] = {
        {"office/damaged.xlsx", "Cut.xlsx"},
        {"office/damaged.xls", "Cut.xls"},
        {"isam/excel/locked.xlsx", "Locked.xlsx"},
        {"isam/excel/locked.xls", "Locked.xls"},
        {"isam/excel/garbage.xls", "Garbage.xls"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString book = Workbook(c.Fixture, c.Name);
        // Cleared on each pass so the check below sees only this workbook's traces.
        traces_.clear();
        f.OpenExcelSource(book);
        // A workbook that cannot be read leaves the column-format INI without any section.
        EXPECT_TRUE(TIniFile(TBrindle::ColumnFormatINI(book)).ReadSections().isEmpty());
        // The failure is caught and traced with this prefix instead of escaping OpenExcelSource;
        // on a miss the message lists every trace.
        EXPECT_TRUE(std::any_of(traces_.begin(), traces_.end(), [](const QString& t) { return t.startsWith("EXCEPT OpenExcelSource: "); }))
            << traces_.join('|').toStdString();
        ASSERT_EQ(f.ExcelApp.Type(), VT_DISPATCH) << "the Excel stays for the next source";
        // The failed open leaves no workbook behind in the Excel kept for the next source.
        EXPECT_EQ(f.ExcelApp.Get("Workbooks").Get("Count").ToInt(), 0);
    }
}

TEST_F(ExcelSource, ARunningExcelIsAttachedAndLeftRunning) {
    TBrindle& f = Form();
    const QString book = home_.file("books/Fees.xls");
    auto log = std::make_shared<QStringList>();
    // Builds one header cell whose Value, NumberFormat and Style.Name answer the given strings.
    const auto cell = [log](const char* value, const char* format, const char* style) {
        return Fake(log, {{"Value", Value(value)},
                          {"NumberFormat", Value(format)},
                          {"Style", Value(Fake(log, {{"Name", Value(style)}}))}});
    };
    // Three columns: "0.0%" makes Fee a percent header, the blank header is left out of the
    // section, and Code, formatted as text, is recorded under its style name.
    const QList<Variant> cells{cell("Fee", "0.0%", "Normal"), cell(" ", "General", "Normal"), cell("Code", "@", "Code style")};
    // UsedRange.Columns.Count gives 3 columns, and Cells.Item picks a cell by the argument at
    // index 1, counted from 1.
    const Variant sheet = Fake(log, {{"Name", Value("Fees")},
                                     {"UsedRange", Value(Fake(log, {{"Columns", Value(Fake(log, {{"Count", Value(3)}}))}}))},
                                     {"Cells", Value(Fake(log, {{"Item", [cells](DispArgs& a) { return cells[a[1].ToInt() - 1]; }}}))}});
    // FullName is the path in upper case, so the workbook is found open only because the
    // comparison ignores case; otherwise Open would appear in the log.
    const Variant workbook = Fake(log, {{"FullName", Value(book.toUpper())},
                                        {"Worksheets", Value(Fake(log, {{"Count", Value(1)}, {"Item", Value(sheet)}}))}});
    const Variant workbooks = Fake(log, {{"Count", Value(1)}, {"Item", Value(workbook)}, {"Open", Value(Variant())}, {"Close", Value(Variant())}});
    const Variant excel = Fake(log, {{"Workbooks", Value(workbooks)}, {"Quit", Value(Variant())}});
    uint32_t cookie = 0;
    // Registered in the running object table under Excel's class ID so OpenExcelSource finds it
    // there; the cookie is kept to revoke it at the end.
    ASSERT_EQ(RegisterActiveObject(excel.ToUnknown().get(), CLSID_ExcelApplication, &cookie), S_OK);

    f.OpenExcelSource(book);
    EXPECT_TRUE(f.ExcelAttached);
    EXPECT_TRUE(f.ExcelApp == OleVariant(excel));
    EXPECT_FALSE(log->contains("Open")) << "the workbook is open already";
    EXPECT_EQ(Section(book, "Fees"), QStringList({"Fee=percent", "Code=Code style"}));

    f.ReleaseExcel();
    // An attached Excel belongs to someone else: releasing it neither quits it nor closes its
    // workbook.
    EXPECT_FALSE(log->contains("Quit"));
    EXPECT_FALSE(log->contains("Close"));
    EXPECT_TRUE(f.ExcelApp == OleVariant(excel)) << "kept until tear-down";

    // Revoking the registration and confirming the table no longer answers keeps this fake out of
    // later tests.
    EXPECT_EQ(RevokeActiveObject(cookie), S_OK);
    ComPtr<IUnknown> none;
    EXPECT_EQ(GetActiveObject(CLSID_ExcelApplication, none), MK_E_UNAVAILABLE);
    EXPECT_FALSE(none);
}

}  // namespace

// The master grid's "Export" command and the Abort button during the export run, and the
// Reports and Forms buttons, on a running control with a real linked database.
#include "tests/control/host/HostFixture.h"

#include "control/LongRun.h"
#include "platform/db/KADaoTable.h"
#include "platform/db/export/ExportDialog.h"
#include "platform/files/Files.h"
#include "platform/widgets/Panel.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace plat;
using namespace hosttest;

namespace {

constexpr int kText = 2;

class Export : public HostFixture {
protected:
    // Orders.mdb linked with its table Orders open: rows 1 to rows.
    void Start(int rows) {
        StartWithAnn(act::Generation::Act2005);
        TBrindle& f = Form();
        ConnectNewLinked(QStringLiteral("Orders.mdb"));
        const dao::DatabasePtr db = f.KADDatabase->CoreDatabase();
        db->Execute(QStringLiteral("CREATE TABLE Orders (ID LONG, Customer TEXT(64))"));
        for (int i = 1; i <= rows; ++i)
            db->Execute(QStringLiteral("INSERT INTO Orders VALUES (%1, 'Customer %1')").arg(i));
        f.KADDatabase->RefreshDefinitions();
        f.KADTable->SetTableName(QStringLiteral("Orders"));
        f.KADTable->Open();
    }

    // The export dialog answered: the format it offered first, then the user's choices and OK;
    // `during` runs once the export has begun.
    void AnswerExport(int format, const QString& target, const QString& name = {}, std::function<void()> during = {}) {
        ui_.AnswerDialog(
            [=, this](QDialog& d) {
                auto& dialog = dynamic_cast<plat::db::TExportDialog&>(d);
                offered_ = dialog.Format();
                dialog.SetFormat(format);
                dialog.TargetEdit->setText(target);
                if (!name.isEmpty())
                    dialog.NameEdit->setText(name);
                if (during)
                    QTimer::singleShot(0, during);
                dialog.OKBtn->click();
                return dialog.result();
            },
            QStringLiteral("Export"));
    }

    QStringList Messages() const { return ui_.MessageTexts(); }

    int offered_ = -1;
};

TEST_F(Export, TheRowsAreWrittenAndTheFormatIsKeptForTheNextTime) {
    Start(3);
    TBrindle& f = Form();
    f.iLastFormat = 42;  // out of range: the first format
    const QString target = home_.file("orders.csv");
    AnswerExport(kText, target);
    f.Export1Click();
    EXPECT_EQ(offered_, 0);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).split("\r\n").size(), 5);  // the header, 3 rows, ""
    EXPECT_EQ(f.iLastFormat, kText);
    EXPECT_EQ(SetupValue(f.SettingsINI, QStringLiteral("iLastFormat")), "2");
    // The next export offers it; a cancelled dialog still keeps the format chosen in it.
    ui_.AnswerDialog(
        [this](QDialog& d) {
            auto& dialog = dynamic_cast<plat::db::TExportDialog&>(d);
            offered_ = dialog.Format();
            dialog.SetFormat(6);
            dialog.CancelBtn->click();
            return dialog.result();
        },
        QStringLiteral("Export"));
    f.Export1Click();
    EXPECT_EQ(offered_, kText);
    EXPECT_EQ(f.iLastFormat, 6);
    EXPECT_EQ(SetupValue(f.SettingsINI, QStringLiteral("iLastFormat")), "6");
    EXPECT_TRUE(Messages().isEmpty());
}

// Once done, the status area names the rows written and where they went, and stays beside the
// toolbar without being a run that holds record following back.
TEST_F(Export, TheStatusAreaSaysWhatWasWrittenAndWhere) {
    Start(3);
    TBrindle& f = Form();
    struct Case {
        int Format;
        QString Target, Name, Shown;
    };
    const QString csv = home_.file("rows.csv"), mdb = home_.file("copy.mdb"), xlsx = home_.file("rows.xlsx");
    const Case cases[] = {
        {kText, csv, {}, "Exported 3 rows to " + csv},
        {0, mdb, "Copy", "Exported 3 rows to table \"Copy\" of " + mdb},
        {5, xlsx, "Rows", "Exported 3 rows to sheet \"Rows\" of " + xlsx},
    };
    for (const Case& c : cases) {
        AnswerExport(c.Format, c.Target, c.Name);
        f.Export1Click();
        EXPECT_TRUE(FileExists(c.Target)) << c.Target.toStdString();
        EXPECT_EQ(f.ProgressLbl->text(), c.Shown);
        EXPECT_FALSE(f.StatusToolbar->isHidden());
        EXPECT_TRUE(f.AbortBtn->isHidden());
        EXPECT_FALSE(LongRunUnderWay(f));
    }
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(Export, AClosedOrEmptyTableExportsNothing) {
    Start(0);
    TBrindle& f = Form();
    f.Export1Click();
    f.KADTable->Close();
    f.Export1Click();
    for (const UiCall& call : ui_.Calls())
        EXPECT_NE(call.Kind, UiCallKind::ShowModal);
}

// The Abort button answers while the export runs: Yes stops it, No lets it go on, and a No
// after a Yes the run has not seen yet takes the Yes back.
TEST_F(Export, AbortAnsweredYesOrNoDuringTheRun) {
    Start(40);
    TBrindle& f = Form();
    struct Case {
        QList<int> Answers;
        bool Written;
    };
    const QList<Case> cases = {{{mrYes}, false}, {{mrNo}, true}, {{mrYes, mrNo}, true}};
    for (const Case& c : cases) {
        const QString target = home_.file("abort.csv");
        QFile::remove(target);
        bool areaShown = false;
        AnswerExport(kText, target, {}, [&] {
            areaShown = !f.StatusToolbar->isHidden() && f.ToolBar->isHidden();
            for (const int answer : c.Answers) {
                ui_.AnswerMessage(answer);
                f.AbortBtn->click();
            }
        });
        f.Export1Click();
        EXPECT_TRUE(areaShown);
        EXPECT_EQ(FileExists(target), c.Written);
        EXPECT_FALSE(f.AbortRequested);
        // The status area says what the run did, beside the toolbar, with no Abort button.
        EXPECT_FALSE(LongRunUnderWay(f));
        EXPECT_FALSE(f.StatusToolbar->isHidden());
        EXPECT_EQ(f.ProgressLbl->text(), c.Written ? "Exported 40 rows to " + target
                                                   : "Export aborted: nothing was written to " + target);
        EXPECT_FALSE(f.ToolBar->isHidden());
    }
    EXPECT_EQ(Messages(), QStringList(4, QStringLiteral("Cancel current operation?\r\nAre you sure?")));
}

TEST_F(Export, AFailureIsShownAndLeavesNothing) {
    Start(2);
    TBrindle& f = Form();
    // The linked database itself as the target: its table Orders is never replaced.
    AnswerExport(0, f.KADDatabase->Database(), QStringLiteral("Orders"));
    f.Export1Click();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Table 'Orders' already exists.")});
    EXPECT_EQ(f.KADTable->RecordCount(), 2);
    AnswerExport(7, home_.file("orders.db"));
    f.Export1Click();
    EXPECT_EQ(Messages().last(), QStringLiteral("Paradox 5.X files are not available on this platform."));
    EXPECT_FALSE(FileExists(home_.file("orders.db")));
}

TEST_F(Export, ReportsAndFormsSayThatAccessDoesNotRunHere) {
    StartWithAnn(act::Generation::Act2005);
    TBrindle& f = Form();
    f.ReportsBtnClick();
    f.FormsBtnClick();
    const QString text = QStringLiteral("Error trying to connect with Access\r\nMicrosoft Access does not run on this platform.");
    EXPECT_EQ(Messages(), QStringList({text, text}));
    for (const UiCall& call : ui_.Calls())
        if (call.Kind == UiCallKind::MessageBox) {
            EXPECT_EQ(call.Caption, gProductTitle);
        }
    EXPECT_EQ(ui_.BusyDepth(), 0);
    EXPECT_GT(ui_.PeakBusyDepth(), 0);
}

}  // namespace

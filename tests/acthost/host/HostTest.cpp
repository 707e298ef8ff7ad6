// The host program playing both ACT! generations around a control built for these tests.
#include "acthost/host/HostWindow.h"
#include "acthost/host/ScriptRunner.h"
#include "acthost/host/TabSource.h"
#include "acthost/store/ActSession.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/OleVariant.h"
#include "platform/core/Home.h"
#include "platform/files/Files.h"
#include "platform/inifiles/Profile.h"
#include "tabinstaller/AxFormU.h"
#include "tests/acthost/host/TestControl.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QThread>
#include <gtest/gtest.h>

using namespace acthost;

namespace {

// The tab caption written into the plugin ini and the tab file; under ACT! 2005 it comes back
// inside each event string the control receives, as in "$$Linked Data$$".
const QString kTab = QStringLiteral("Linked Data");

// Keeps the 36 characters after the first one, dropping the braces around the GUID text. This
// gives the bare form that the ini entry and the page's CLASSID attribute carry.
QString testClassText() { return plat::GUIDToString(hosttest::kTestControlClsid).mid(1, 36); }

// An ASSERT failing here returns only from this helper, not from the calling test. The file is
// closed when `file` goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Delivers what waits in the event loop (the ACT! 6 events are queued there).
void settle() { QCoreApplication::processEvents(); }

// Reads the control's record of what it received through a property get on kReceivedId. It splits
// that record on newlines, so each notification becomes one list entry for the expected lists
// below.
QStringList received(const plat::ComPtr<plat::IDispatch>& control) {
    return plat::OleVariant(plat::Variant(control)).Invoke(hosttest::kReceivedId, plat::DISPATCH_PROPERTYGET).ToString().split('\n');
}

// A fresh home with the test control registered and a database of three contacts (Adams,
// Baker, O'Brien), a group and a company.
class HostTest : public ::testing::Test {
protected:
    // Must run before start(), which opens database_ and uses session_. The inner block ends the
    // store's lifetime before the session is made. ids_ holds Adams, Baker and O'Brien at indexes
    // 0, 1 and 2, and the user is tied to ids_[0].
    void open(act::Generation gen) {
        plat::RegisterInprocServer(hosttest::kTestControlClsid, hosttest::kTestControlProgId, "Host test control", ACTHOST_TEST_CONTROL);
        database_ = plat::BrindleHome() + (gen == act::Generation::Act6 ? "/act/Test.DBF" : "/act/Test.ADF");
        {
            auto db = act::TActStore::Create(database_, gen);
            ids_ << db->Insert(act::Entity::Contact, {{"FULLNAME", "Ann Adams"}, {"FIRSTNAME", "Ann"}, {"LASTNAME", "Adams"}})
                 << db->Insert(act::Entity::Contact, {{"FULLNAME", "Bob Baker"}, {"FIRSTNAME", "Bob"}, {"LASTNAME", "Baker"}})
                 << db->Insert(act::Entity::Contact, {{"FULLNAME", "Cecilia O'Brien"}, {"FIRSTNAME", "Cecilia"}, {"LASTNAME", "O'Brien"}});
            db->AddUser({"Test User", "Administrator", ids_[0]});
            db->Insert(act::Entity::Group, {{"NAME", "Customers"}});
            db->Insert(act::Entity::Company, {{"NAME", "Acme"}});
        }
        session_ = std::make_unique<act::TActSession>(gen);
    }
    // Leaves control_ null when the window has no control or its class could not be created; the
    // tests that need the control assert on control_ first.
    void start() {
        session_->OpenDatabase(database_);
        window_ = std::make_unique<THostWindow>(*session_);
        window_->show();
        if (window_->Control() && window_->Control()->Exists())
            control_ = window_->Control()->Dispatch();
    }
    // The window goes first because it was built over *session_; destroying the session first
    // would leave the window holding a dangling reference.
    void TearDown() override {
        window_.reset();
        session_.reset();
    }

    testsupport::TempHome home_;
    QString database_;
    QStringList ids_;
    std::unique_ptr<act::TActSession> session_;
    std::unique_ptr<THostWindow> window_;
    plat::ComPtr<plat::IDispatch> control_;  // kept, so that what it received can be read after the close
};

// The ini entries are written before start(), so the window built there finds the test control's
// class and the "Linked Data" caption.
TEST_F(HostTest, Act2005WritesThePluginCommandsIntoTheControl) {
    open(act::Generation::Act2005);
    plat::WritePrivateProfileString("Brindle", "CLSID", testClassText(), kPluginTabIni);
    plat::WritePrivateProfileString("Brindle", "TabCaption", kTab, kPluginTabIni);
    start();
    ASSERT_TRUE(control_);
    EXPECT_TRUE(act::TActSession::FromPublished()->Alive());  // what other processes see

    // Next moves from Adams to Baker, which is why the saved title is checked on ids_[1].
    window_->Next();
    window_->SetField("Title", "Buyer; \"chief\"");
    window_->Save();
    EXPECT_EQ(session_->Db().Value(act::Entity::Contact, ids_[1], "JOBTITLE"), "Buyer; \"chief\"");
    // The expected list has two Updated entries, one following Save and one following this call,
    // both ahead of PostTransaction.
    plat::OleVariant(plat::Variant(plat::CreateComObject(act::CLSID_ACTNetObj).get())).Invoke(16, plat::DISPATCH_METHOD);  // UpdateRecord
    window_->RunCommand("Post Transaction");
    window_->RunCommand("&Vantor Tools...");
    window_->AddHistory("Called about the order");
    // Showing Notes/History adds nothing to the expected list; returning to kTab afterwards gives
    // the ContactChanged entry that carries $$RELOAD$$.
    window_->ShowTab("Notes/History");
    window_->ShowTab(kTab);
    window_->ShowView(act::ViewType::Group);
    window_->ShowView(act::ViewType::Company);
    // The caption round-trips unchanged, and the same text also appears as one received entry.
    window_->WriteCaption("ACT2005:Anything:, $$x$$");
    EXPECT_EQ(window_->Control()->ReadCaption(), "ACT2005:Anything:, $$x$$");
    // Closing produces the final "finis" entry; control_ is still held, so it can be read below.
    window_->close();

    // The first entry names the database the session opened; each later one follows from the
    // window calls above, in the same order.
    const QStringList expected{
        "ACTDBFN:" + database_,
        "ACT2005:ContactChanged:, $$Linked Data$$",
        "ACT2005:Updated:, $$Linked Data$$",
        "ACT2005:Updated:, $$Linked Data$$",
        "PostTransaction:",
        "VantorTools",
        "NewHistory:",
        "ACT2005:ContactChanged:, $$Linked Data$$, $$RELOAD$$",
        "ACT2005:GroupChanged:, $$Linked Data$$",
        "ACT2005:CompanyChanged:, $$Linked Data$$",
        "ACT2005:Anything:, $$x$$",
        "finis",
    };
    EXPECT_EQ(received(control_), expected);
    // After the close, the session seen through the published object is no longer alive, the
    // reverse of the check made after start().
    EXPECT_FALSE(act::TActSession::FromPublished()->Alive());
}

// The tab file points at the pages folder, with a trailing delimiter, and the page's OBJECT tag
// names the test control's class. Writing the page before start() is what lets the window create
// the control from it.
TEST_F(HostTest, Act6CreatesTheControlFromTheTabFileAndFiresEventsToItsSink) {
    open(act::Generation::Act6);
    const QString pages = home_.file("pages");
    brcfg::WriteTabFile(session_->TabFileFolder(), plat::IncludeTrailingPathDelimiter(pages), kTab);
    QDir().mkpath(pages);
    writeFile(pages + "/Brindle.htm", "<html><body><OBJECT ID=\"Brindle\" WIDTH=100% CLASSID=\"CLSID:" +
                                          testClassText().toLatin1() + "\"></OBJECT></body></html>");
    start();
    ASSERT_TRUE(control_);
    EXPECT_EQ(window_->ControlTabCaption(), kTab);

    window_->Next();
    // ACT! 6 events are queued, so each action is followed by settle() before the next one.
    // Without it, received would miss or reorder entries.
    settle();
    window_->SetField("Title", "Buyer");
    window_->Save();
    settle();
    window_->NewRecord();
    settle();
    // The new record's id is known only after NewRecord, so the ContactAdd and ContactPosChange
    // entries are built from it.
    const QString added = window_->CurrentId();
    window_->close();
    settle();

    const QStringList expected{
        "Create",
        "ContactPosChange:" + ids_[1] + ":" + ids_[1],
        "ContactChange",
        "ContactAdd:" + added,
        "ContactPosChange:" + added + ":" + added,
        "ActUserWantsToClose",
        "DatabaseClose",
    };
    EXPECT_EQ(received(control_), expected);
}

// The command is registered through automation and then put on toolbar 1. The window exposes it as
// an action named "AuxCommand_" plus the command name, with the menu text as its label.
TEST_F(HostTest, Act6ToolbarShowsRegisteredCommandsAndRunsTheirProgram) {
    open(act::Generation::Act6);
    start();
    const QString folder = home_.file("trigger");
    QDir().mkpath(folder);
    const QString program = folder + "/trig.sh";
    writeFile(program, "#!/bin/sh\necho ran > ran.txt\n");
    // Owner execute permission is needed for the shell script to run as a program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const plat::OleVariant aux(plat::Variant(plat::CreateOleObject("ACTOLE.AUXCMDS")));
    aux.Call("AddAuxCommand", "BRTRIG1", program, folder, "Post transaction", "Creates new access record", "", "", 1);
    aux.Call("AddAuxCommandToToolbar", 1, "BRTRIG1");
    auto* action = window_->findChild<QAction*>("AuxCommand_BRTRIG1");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Post transaction");

    action->trigger();
    // The program runs apart from the test, so the file is polled every 20 ms for up to 20 s.
    // ran.txt appearing in `folder` shows the folder argument served as the program's working
    // directory.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(folder + "/ran.txt") && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(folder + "/ran.txt"));
}

TEST_F(HostTest, MovesAndLookupsMadeThroughAutomationShowInTheWindow) {
    open(act::Generation::Act6);
    start();
    // The active view is fetched through the application object, so moves made on it must be
    // reflected by the window and its RecordList.
    const plat::OleVariant view = plat::OleVariant(plat::Variant(plat::CreateOleObject("ACTOLE.APPOBJECT"))).Get("Views").Call("GetActive");
    auto* list = window_->findChild<QTableView*>("RecordList");
    ASSERT_NE(list, nullptr);

    // GoTo to O'Brien selects row 2, the third contact in insertion order.
    view.Call("GoTo", ids_[2]);
    EXPECT_EQ(window_->CurrentId(), ids_[2]);
    EXPECT_EQ(list->currentIndex().row(), 2);

    // The lookup keeps only the two ids given, in the order given: Baker becomes current at row 0
    // and the list has 2 rows. Cecilia is then outside it, so GotoName throws.
    view.Call("CreateLookup", ids_[1] + ";" + ids_[0]);
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(window_->CurrentId(), ids_[1]);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_THROW(window_->GotoName("Cecilia"), plat::Exception);
}

// The CLSID written here names no registered class, and no TabCaption is written.
TEST_F(HostTest, AControlWhoseClassIsNotRegisteredLeavesAPlaceholder) {
    open(act::Generation::Act2005);
    plat::WritePrivateProfileString("Brindle", "CLSID", "2979CC6D-2552-4A5E-8913-A4485703A497", kPluginTabIni);
    start();
    // The window still keeps a control object, but Exists() is false and a "ControlPlaceholder"
    // label takes its place.
    ASSERT_NE(window_->Control(), nullptr);
    EXPECT_FALSE(window_->Control()->Exists());
    auto* placeholder = window_->findChild<QLabel*>("ControlPlaceholder");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->text().contains("not registered"));
    // With no TabCaption entry, the caption falls back to "Vantor", matching the braced-CLSID case
    // in PluginTabIniGivesClassAndCaption.
    EXPECT_EQ(window_->ControlTabCaption(), "Vantor");
    // Record navigation still works without the control, while WriteCaption throws because there
    // is no live control to write to.
    window_->Next();
    EXPECT_EQ(window_->CurrentId(), ids_[1]);
    EXPECT_THROW(window_->WriteCaption("SHOW"), plat::Exception);
}

TEST_F(HostTest, ScriptsRunTheirActionsOrNameTheLineThatFailed) {
    open(act::Generation::Act2005);
    start();
    struct Case {
        const char* script;
        const char* error;  // empty: runs
        int current;        // the contact in view afterwards
    };
    // In the first case "quit" ends the run before "prev", so Baker (index 1) stays in view and
    // the saved title survives to the final check. In the second case, comments and blank lines
    // are skipped and "  NEXT  " still counts as next, giving two moves to index 2.
    const Case cases[] = {
        {"goto bob\nset Title=Buyer\nsave\nquit\nprev", "", 1},
        {"# moves\n\nnext\n  NEXT  \n", "", 2},
        {"next\nnext\nnext", "line 3: next: This is the last record", 2},
        {"next\njump 3", "line 2: jump 3: unknown action", 0},
        {"goto Zed", "line 1: goto Zed: No record", 0},
        {"set Nonexistent=1", "line 1: set Nonexistent=1: This view has no field", 0},
        {"view people", "line 1: view people: the view is contacts, groups or companies", 0},
        {"wait soon", "line 1: wait soon: \"wait\" takes", 0},
        {"save now", "line 1: save now: \"save\" takes no argument", 0},
        {"tab", "line 1: tab: \"tab\" needs an argument", 0},
        {"menu Fly Away", "line 1: menu Fly Away: There is no command", 0},
        {"\x01\x02garbage\xff", "line 1:", 0},
    };
    // Each case starts from Adams and uses a fresh runner, so no position or error carries over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        window_->Goto(ids_[0]);
        TScriptRunner runner(*window_);
        // Run returns true exactly when the case expects no error, since !*c.error is true only
        // for an empty message.
        EXPECT_EQ(runner.Run(QString::fromLatin1(c.script)), !*c.error) << runner.Error().toStdString();
        if (*c.error) {
            EXPECT_TRUE(runner.Error().startsWith(QString::fromLatin1(c.error))) << runner.Error().toStdString();
        }
        EXPECT_EQ(window_->CurrentId(), ids_[c.current]);
    }
    // Only the first case saves, so Baker's title is "Buyer" after all cases have run.
    EXPECT_EQ(session_->Db().Value(act::Entity::Contact, ids_[1], "JOBTITLE"), "Buyer");
}

TEST_F(HostTest, ScreenshotWritesTheWindowAsPng) {
    open(act::Generation::Act2005);
    start();
    const QString file = home_.file("shots/window.png");
    TScriptRunner runner(*window_);
    // Switching to the group view first means the screenshot is taken after a view change inside
    // the same run.
    ASSERT_TRUE(runner.Run("view groups\nscreenshot " + file)) << runner.Error().toStdString();
    const QImage image(file, "PNG");
    // The PNG matches the window's size, so the whole window is captured, not one widget.
    EXPECT_EQ(image.size(), window_->size());
}

TEST_F(HostTest, TheProgramRunsAScriptOverItsDemoAndReportsTheFailingLine) {
    struct Case {
        const char* mode;
        const char* script;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"act2005", "next\nview companies\nscreenshot shot.png\nquit\n", 0, ""},
        {"act6", "next\nfly\n", 1, "line 2: fly: unknown action"},
    };
    // shot.png is removed before each case so a file from an earlier run cannot satisfy the check.
    // contains("") is always true, so the success case checks only the status and the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        writeFile(home_.file("script.txt"), c.script);
        QFile::remove(home_.file("shot.png"));
        QProcess program;
        program.setWorkingDirectory(home_.path());
        program.start(ACTHOST_PROGRAM, {"--mode", c.mode, "--demo", "--offscreen", "--script", home_.file("script.txt")});
        ASSERT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitCode(), c.status);
        EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardError()).contains(c.message));
        EXPECT_EQ(QFile::exists(home_.file("shot.png")), c.status == 0);
    }
}

// The control's Open DB dialog, driven as a user drives it, in each ACT! generation.
TEST_F(HostTest, TheProgramOpensTheDemoDatabaseThroughTheControlsDialog) {
    struct Case {
        const char* mode;
        const char* rows;  // the orders of the demo's first contact
    };
    const Case cases[] = {
        {"act2005", "10101\t1/17/2023\tchris.huffman@brindledemo.com\tBrindle Demo Inc.\t$1,680.00\tShipped\n"
                    "10102\t10/1/2023\tchris.huffman@brindledemo.com\tBrindle Demo Inc.\t$5,619.00\tPaid\n"
                    "1/2\n"},
        {"act6", "10117\t2/11/2023\tchris.huffman@brindledemo.com\tBrindle Demo Inc.\t$4,333.00\tInvoiced\n"
                 "10118\t2/26/2023\tchris.huffman@brindledemo.com\tBrindle Demo Inc.\t$570.00\tOpen\n"
                 "10119\t2/19/2024\tchris.huffman@brindledemo.com\tBrindle Demo Inc.\t$6,588.00\tShipped\n"
                 "10120\t2/12/2024\tchris.huffman@brindledemo.com\tBrindle Demo Inc.\t$285.00\tShipped\n"
                 "1/4\n"},
    };
    // Each case gets its own TempHome, so the second run sees nothing left by the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testsupport::TempHome home;
        // The linked path depends on the mode, e.g. "act/Linked ACT2005/Vantor Demo.mdb".
        const QString linked = QStringLiteral("act/Linked %1/Vantor Demo.mdb").arg(QString::fromLatin1(c.mode).toUpper());
        // rows ends in "\n", so the last section is empty and section -2 is the count line: "1/2"
        // for act2005 and "1/4" for act6. section('/', 1) then gives "2" or "4" for the first rows
        // check.
        const QString count = QString::fromLatin1(c.rows).section('\n', -2, -2);
        writeFile(home.file("script.txt"), ("# the start-up comes two seconds after the control is created\n"
                                            "clock advance 2.5\n"
                                            "tab Vantor\n"
                                            "click OpenDBBtn\n"
                                            "expect window Data Source Selection\n"
                                            "answer file \"" + linked + "\"\n"
                                            "click OpenDBBtn\n"
                                            "expect DatabaseFN " + home.file(linked) + "\n"
                                            "screenshot dialog.png\n"
                                            "click OK\n"
                                            "expect rows Grid1 " + count.section('/', 1) + "\n"
                                            "expect rows Grid1 " + count + "\n"
                                            "dump Grid1 grid.txt\n"
                                            "uilog ui.txt\n").toUtf8());
        QProcess program;
        program.setWorkingDirectory(home.path());
        program.start(ACTHOST_PROGRAM, {"--mode", c.mode, "--demo", "--offscreen", "--script", home.file("script.txt")});
        ASSERT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        QFile grid(home.file("grid.txt")), log(home.file("ui.txt"));
        ASSERT_TRUE(grid.open(QIODevice::ReadOnly));
        // The dump is a header line followed by the case's rows, count line included.
        EXPECT_EQ(QString::fromUtf8(grid.readAll()),
                  "Order Number\tOrder Date\tEmail\tCompany\tTotal\tStatus\n" + QString::fromUtf8(c.rows));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        // The UI log lists each dialog the script answered, in order: the data source window, then
        // the file prompt with the full path chosen.
        EXPECT_EQ(QString::fromUtf8(log.readAll()),
                  "dialog\tData Source Selection\t\tOK\n"
                  "open file\tSelect a database to associate with this contact\t\t" + home.file(linked) + "\n");
        EXPECT_FALSE(QImage(home.file("dialog.png")).isNull());
    }
}

// Under ACT! 6 the control finds the record in view by polling it: moving the clock runs the
// start-up and the polling timer as if the seconds had passed.
TEST_F(HostTest, TheClockRunsTheControlsTimersUnderAct6) {
    // Before any advance the grid has 0 rows. The two advances add up to 2.5 s and bring it to
    // "1/4". After next and a clock set, one more second gives "1/1".
    writeFile(home_.file("script.txt"), "tab Vantor\n"
                                        "expect rows Grid1 0\n"
                                        "clock advance 1\n"
                                        "clock advance 1.5\n"
                                        "expect rows Grid1 1/4\n"
                                        "next\n"
                                        "clock set 2027-03-01T09:00:00\n"
                                        "clock advance 1\n"
                                        "expect rows Grid1 1/1\n");
    QProcess program;
    program.setWorkingDirectory(home_.path());
    program.start(ACTHOST_PROGRAM, {"--mode", "act6", "--demo", "--offscreen", "--script", home_.file("script.txt")});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

// The database is given as a positional argument without --mode or --demo, and the ini names the
// test control so "caption crash" reaches it.
TEST_F(HostTest, AControlThatCrashesInsideALineEndsTheRunNamingIt) {
    open(act::Generation::Act2005);
    plat::WritePrivateProfileString("Brindle", "CLSID", testClassText(), kPluginTabIni);
    plat::WritePrivateProfileString("Brindle", "TabCaption", kTab, kPluginTabIni);
    writeFile(home_.file("script.txt"), "next\ncaption crash\nnext\n");
    QProcess program;
    program.start(ACTHOST_PROGRAM, {"--offscreen", "--script", home_.file("script.txt"), database_});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardError()).contains("acthost: line 2: caption crash: the program crashed"));
}

// Bare uppercase and braced lowercase CLSID text both resolve to the same class. A missing caption
// gives "Vantor", a missing section gives no tab, and text that is not a CLSID throws.
TEST(TabSourceTest, PluginTabIniGivesClassAndCaption) {
    struct Case {
        const char* clsid;  // nullptr: no section
        const char* caption;
        bool found;
        bool error;
        const char* expectedCaption;
    };
    const Case cases[] = {
        {"61106510-B3D4-4E90-9C5F-B2227D50AE52", "Linked Data", true, false, "Linked Data"},
        {"{61106510-b3d4-4e90-9c5f-b2227d50ae52}", nullptr, true, false, "Vantor"},
        {nullptr, nullptr, false, false, ""},
        {"not-a-class; rm -rf /", "x", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clsid ? c.clsid : "none");
        // Each case gets its own TempHome, so ini entries written for one case are not seen by the
        // next.
        testsupport::TempHome home;
        if (c.clsid)
            plat::WritePrivateProfileString("Brindle", "CLSID", c.clsid, kPluginTabIni);
        if (c.caption)
            plat::WritePrivateProfileString("Brindle", "TabCaption", c.caption, kPluginTabIni);
        if (c.error) {
            EXPECT_THROW(ReadPluginTab(), plat::Exception);
            continue;
        }
        const auto tab = ReadPluginTab();
        ASSERT_EQ(tab.has_value(), c.found);
        if (tab) {
            EXPECT_EQ(tab->Clsid, hosttest::kTestControlClsid);
            EXPECT_EQ(tab->Caption, c.expectedCaption);
        }
    }
}

// The tab file's STARTURL points at Brindle.htm, and the page supplies the class. With no page or
// an unreadable classid, the result falls back to kBrindleClsid; with no TITLE line, the caption
// is "Vantor".
TEST(TabSourceTest, TabFileGivesCaptionAndThePageItsClass) {
    testsupport::TempHome home;
    const QString folder = home.file("tabs");
    QDir().mkpath(folder);
    struct Case {
        const char* tabFile;  // nullptr: none
        const char* page;     // nullptr: none
        bool error;
        plat::CLSID clsid;
        const char* caption;
    };
    const QByteArray pageUrl = "STARTURL = \"file://" + home.file("Brindle.htm").toUtf8() + "\"\r\n";
    const QByteArray head = "ACT! Browser Control File Version 1.00\r\n[VIEW]\r\nTYPE = CONTACTTAB\r\n" + pageUrl;
    const QByteArray withTitle = head + "TITLE = \"Brindle Data\"\r\n";
    const QByteArray page = "<object classid='clsid:61106510-B3D4-4E90-9C5F-B2227D50AE52'></object>";
    const Case cases[] = {
        {withTitle.constData(), page.constData(), false, hosttest::kTestControlClsid, "Brindle Data"},
        {withTitle.constData(), nullptr, false, kBrindleClsid, "Brindle Data"},
        {head.constData(), "<object classid=\"clsid:nonsense\">", false, kBrindleClsid, "Vantor"},
        {"TITLE = \"x\"\r\n\x01\xff binary", nullptr, true, {}, ""},
        {nullptr, nullptr, false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabFile ? c.tabFile : "none");
        // Both files are removed before each case so a page or tab file from an earlier case
        // cannot leak into the next.
        QFile::remove(folder + "/brindle.CTL");
        QFile::remove(home.file("Brindle.htm"));
        if (c.tabFile)
            writeFile(folder + "/brindle.CTL", c.tabFile);
        if (c.page)
            writeFile(home.file("Brindle.htm"), c.page);
        if (c.error) {
            EXPECT_THROW(ReadTabFile(folder), plat::Exception);
            continue;
        }
        const auto tab = ReadTabFile(folder);
        // A tab is returned exactly when a tab file was written, even when its page is missing or
        // names no valid class.
        ASSERT_EQ(tab.has_value(), c.tabFile != nullptr);
        if (tab) {
            EXPECT_EQ(tab->Clsid, c.clsid);
            EXPECT_EQ(tab->Caption, c.caption);
        }
    }
}

}  // namespace

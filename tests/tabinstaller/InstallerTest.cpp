// The tab installer's flow on the in-process ACT! stand-in: installed generations, command
// lines and the user's answers, as tables; the tab file's bytes; the status window with ACT!
// opening its database late, Abort, ACT! closing and its failures; recorded paths that are not
// the product's stay untouched.
#include "tabinstaller/AxFormU.h"
#include "tabinstaller/CFGU.h"
#include "tabinstaller/MainxU.h"

#include "acthost/store/ActSession.h"
#include "acthost/store/ActStore.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/ui/UiAnswers.h"
#include "platform/ui/UserActions.h"
#include "tests/support/Printers.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace brcfg;

const QString kAppPaths = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");

void writeMachine(const QString& key, const QString& name, const QString& value) {
    plat::TRegistry reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// ACT! 6 runs (a live session in this process, its classes served here); the registry says
// which generations are installed.
class Installer : public ::testing::Test {
public:  // the cases' actions reach the fixture through a reference
    void SetUp() override {
        session_ = std::make_unique<act::TActSession>(act::Generation::Act6);
        cookies_ = act::RegisterClassesInProcess(*session_);
        session_->SetAlive(true);
        database_ = act::DefaultDemoPath(act::Generation::Act6);
        act::CreateDemoDatabase(database_, act::Generation::Act6);
        act6_ = home_.file("program files/ACT6");
        act2005_ = home_.file("program files/ACT");
    }
    void TearDown() override {
        act::RevokeClassesInProcess(cookies_);
        session_.reset();
    }

    void openDatabase() { session_->OpenDatabase(database_); }
    void install(bool act6, bool act2005) {
        if (act6) {
            QDir().mkpath(act6_);
            writeMachine(kAppPaths + "act.exe", "Path", act6_);
        }
        if (act2005) {
            QDir().mkpath(act2005_ + "/plugins");
            writeMachine(kAppPaths + "act7diag.exe", "Path", act2005_);
            writeMachine("\\SOFTWARE\\ACT\\Install", "InstallPath", act2005_);
        }
    }

    // Runs the program with the answers; `configuration` plays the user on the dialog
    // "Configuration" after noting what it offers in `offered`.
    int run(const QStringList& args, const QStringList& configuration = {}, const QString& answers = {}) {
        plat::ScopedUi ui;
        offered_.clear();
        ui.AnswerDialog(
            [&](QDialog& dialog) {
                auto& cfg = static_cast<TCFGDlg&>(dialog);
                offered_ << QStringLiteral("%1|%2%3|%4")
                                .arg(cfg.Edit1->text(), QString::fromLatin1(cfg.ACT6Chk->isChecked() ? "ticked" : "unticked"),
                                     QString::fromLatin1(cfg.ACT6Chk->isEnabled() ? "" : " disabled"),
                                     QString::fromLatin1(cfg.RemoveBtn->isVisibleTo(&cfg) ? "remove" : "no remove"));
                for (const QString& line : configuration) {
                    const auto [verb, arg] = plat::SplitName(line);
                    if (dialog.isVisible())
                        plat::RunWindowAction(&dialog, verb, arg);
                }
                return dialog.isVisible() ? plat::mrNone : dialog.result();
            },
            "Configuration");
        // A second Configuration dialog (ACT! 6 after ACT! 2005+ declined) would be unanswered.
        plat::QueueAnswers(ui, answers);
        TForm1 form(args);
        const int code = form.FormCreate();
        messages_ = ui.MessageTexts();
        dialogs_.clear();
        for (const plat::UiCall& call : ui.Calls())
            if (call.Kind == plat::UiCallKind::ShowModal)
                dialogs_ << call.Caption + "=" + call.Answer;
        return code;
    }

    QString tabFile() const { return session_->TabFileFolder() + "Brindle.ctl"; }
    QString pluginSection() const {
        const QStringList keys = plat::GetPrivateProfileSection("Brindle", "HwAct2005.ini");
        return keys.isEmpty() ? "<none>" : keys.join(";");
    }

    testsupport::TempHome home_;
    std::unique_ptr<act::TActSession> session_;
    std::vector<uint32_t> cookies_;
    QString database_, act6_, act2005_;
    QStringList offered_, messages_, dialogs_;
};

const QString kOk = QStringLiteral("click BitBtn1");
const QString kStatusOk = QStringLiteral("dialog Brindle Installation...\nclick OKBtn\n");

TEST_F(Installer, GenerationsCommandLinesAndAnswers) {
    const QString clsid = "CLSID=2979CC6D-2552-4A5E-8913-A4485703A497";
    struct Case {
        const char* name;
        bool act6, act2005;
        QStringList args;
        QStringList configuration;  // the user on the dialog
        int exit;
        QString offered;  // caption|ACT6Chk|RemoveBtn of the dialog(s)
        QString section;  // [Brindle] afterwards
        bool tabFile;     // Brindle.ctl afterwards
    };
    const QString saved = "CLSID=old;TabCaption=Saved Tab";
    const Case cases[] = {
        {"2005: OK", false, true, {}, {"type Edit1 My Tab", kOk}, 0, "Saved Tab|unticked disabled|remove", clsid + ";TabCaption=My Tab", true},
        {"2005: Cancel changes nothing", false, true, {}, {"click BitBtn2"}, 0, "Saved Tab|unticked disabled|remove", saved, true},
        {"2005: /regserver hides Remove", false, true, {"/regserver"}, {kOk}, 0, "Saved Tab|unticked disabled|no remove", clsid + ";TabCaption=Saved Tab", true},
        {"2005: Remove erases the section", false, true, {"other"}, {"click RemoveBtn"}, 0, "Saved Tab|unticked disabled|remove", "<none>", true},
        {"both: OK installs both", true, true, {}, {"type Edit1 Both", kOk}, 0, "Saved Tab|ticked|remove", clsid + ";TabCaption=Both", true},
        {"both: OK without ACT! 6", true, true, {}, {"check ACT6Chk off", kOk}, 0, "Saved Tab|ticked|remove", clsid + ";TabCaption=Saved Tab", true},
        {"both: Remove removes both", true, true, {}, {"click RemoveBtn"}, 0, "Saved Tab|ticked|remove", "<none>", false},
        {"both: Cancel", true, true, {}, {"click BitBtn2"}, 0, "Saved Tab|ticked|remove", saved, true},
        {"6: OK offers the default", true, false, {}, {kOk}, 0, "Vantor|ticked|remove", saved, true},
        {"6: Remove", true, false, {"/REGSERVERX"}, {"click RemoveBtn"}, 0, "Vantor|ticked|remove", saved, false},
        {"6: Cancel", true, false, {"/REGSERVER"}, {"click BitBtn2"}, 0, "Vantor|ticked|no remove", saved, true},
        {"none installed", false, false, {}, {}, 1, "", saved, true},
    };
    openDatabase();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::TRegistry(plat::HKEY_LOCAL_MACHINE).DeleteKey("\\SOFTWARE");
        install(c.act6, c.act2005);
        ASSERT_TRUE(plat::WritePrivateProfileString("Brindle", "CLSID", "old", "HwAct2005.ini"));
        ASSERT_TRUE(plat::WritePrivateProfileString("Brindle", "TabCaption", "Saved Tab", "HwAct2005.ini"));
        // A tab file from before, in the product's form.
        writeAll(tabFile(), TabFileBytes("/old/", "Before"));
        const QByteArray before = readAll(tabFile());

        EXPECT_EQ(run(c.args, c.configuration, kStatusOk), c.exit) << messages_.join('|').toStdString();
        EXPECT_EQ(offered_.join(" / "), c.offered);
        EXPECT_EQ(pluginSection(), c.section);
        EXPECT_EQ(QFile::exists(tabFile()), c.tabFile);
        const bool rewritten = c.act6 && c.configuration.contains(kOk) && !c.configuration.contains("check ACT6Chk off");
        if (c.tabFile)
            EXPECT_EQ(readAll(tabFile()) != before, rewritten);
        if (c.exit == 1)
            EXPECT_EQ(messages_, QStringList{"No ACT! was found to configure: neither ACT! 6 nor ACT! 2005 or later is installed."});
    }
}

TEST_F(Installer, TheTabFileHasItsFourteenLinesAndItsDate) {
    install(true, false);
    openDatabase();
    EXPECT_EQ(run({}, {"type Edit1 Linked Data Ü", kOk}, kStatusOk), 0);
    const QString exe = QCoreApplication::applicationDirPath() + "/";
    const QByteArray expected = "ACT! Browser Control File Version 1.00\r\n"
                                "## This is a Contact tab view for Vantor for ACT!\r\n"
                                "## Copyright (C) Vantor. All rights reserved.\r\n"
                                "\r\n"
                                "[VIEW]\r\n"
                                "TYPE = CONTACTTAB\r\n"
                                "\r\n"
                                "## The URL to launch when you select the tab\r\n"
                                "STARTURL = \"file://" + exe.toUtf8() + "Brindle.htm\"\r\n"
                                "\r\n"
                                "## The title that appears as the caption for the tab\r\n"
                                "TITLE = \"Linked Data \xDC\"\r\n"
                                "\r\n"
                                "PRIORITY = 3\r\n";
    EXPECT_EQ(readAll(tabFile()), expected);
    EXPECT_EQ(QFileInfo(tabFile()).lastModified(), QDateTime(QDate(1990, 4, 11), QTime(0, 0)));
    EXPECT_EQ(dialogs_, (QStringList{"Configuration=OK", "Brindle Installation...=OK"}));

    // Run again, and removed twice: the same files each time.
    EXPECT_EQ(run({}, {"type Edit1 Linked Data Ü", kOk}, kStatusOk), 0);
    EXPECT_EQ(readAll(tabFile()), expected);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run({}, {"click RemoveBtn"}, kStatusOk), 0);
        EXPECT_FALSE(QFile::exists(tabFile()));
    }
}

TEST_F(Installer, TheCaptionMustBeAbleToNameTheTab) {
    struct Case {
        QString caption;
        bool accepted;
    };
    const Case cases[] = {
        {"Vantor", true}, {"Orders & Invoices 2", true}, {"", false}, {"   ", false}, {"Say \"hi\"", false},
        {"a\\b", false},  {"a/b", false},               {"two\nlines", false}, {"tab\there", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        EXPECT_EQ(CaptionProblem(c.caption).isEmpty(), c.accepted);
    }
    // The dialog says why and stays open; the user then cancels: nothing was written.
    install(false, true);
    EXPECT_EQ(run({}, {"type Edit1 a/b", kOk, "click BitBtn2"}, "answer message OK\n"), 0);
    EXPECT_EQ(messages_, QStringList{"The caption of the tab cannot hold the character /."});
    EXPECT_EQ(pluginSection(), "<none>");
}

TEST_F(Installer, GetAppPathFallsBackToTheInstallKeyExceptForAct6) {
    writeMachine("\\SOFTWARE\\ACT\\Install", "InstallPath", "/opt/act");
    writeMachine(kAppPaths + "act8diag.exe", "Path", "/opt/act8");
    writeMachine(kAppPaths + "act7diag.exe", "Path", "");
    EXPECT_EQ(GetAppPath("act.exe"), "");
    EXPECT_EQ(GetAppPath("act7diag.exe"), "/opt/act");
    EXPECT_EQ(GetAppPath("act8diag.exe"), "/opt/act8");
    EXPECT_EQ(GetAppPath("actsage.exe"), "/opt/act");
    EXPECT_EQ(EnsureTrailingBackslash(""), "");
    EXPECT_EQ(EnsureTrailingBackslash("/opt/act"), "/opt/act/");
    EXPECT_EQ(EnsureTrailingBackslash("/opt/act/"), "/opt/act/");
}

TEST_F(Installer, AnEmptyAct2005FolderIsNoAct2005) {
    writeMachine("\\SOFTWARE\\ACT\\Install", "InstallPath", "");
    writeMachine(kAppPaths + "act7diag.exe", "Path", "");
    // The current folder has a plugins folder; it is not ACT!'s.
    const QString current = QDir::currentPath();
    QDir().mkpath(home_.file("cwd/plugins"));
    writeAll(home_.file("cwd/plugins/dependentsdll.xml"), "keep");
    QDir::setCurrent(home_.file("cwd"));
    const int code = run({});
    QDir::setCurrent(current);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(readAll(home_.file("cwd/plugins/dependentsdll.xml")), "keep");
    EXPECT_EQ(pluginSection(), "<none>");
}

// The user reads the status window's last text and closes it with OK when it offers OK.
void answerStatusWindow(plat::ScriptedUi& ui, QString& last) {
    ui.AnswerDialog(
        [&last](QDialog& dialog) {
            last = dialog.findChild<QLabel*>("StatusLbl")->text();
            if (dialog.findChild<QPushButton*>("OKBtn")->isVisible())
                plat::RunWindowAction(&dialog, "click", "OKBtn");
            return dialog.result();
        },
        "Brindle Installation...");
}

// What the status window shows while it waits, read from the window itself.
QString statusShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "ActForm" && w->isVisible())
            return w->findChild<QLabel*>("StatusLbl")->text() +
                   (w->findChild<QPushButton*>("AbortBtn")->isVisible() ? " [Abort]" : "");
    return "<no window>";
}

TEST_F(Installer, TheStatusWindowWaitsInSightForTheDatabase) {
    install(true, false);
    struct Case {
        const char* name;
        std::function<void(Installer&)> meanwhile;  // what happens while the window waits
        int exit;
        bool written;
        const char* last;  // the last status text, when the window ended with OK
    };
    const Case cases[] = {
        {"ACT! opens its database", [](Installer& t) { t.openDatabase(); }, 0, true,
         "\"Vantor\" has been installed. ACT! must first be restarted to use it."},
        {"the user aborts",
         [](Installer&) {
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (w->objectName() == "ActForm")
                     w->findChild<QPushButton*>("AbortBtn")->click();
         },
         2, false, nullptr},
        {"ACT! closes", [](Installer& t) { t.session_->SetAlive(false); }, 2, false,
         "Vantor can not connect with ACT! Please run Act! (with an open database) first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (session_->IsDatabaseOpen())
            session_->CloseDatabase();
        session_->SetAlive(true);
        QFile::remove(tabFile());
        QString seen;
        QTimer::singleShot(300, [&] {
            seen = statusShown();
            c.meanwhile(*this);
        });
        plat::ScopedUi ui;
        plat::QueueAnswers(ui, "dialog Configuration\nclick BitBtn1\n");
        QString last;
        answerStatusWindow(ui, last);
        TForm1 form({});
        EXPECT_EQ(form.FormCreate(), c.exit);
        EXPECT_EQ(seen, "Waiting for ACT to open a database... [Abort]");
        EXPECT_EQ(QFile::exists(tabFile()), c.written);
        if (c.last)
            EXPECT_EQ(last, c.last);
    }
}

TEST_F(Installer, FailuresOfActAndOfTheFolderEndWithTheirText) {
    install(true, false);
    openDatabase();
    const QString unreachable = home_.file("file.txt");
    writeAll(unreachable, "x");
    struct Case {
        const char* name;
        std::function<void(Installer&)> arrange;
        QString text;  // begins the last status text
    };
    const Case cases[] = {
        {"ACT! reports an error", [](Installer& t) { t.session_->FailMember("GetDefaultLocation"); },
         "Vantor can not connect with ACT! Please run Act! (with an open database) first."},
        {"empty location", [](Installer& t) { t.session_->SetTabFileFolder(""); },
         "Vantor can not connect with ACT! Please run Act! (with an open database) first."},
        {"missing folder", [&](Installer& t) { t.session_->SetTabFileFolder(unreachable + "/tabs/"); },
         "Vantor can not connect with ACT! Please run Act! (with an open database) first. (ACT!'s folder for tab files"},
        {"the name is a folder", [](Installer& t) { QDir().mkpath(t.tabFile()); },
         "Vantor could not write the tab file " + QString()},
    };
    const QString folder = session_->TabFileFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_->ClearFailures();
        session_->SetTabFileFolder(folder);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        c.arrange(*this);
        QString last;
        plat::ScopedUi ui;
        plat::QueueAnswers(ui, "dialog Configuration\nclick BitBtn1\n");
        answerStatusWindow(ui, last);
        TForm1 form({});
        EXPECT_EQ(form.FormCreate(), 2);
        EXPECT_TRUE(last.startsWith(c.text)) << last.toStdString();
        EXPECT_FALSE(QFileInfo(folder + "Brindle.ctl").isFile());
        EXPECT_FALSE(QFile::exists("/Brindle.ctl"));
    }
}

TEST_F(Installer, AnActThatDoesNotRunIsReported) {
    install(true, false);
    session_->SetAlive(false);
    EXPECT_EQ(run({}, {kOk}), 2);
    EXPECT_EQ(messages_, QStringList{"Error encountered trying to connect to ACT!"});
}

// The uninstaller's recorded paths: only the product's files in their folders go.
TEST_F(Installer, UnregisterDeletesOnlyWhatIsTheProducts) {
    install(true, true);
    openDatabase();
    const QString plugins = act2005_ + "/plugins/";
    const QString outside = home_.file("outside/");
    const QString control = home_.file("tabs6/");
    QDir().mkpath(outside);
    QDir().mkpath(control);
    writeAll(outside + "precious.dll", "precious");
    writeAll(outside + "Brindle.ctl", TabFileBytes("/x/", "Foreign folder"));
    struct Case {
        const char* name;
        QString plugPath;
        QString controlPath;
        std::function<void()> arrange;
        int exit;
        bool pluginGone;  // plugins/Brindle.dll
        bool tabGone;     // tabs6/brindle.ctl
    };
    const Case cases[] = {
        {"the product's files", plugins + "Brindle.dll", control, [] {}, 0, true, true},
        {"names in another case", plugins + "BRINDLE.DLL", control, [] {}, 0, true, true},
        {"nothing left to delete", plugins + "Brindle.dll", control,
         [&] {
             QFile::remove(plugins + "Brindle.dll");
             QFile::remove(control + "brindle.ctl");
         },
         0, true, true},
        {"plug-in outside the plugins folder", outside + "precious.dll", control, [] {}, 2, false, true},
        {"plug-in through a link out", plugins + "link.dll", control,
         [&] { QFile::link(outside + "precious.dll", plugins + "link.dll"); }, 2, false, true},
        {"plug-in through a parent link", plugins + "../../../outside/precious.dll", control, [] {}, 2, false, true},
        {"a foreign tab file", plugins + "Brindle.dll", control,
         [&] { writeAll(control + "brindle.ctl", "[VIEW]\r\nTITLE = \"Theirs\"\r\n"); }, 2, true, false},
        {"a tab file that is a link", plugins + "Brindle.dll", control,
         [&] {
             QFile::remove(control + "brindle.ctl");
             QFile::link(outside + "Brindle.ctl", control + "brindle.ctl");
         },
         2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(plugins + "Brindle.dll", "ours");
        QFile::remove(control + "brindle.ctl");
        QFile::remove(plugins + "link.dll");
        writeAll(control + "brindle.ctl", TabFileBytes("/opt/brindle/", "Ours"));
        ASSERT_TRUE(plat::WritePrivateProfileString("Setup", "PlugPath", c.plugPath, "Brindle.INI"));
        ASSERT_TRUE(plat::WritePrivateProfileString("Setup", "ControlPath", c.controlPath, "Brindle.INI"));
        ASSERT_TRUE(plat::WritePrivateProfileString("Brindle", "CLSID", "x", "HwAct2005.ini"));
        c.arrange();
        EXPECT_EQ(run({"/unregserver"}), c.exit);
        EXPECT_EQ(!QFile::exists(plugins + "Brindle.dll"), c.pluginGone);
        EXPECT_EQ(!QFileInfo::exists(control + "brindle.ctl") && !QFileInfo(control + "brindle.ctl").isSymLink(), c.tabGone);
        EXPECT_EQ(readAll(outside + "precious.dll"), "precious");
        EXPECT_EQ(readAll(outside + "Brindle.ctl"), TabFileBytes("/x/", "Foreign folder"));
        EXPECT_EQ(pluginSection(), "<none>");
    }
}

TEST_F(Installer, UnregisterWithoutARecordRemovesTheAct6TabThroughAct) {
    install(true, false);
    openDatabase();
    writeAll(tabFile(), TabFileBytes("/opt/brindle/", "Ours"));
    EXPECT_EQ(run({"/UNREGSERVER"}, {}, kStatusOk), 0);
    EXPECT_FALSE(QFile::exists(tabFile()));
    EXPECT_EQ(dialogs_, QStringList{"Brindle Installation...=OK"});
}

TEST_F(Installer, TheDependencyListsGoOnlyAsRegularFiles) {
    install(false, true);
    const QString appData = plat::GetAppDataDir() + "/ACT/ACT for Windows 8/";
    const QString outside = home_.file("keep.xml");
    writeAll(outside, "keep");
    struct Case {
        const char* name;
        bool link;
    };
    for (const Case c : {Case{"a file", false}, Case{"a link", true}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(appData + "dependentdlls.xml");
        QFile::remove(act2005_ + "/plugins/dependentsdll.xml");
        if (c.link) {
            QDir().mkpath(appData);
            QFile::link(outside, appData + "dependentdlls.xml");
            QFile::link(outside, act2005_ + "/plugins/dependentsdll.xml");
        } else {
            writeAll(appData + "dependentdlls.xml", "x");
            writeAll(act2005_ + "/plugins/dependentsdll.xml", "x");
        }
        EXPECT_EQ(run({}, {"click BitBtn2"}), 0);
        EXPECT_EQ(QFileInfo(appData + "dependentdlls.xml").isSymLink(), c.link);
        EXPECT_EQ(QFileInfo(act2005_ + "/plugins/dependentsdll.xml").isSymLink(), c.link);
        EXPECT_FALSE(QFileInfo(appData + "dependentdlls.xml").isFile() && !c.link);
        EXPECT_EQ(readAll(outside), "keep");
    }
}

}  // namespace

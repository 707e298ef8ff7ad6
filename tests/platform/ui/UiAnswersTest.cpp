// Answers written as text, for scripts and for programs that run without a human.
#include "platform/core/Exceptions.h"
#include "platform/ui/UiAnswers.h"
#include "tests/support/TempHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// A settings dialog as the programs show them: an OK button that closes it with mrOk, and a
// button that asks a question of its own.
class TSettingsDlg : public QDialog {
public:
    // The answer lines reach these controls by object name ("CaptionEdit", "KindList") or by shown
    // text ("Shared tab", "OK", "Ask"); the script names the check box without its ampersand and
    // still finds it.
    TSettingsDlg() {
        setWindowTitle("Tab Settings");
        Caption = new QLineEdit(this);
        Caption->setObjectName("CaptionEdit");
        Shared = new QCheckBox("&Shared tab", this);
        Kind = new QComboBox(this);
        Kind->setObjectName("KindList");
        Kind->addItems({"Contacts", "Groups", "Companies"});
        auto* ok = new QPushButton("OK", this);
        // OK closes the dialog through SetModalResult with mrOk, the value the test expects
        // ShowModal to return.
        connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrOk); });
        auto* ask = new QPushButton("Ask", this);
        // Ask opens a message box while the dialog is being played, so a queued message answer has
        // to be taken from inside a scripted dialog; the result is kept in Asked.
        connect(ask, &QPushButton::clicked, this, [this] { Asked = Ui().MessageBox("Sure?", "Tab Settings", MB_YESNO); });
    }
    QLineEdit* Caption;
    QCheckBox* Shared;
    QComboBox* Kind;
    // Stays 0 until Ask is clicked, so the test can tell whether the click really happened.
    int Asked = 0;
};

// Blank lines and lines starting with # are skipped, and the spaces around input text are trimmed.
// A quoted file name keeps its spaces and may be followed by a filter index; an unquoted one takes
// the rest of the line.
TEST(UiAnswers, AnswerLinesQueueAnswersOfEveryKind) {
    ScopedUi ui;
    QueueAnswers(ui, "# answers\n"
                     "answer message Retry\n"
                     "answer input  Smith & Sons \n"
                     "answer file \"/data/My Orders.mdb\" 2\n"
                     "answer file /data/Vantor Demo.mdb\n"
                     "answer folder /out\n"
                     "answer colour #FF8000\n"
                     "answer cancel input\n");
    // "Retry" answers a retry/cancel box with IDRETRY.
    EXPECT_EQ(Ui().MessageBox("Locked", "Vantor", MB_RETRYCANCEL), IDRETRY);
    QString value;
    EXPECT_TRUE(Ui().InputQuery("Name", "Name:", value));
    EXPECT_EQ(value, "Smith & Sons");
    // Answers are taken by kind, not strictly in queue order: "answer cancel input", queued last,
    // answers this second input query, which runs before the file answers are used, and makes it
    // return false.
    EXPECT_FALSE(Ui().InputQuery("Name", "Name:", value));
    TFileDialogOptions first, second;
    EXPECT_TRUE(Ui().OpenFile(first));
    EXPECT_EQ(first.FileName, "/data/My Orders.mdb");
    // The trailing 2 on the quoted line becomes the filter index.
    EXPECT_EQ(first.FilterIndex, 2);
    EXPECT_TRUE(Ui().OpenFile(second));
    EXPECT_EQ(second.FileName, "/data/Vantor Demo.mdb");
    QString folder;
    EXPECT_TRUE(Ui().ChooseFolder("Folder", folder));
    EXPECT_EQ(folder, "/out");
    QColor colour;
    EXPECT_TRUE(Ui().ChooseColor("Colour", colour));
    // #FF8000 reads as red 255, green 128, blue 0.
    EXPECT_EQ(colour, QColor(255, 128, 0));
    // All seven queued answers were used and no call went unanswered.
    EXPECT_EQ(ui.PendingAnswers(), 0);
    EXPECT_TRUE(ui.Unanswered().isEmpty());

    // A relative path is the current folder's.
    QueueAnswer(ui, "file Orders.mdb");
    TFileDialogOptions relative;
    EXPECT_TRUE(Ui().OpenFile(relative));
    // A relative name comes back as an absolute path under the current folder.
    EXPECT_EQ(relative.FileName, QDir::current().absoluteFilePath("Orders.mdb"));
}

TEST(UiAnswers, LinesOfNoKnownFormAreRefusedBeforeAnythingIsQueued) {
    const std::pair<const char*, const char*> cases[] = {
        {"answer message Perhaps", "line 1: \"answer message\" takes Yes"},
        {"answer message Yes\nanswer colour red", "line 2: \"answer colour\" takes #RRGGBB"},
        {"answer cancel everything", "line 1: \"answer cancel\" takes"},
        {"answer file \"/a b.mdb\" x", "line 1: the filter index"},
        {"answer shout loud", "line 1: an answer is message"},
        {"click OK", "line 1: a window action belongs to a \"dialog CAPTION\" line"},
        {"dialog Setup\ncheck Shared maybe", "line 2: \"check\" takes NAME on|off"},
        {"dialog Setup\nkey Ctrl+Nothing", "line 2: \"Ctrl+Nothing\" is no key"},
        {"dialog\n", "line 1: \"dialog\" takes the dialog's caption"},
        {"\n\nfly away", "line 3: unknown line \"fly\""},
    };
    // Each case gets a fresh ScriptedUi, so answers cannot carry over from one case to the next.
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        ScriptedUi ui;
        try {
            QueueAnswers(ui, QString::fromUtf8(text));
            // Reaching this line means the text was accepted, which is itself the failure.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            // Only the start of the message is compared, so each expected text is a prefix of a
            // longer explanation.
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(error))) << e.Message().toStdString();
        }
        // Checked after either outcome: a rejected text leaves no answer pending, even when its
        // first lines were valid.
        EXPECT_EQ(ui.PendingAnswers(), 0);
    }
}

// Window actions after "dialog CAPTION" play on the dialog with that caption. "tab settings"
// matches "Tab Settings" and "groups" picks "Groups", so both matches ignore case. "type" takes
// the rest of its line, and the message answer serves the box that Ask opens.
TEST(UiAnswers, DialogSettingsPlayTheUserOnTheDialogOfTheirCaption) {
    testsupport::TempHome home;
    const QString file = home.file("answers.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("dialog tab settings\n"
                  "type CaptionEdit Linked Data\n"
                  "check \"Shared tab\" on\n"
                  "choose KindList groups\n"
                  "click Ask\n"
                  "click OK\n"
                  "answer message Yes\n"
                  "dialog Tab Settings\n"
                  "click Nowhere\n");
    }
    // The variable is set only around the bind and unset straight after, so later calls in this
    // test see it unset.
    qputenv("BRINDLE_UI_ANSWERS", file.toUtf8());
    ScriptedUi* ui = BindUiAnswersFromEnvironment();
    qunsetenv("BRINDLE_UI_ANSWERS");
    ASSERT_NE(ui, nullptr);
    // Binding makes the returned ScriptedUi the one that Ui() hands out.
    EXPECT_EQ(&Ui(), ui);

    TSettingsDlg dialog;
    // The first dialog block runs in order: type, check, choose, click Ask (which takes the queued
    // Yes) and click OK, giving mrOk.
    EXPECT_EQ(Ui().ShowModal(dialog), mrOk);
    EXPECT_EQ(dialog.Caption->text(), "Linked Data");
    EXPECT_TRUE(dialog.Shared->isChecked());
    EXPECT_EQ(dialog.Kind->currentText(), "Groups");
    EXPECT_EQ(dialog.Asked, IDYES);

    // A setting that fails cancels the dialog and says why; a call without an answer is
    // cancelled and reported.
    testing::internal::CaptureStderr();
    TSettingsDlg again;
    EXPECT_EQ(Ui().ShowModal(again), mrCancel);
    // No message answer is left, so the box returns IDCANCEL and is reported with its kind,
    // caption and text separated by tabs.
    EXPECT_EQ(Ui().MessageBox("Really?", "Vantor", MB_YESNO), IDCANCEL);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("dialog \"Tab Settings\", line 9: nothing in the window \"Tab Settings\" is named or shows \"Nowhere\""), std::string::npos) << said;
    EXPECT_NE(said.find("unanswered, cancelled: message box\tVantor\tReally?"), std::string::npos) << said;
    BindUi(nullptr);

    qputenv("BRINDLE_UI_ANSWERS", home.file("missing.txt").toUtf8());
    // A named file that does not exist throws instead of returning null.
    EXPECT_THROW(BindUiAnswersFromEnvironment(), Exception);
    qunsetenv("BRINDLE_UI_ANSWERS");
    // With the variable unset, nothing is bound and the call returns nullptr.
    EXPECT_EQ(BindUiAnswersFromEnvironment(), nullptr);
}

}  // namespace

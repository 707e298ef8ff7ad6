/*
 * Tests the scripted UI service. ScopedUi binds a ScriptedUi as what Ui() returns for its
 * lifetime, and answers are queued by kind before the calls. Each call takes the first queued
 * answer of its kind that fits, records itself in Calls(), and gives a cancel result when none
 * fits. Dialog answers are functions that play the user on the real dialog, optionally matched by
 * caption, or the dialog can be shown live. TNameDlg raises a message box from its OK handler, so
 * one ShowModal uses both a dialog answer and a message answer.
 */
#include "platform/ui/ScriptedUi.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// A dialog as the system builds them: public fields, an OK button that asks before it closes.
class TNameDlg : public QDialog {
    Q_OBJECT
public:
    // The OK handler asks through Ui(), so under a ScopedUi the question takes a queued message
    // answer. Only IDYES sets mrOk; any other answer leaves the dialog open without a result.
    TNameDlg() {
        setObjectName("NameDlg");
        setWindowTitle("Contact name");
        NameEdit = new QLineEdit(this);
        OKBtn = new QPushButton("OK", this);
        connect(OKBtn, &QPushButton::clicked, this, [this] {
            if (Ui().MessageBox("Save the name?", "Vantor", MB_YESNO | MB_ICONQUESTION) == IDYES)
                SetModalResult(*this, mrOk);
        });
    }
    QLineEdit* NameEdit;
    QPushButton* OKBtn;
    // Counted in showEvent, so tests can check that a scripted dialog was shown exactly once.
    int ShowCount = 0;

protected:
    void showEvent(QShowEvent* event) override {
        ++ShowCount;
        QDialog::showEvent(event);
    }
};

TEST(ScriptedUi, AnswersInOrderAndRecordsEveryCall) {
    ScopedUi ui;
    ui.AnswerMessage(IDNO);
    ui.AnswerInput("Smith");
    ui.AnswerFolder("/data/out");
    // Queues a refusal for the next input call, which here is the masked password query after
    // "Smith" is used.
    ui.Cancel(UiAnswerKind::Input);
    // A modal-result code also serves as a message answer, taken here by MessageDlg.
    ui.AnswerMessage(mrYes);

    const unsigned flags = MB_YESNO | MB_ICONQUESTION | MB_TOPMOST;
    EXPECT_EQ(Ui().MessageBox("Overwrite?", "Vantor", flags), IDNO);
    QString name = "old";
    EXPECT_TRUE(Ui().InputQuery("Name", "Last name:", name));
    EXPECT_EQ(name, "Smith");
    QString folder = "/start";
    EXPECT_TRUE(Ui().ChooseFolder("Root folder", folder));
    EXPECT_EQ(folder, "/data/out");
    QString password = "keep";
    EXPECT_FALSE(Ui().InputQuery("Login", "Password:", password, true));
    EXPECT_EQ(password, "keep");
    EXPECT_EQ(Ui().MessageDlg("Delete the table?", mtConfirmation, mbYes | mbNo), mrYes);
    Ui().Beep();
    // ShellOpen needs no queued answer: it is false for the missing file and true for the web URL,
    // and both calls count as answered.
    EXPECT_FALSE(Ui().ShellOpen("/no/such/help.htm"));
    EXPECT_TRUE(Ui().ShellOpen("https://example.com/help"));

    EXPECT_TRUE(ui.Unanswered().isEmpty());
    EXPECT_EQ(ui.PendingAnswers(), 0);
    struct Expected {
        UiCallKind kind;
        QString caption, text;
        unsigned flags;
    };
    // InputQuery records 1 in Flags for the masked query. ChooseFolder records the starting folder
    // as its text. MessageDlg records its button set as flags and its type word as caption.
    const Expected expected[] = {
        {UiCallKind::MessageBox, "Vantor", "Overwrite?", flags},
        {UiCallKind::InputQuery, "Name", "Last name:", 0},
        {UiCallKind::ChooseFolder, "Root folder", "/start", 0},
        {UiCallKind::InputQuery, "Login", "Password:", 1},
        {UiCallKind::MessageDlg, "Confirm", "Delete the table?", mbYes | mbNo},
        {UiCallKind::Beep, "", "", 0},
        {UiCallKind::ShellOpen, "", "/no/such/help.htm", 0},
        {UiCallKind::ShellOpen, "", "https://example.com/help", 0},
    };
    ASSERT_EQ(ui.Calls().size(), std::ssize(expected));
    for (qsizetype i = 0; i < ui.Calls().size(); ++i) {
        const UiCall& call = ui.Calls()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(call.Kind, expected[i].kind);
        EXPECT_EQ(call.Caption, expected[i].caption);
        EXPECT_EQ(call.Text, expected[i].text);
        EXPECT_EQ(call.Flags, expected[i].flags);
        EXPECT_TRUE(call.Answered);
    }
    // The dialog type is kept in its own field next to the button flags.
    EXPECT_EQ(ui.Calls()[4].DlgType, mtConfirmation);
}

TEST(ScriptedUi, MessageDialogCaptionDefaultsToItsTypeWord) {
    // With no caption given, MessageDlg takes its type's word; a caption that is passed replaces
    // the word.
    const std::pair<TMsgDlgType, QString> cases[] = {{mtWarning, "Warning"},
                                                     {mtError, "Error"},
                                                     {mtInformation, "Information"},
                                                     {mtConfirmation, "Confirm"}};
    ScopedUi ui;
    for (const auto& [type, word] : cases) {
        ui.AnswerMessage(mrOk);
        EXPECT_EQ(Ui().MessageDlg("text", type, mbOK), mrOk);
        EXPECT_EQ(ui.Calls().last().Caption, word);
    }
    ui.AnswerMessage(mrOk);
    Ui().MessageDlg("text", mtError, mbOK, "SQL Connection");
    EXPECT_EQ(ui.Calls().last().Caption, "SQL Connection");
}

TEST(ScriptedUi, UnscriptedCallsGiveCancelAndAreListed) {
    // With nothing queued, message calls give the cancel code, file and folder calls return false
    // and keep their values, and ShowModal gives mrCancel without leaving the dialog shown.
    ScopedUi ui;
    EXPECT_EQ(Ui().MessageBox("a", "Vantor", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(Ui().MessageDlg("b", mtWarning, mbYes | mbNo), mrCancel);
    TFileDialogOptions options{.FileName = "kept.mdb"};
    EXPECT_FALSE(Ui().OpenFile(options));
    EXPECT_EQ(options.FileName, "kept.mdb");
    QString folder = "/kept";
    EXPECT_FALSE(Ui().ChooseFolder("c", folder));
    EXPECT_EQ(folder, "/kept");
    TNameDlg dialog;
    EXPECT_EQ(Ui().ShowModal(dialog), mrCancel);
    EXPECT_FALSE(dialog.isVisible());

    // An answer of another kind, or naming a button the box lacks, stays for a later call.
    ui.AnswerInput("later");
    // The queued input answer does not fit a message box, so it stays queued and the box gets
    // IDCANCEL.
    EXPECT_EQ(Ui().MessageBox("d", "Vantor", MB_OK), IDCANCEL);
    ui.Cancel(UiAnswerKind::Input);  // queued behind "later"
    QString value;
    EXPECT_TRUE(Ui().InputQuery("e", "p", value));
    EXPECT_EQ(value, "later");
    EXPECT_FALSE(Ui().InputQuery("f", "p", value));
    ui.AnswerMessage(IDYES);
    // IDYES names a button an MB_OK box lacks, so it stays queued, and the Yes/No box that follows
    // takes it.
    EXPECT_EQ(Ui().MessageBox("g", "Vantor", MB_OK), IDCANCEL);
    EXPECT_EQ(ui.PendingAnswers(), 1);
    EXPECT_EQ(Ui().MessageBox("h", "Vantor", MB_YESNO), IDYES);

    QStringList unanswered;
    for (const UiCall& call : ui.Unanswered())
        unanswered.append(call.Text.isEmpty() ? call.Caption : call.Text);
    EXPECT_EQ(unanswered, QStringList({"a", "b", "kept.mdb", "/kept", "Contact name", "d", "g"}));
    EXPECT_EQ(ui.PendingAnswers(), 0);
}

TEST(ScriptedUi, DialogScriptPlaysTheUserAndItsResultComesBack) {
    struct Case {
        int confirm;     // answer to the dialog's own question
        int expected;    // what ShowModal returns
    };
    // IDYES lets OK set mrOk. IDNO leaves the result unset, and ShowModal turns that into
    // mrCancel.
    for (const Case& c : {Case{IDYES, mrOk}, Case{IDNO, mrCancel}}) {
        SCOPED_TRACE(c.confirm);
        ScopedUi ui;
        TNameDlg dialog;
        ui.AnswerDialog([&](QDialog& shown) {
            auto& dlg = dynamic_cast<TNameDlg&>(shown);
            EXPECT_EQ(dlg.ShowCount, 1);
            dlg.NameEdit->setText("Ann");
            dlg.OKBtn->click();  // No leaves the dialog open, without a result
            return dlg.result();
        });
        ui.AnswerMessage(c.confirm);

        EXPECT_EQ(Ui().ShowModal(dialog), c.expected);
        EXPECT_EQ(dialog.result(), c.expected);
        EXPECT_EQ(dialog.NameEdit->text(), "Ann");
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(ui.Unanswered().isEmpty());
        // Two calls are recorded: the ShowModal with the dialog's class, object name and title,
        // then the box the OK handler raised.
        ASSERT_EQ(ui.Calls().size(), 2);
        EXPECT_EQ(ui.Calls()[0].Kind, UiCallKind::ShowModal);
        EXPECT_EQ(ui.Calls()[0].DialogClass, "TNameDlg");
        EXPECT_EQ(ui.Calls()[0].DialogName, "NameDlg");
        EXPECT_EQ(ui.Calls()[0].Caption, "Contact name");
        EXPECT_EQ(ui.Calls()[1].Text, "Save the name?");
    }

    ScopedUi ui;
    TNameDlg dialog;
    // A script may simply return a code. The dialog takes it as its result and is hidden
    // afterwards.
    ui.AnswerDialog([](QDialog&) { return mrYes; });
    EXPECT_EQ(Ui().ShowModal(dialog), mrYes);
    EXPECT_EQ(dialog.result(), mrYes);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ScriptedUi, FileAnswersFillTheOptions) {
    struct Case {
        QString defaultExt;
        QStringList chosen;
        int filterIndex;
        QStringList files;
        int resultIndex;
    };
    // A chosen name without an extension gains DefaultExt, even under a directory with a dot,
    // while a name with its own extension keeps it. An answer index of 0 keeps the options'
    // FilterIndex of 2, and any other index replaces it.
    const Case cases[] = {
        {"mdb", {"/d/report"}, 0, {"/d/report.mdb"}, 2},
        {"mdb", {"/d/report.txt"}, 1, {"/d/report.txt"}, 1},
        {"", {"/d/report"}, 0, {"/d/report"}, 2},
        {"mdb", {"/d.v1/report"}, 0, {"/d.v1/report.mdb"}, 2},
        {"mdb", {"/d/a.dbf", "/d/b"}, 0, {"/d/a.dbf", "/d/b.mdb"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.join(',').toStdString());
        ScopedUi ui;
        ui.AnswerFiles(c.chosen, c.filterIndex);
        TFileDialogOptions options{.Title = "Choose Access Database:",
                                   .Filter = "MS Access (*.mdb)|*.mdb|All files (*.*)|*.*",
                                   .FilterIndex = 2,
                                   .InitialDir = "/d",
                                   .DefaultExt = c.defaultExt,
                                   .FileName = "old.mdb",
                                   .MultiSelect = c.chosen.size() > 1};
        EXPECT_TRUE(Ui().SaveFile(options));
        EXPECT_EQ(options.Files, c.files);
        // FileName becomes the first chosen file.
        EXPECT_EQ(options.FileName, c.files.first());
        EXPECT_EQ(options.FilterIndex, c.resultIndex);
        const UiCall& call = ui.Calls().last();
        EXPECT_EQ(call.Kind, UiCallKind::SaveFile);
        EXPECT_EQ(call.Caption, "Choose Access Database:");
        // The call records the options as they were passed in, before the answer filled them.
        EXPECT_EQ(call.FileOptions.FileName, "old.mdb");
        EXPECT_EQ(call.FileOptions.InitialDir, "/d");
        EXPECT_EQ(call.FileOptions.Filter, "MS Access (*.mdb)|*.mdb|All files (*.*)|*.*");
    }

    ScopedUi ui;
    // A cancelled file answer returns false and leaves FileName and FilterIndex as they were, yet
    // the call counts as answered.
    ui.Cancel(UiAnswerKind::File);
    TFileDialogOptions options{.FilterIndex = 2, .FileName = "old.mdb"};
    EXPECT_FALSE(Ui().OpenFile(options));
    EXPECT_EQ(options.FileName, "old.mdb");
    EXPECT_EQ(options.FilterIndex, 2);
    EXPECT_EQ(ui.Calls().last().Kind, UiCallKind::OpenFile);
    EXPECT_TRUE(ui.Unanswered().isEmpty());
}

TEST(ScriptedUi, EachKindTakesItsOwnAnswersAndTheCallsKeepWhatTheyGave) {
    ScopedUi ui;
    QStringList told;
    // OnUnanswered fires for each call that found no fitting answer. A cancel counts as an answer,
    // so only the folder call is reported.
    ui.OnUnanswered = [&](const UiCall& call) { told << call.Caption; };
    ui.AnswerFile("/d/Orders.mdb", 2);
    ui.AnswerColour(QColor("#12ab34"));
    ui.AnswerMessage(IDNO);
    ui.AnswerInput("secret");
    ui.Cancel(UiAnswerKind::Colour);

    // Asked in another order than answered: each call takes the first answer of its kind.
    EXPECT_EQ(Ui().MessageBox("Overwrite?", "Vantor", MB_YESNO), IDNO);
    QColor colour(Qt::white);
    EXPECT_TRUE(Ui().ChooseColor("Grid colour", colour));
    EXPECT_EQ(colour, QColor("#12ab34"));
    EXPECT_FALSE(Ui().ChooseColor("Title colour", colour));
    EXPECT_EQ(colour, QColor("#12ab34"));
    QString password;
    EXPECT_TRUE(Ui().InputQuery("Login", "Password:", password, true));
    EXPECT_EQ(password, "secret");
    TFileDialogOptions options{.FileName = "old.mdb"};
    EXPECT_TRUE(Ui().OpenFile(options));
    EXPECT_EQ(options.FilterIndex, 2);
    QString folder = "/start";
    EXPECT_FALSE(Ui().ChooseFolder("Export folder", folder));

    QStringList lines;
    for (const UiCall& call : ui.Calls())
        lines << UiCallLine(call);
    // UiCallLine joins kind, caption, text and answer with tabs. A colour call's text is the
    // colour it started with, a masked input shows its answer as stars, and a call with nothing
    // queued shows "(no answer)".
    EXPECT_EQ(lines, QStringList({"message box\tVantor\tOverwrite?\tNo", "colour\tGrid colour\t#ffffff\t#12ab34",
                                  "colour\tTitle colour\t#12ab34\tCancel", "input\tLogin\tPassword:\t***",
                                  "open file\t\told.mdb\t/d/Orders.mdb", "folder\tExport folder\t/start\t(no answer)"}));
    EXPECT_EQ(told, QStringList({"Export folder"}));
}

TEST(ScriptedUi, DialogsAreAnsweredByCaptionOrShownLiveOrCancelled) {
    ScopedUi ui;
    TNameDlg dialog;
    // Answers with a caption are kept for the dialog whose title matches. The first one here stays
    // unused.
    ui.AnswerDialog([](QDialog&) { return mrNo; }, "Other dialog");
    ui.AnswerDialog([](QDialog&) { return mrYes; }, "&Contact Name");
    EXPECT_EQ(Ui().ShowModal(dialog), mrYes);  // the answer made for its caption, ignoring case and "&"
    EXPECT_EQ(ui.PendingAnswers(), 1);
    // The matching answer was used up, and the "Other dialog" answer does not match, so the call
    // is unanswered and gives mrCancel.
    EXPECT_EQ(Ui().ShowModal(dialog), mrCancel);  // none left for it
    EXPECT_FALSE(ui.Calls().last().Answered);

    // Live, the dialog runs its own loop; whatever plays the user closes it.
    ui.SetLiveDialogs(true);
    // Parented to the dialog and queued before ShowModal, so it runs inside the live modal loop
    // and ends it with SetModalResult.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isModal());
        dialog.NameEdit->setText("Bo");
        SetModalResult(dialog, mrOk);
    });
    EXPECT_EQ(Ui().ShowModal(dialog), mrOk);
    EXPECT_EQ(dialog.NameEdit->text(), "Bo");
    EXPECT_TRUE(ui.Calls().last().Answered);
    // A live result is recorded as its button word.
    EXPECT_EQ(ui.Calls().last().Answer, "OK");
    // ModalResultOf matches button words regardless of case and "&"; an unknown word gives mrNone.
    EXPECT_EQ(ModalResultOf("no to ALL"), mrNoToAll);
    EXPECT_EQ(ModalResultOf("&Retry"), mrRetry);
    EXPECT_EQ(ModalResultOf("maybe"), mrNone);
}

TEST(ScriptedUi, BusyCursorNests) {
    ScopedUi ui;
    {
        // TBusyCursor raises the busy depth for its scope and lowers it on exit, so nested
        // instances count up to 2 and back.
        TBusyCursor outer;
        {
            TBusyCursor inner;
            EXPECT_EQ(ui.BusyDepth(), 2);
        }
        EXPECT_EQ(ui.BusyDepth(), 1);
    }
    EXPECT_EQ(ui.BusyDepth(), 0);
    EXPECT_EQ(ui.PeakBusyDepth(), 2);
    // At depth zero, a stray off leaves the depth at zero, so the next on brings it to 1.
    Ui().SetBusyCursor(false);  // a stray "off" does not go below zero
    Ui().SetBusyCursor(true);
    EXPECT_EQ(ui.BusyDepth(), 1);
}

TEST(ScriptedUi, ScopedUiRestoresTheBindingItFound) {
    // Outside any ScopedUi, Ui() returns the production service, which is not a ScriptedUi.
    UiServices* production = &Ui();
    EXPECT_EQ(dynamic_cast<ScriptedUi*>(production), nullptr);
    {
        ScopedUi outer;
        EXPECT_EQ(&Ui(), &outer);
        {
            ScopedUi inner;
            EXPECT_EQ(&Ui(), &inner);
        }
        // Leaving the inner scope restores the outer binding, not the production one, so scopes
        // stack.
        EXPECT_EQ(&Ui(), &outer);
    }
    EXPECT_EQ(&Ui(), production);

    ScriptedUi bound;
    // BindUi binds without a scope, and passing nullptr returns Ui() to the production service.
    BindUi(&bound);
    EXPECT_EQ(&Ui(), &bound);
    BindUi(nullptr);
    EXPECT_EQ(&Ui(), production);
}

}  // namespace

#include "ScriptedUiTest.moc"

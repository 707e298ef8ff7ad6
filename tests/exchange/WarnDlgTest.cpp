// The backup warning before an exchange: the dialog's answers, and how the run takes them.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "exchange/WarnU.h"
#include "platform/jet/JetInstall.h"
#include "platform/ui/ScriptedUi.h"
#include "tests/support/TempHome.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace plat;

namespace {

class WarnDlg : public ::testing::Test {
protected:
    int Beeps() const {
        int beeps = 0;
        for (const UiCall& call : ui_.Calls())
            beeps += call.Kind == UiCallKind::Beep;
        return beeps;
    }

    testsupport::TempHome home_;
    ScopedUi ui_;
};

TEST_F(WarnDlg, AnswersBeepAndTellTheUserToWait) {
    const struct {
        const char* Answer;
        std::function<void(TWarnDlg&)> Act;
        int Result;
        bool Waits;
    } answers[] = {
        {"Yes", [](TWarnDlg& d) { d.YesBtn->click(); }, mrYes, false},
        {"No", [](TWarnDlg& d) { d.CancelBtn->click(); }, mrNo, true},
        {"close box", [](TWarnDlg& d) { d.close(); }, mrCancel, false},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.Answer);
        TWarnDlg dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Confirmation");
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(dialog.ShowWarnChk->text(), "Do NOT display this message again");
        dialog.Memo1->setPlainText("Back up first.");
        const int beeps = Beeps();
        ui_.AnswerDialog([&](QDialog&) {
            a.Act(dialog);
            return dialog.result();
        });
        EXPECT_EQ(Ui().ShowModal(dialog), a.Result);
        EXPECT_EQ(Beeps(), beeps + 1);
        EXPECT_EQ(dialog.Memo1->toPlainText(), a.Waits ? "Back up first.\nPlease wait..." : "Back up first.");
    }
}

// The run asks before it changes ACT! from the linked table; the check box counts only on Yes.
TEST_F(WarnDlg, TheRunGoesOnOnlyOnYesAndKeepsTheWarningOtherwise) {
    InstallJetEngine({QStringLiteral("3.6")}, false);
    gLogFile.clear();
    TBrindle form;
    form.bACT2005 = true;
    form.ACTMaster = false;
    const struct {
        const char* Answer;
        std::function<void(TWarnDlg&)> Act;
        bool RunGoesOn;
    } answers[] = {
        {"No", [](TWarnDlg& d) { d.CancelBtn->click(); }, false},
        {"close box", [](TWarnDlg& d) { d.close(); }, false},
        {"Yes", [](TWarnDlg& d) { d.YesBtn->click(); }, true},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.Answer);
        form.bWarnBackup = true;
        gLogFile.clear();
        ui_.AnswerDialog(
            [&](QDialog& dialog) {
                auto& warning = static_cast<TWarnDlg&>(dialog);
                EXPECT_TRUE(warning.Memo1->toPlainText().startsWith("Before updating either databases it is strongly"));
                warning.ShowWarnChk->setChecked(true);
                a.Act(warning);
                return warning.result();
            },
            "Confirmation");
        try {
            form.doSync(true);
        } catch (...) {
            // Without a linked table the run itself fails after the question.
        }
        if (!a.RunGoesOn) {
            QFile log(gLogFile);
            EXPECT_FALSE(!gLogFile.isEmpty() && log.open(QIODevice::ReadOnly) && log.readAll().contains("Dialog Closed: "))
                << "no wizard";
        }
        EXPECT_EQ(form.bWarnBackup, !a.RunGoesOn) << "the check box counts only on Yes";
        EXPECT_FALSE(form.ExchangeBusy);
    }
}

}  // namespace

// The rules of new tables that need no ACT!: the column each ACT! field type becomes in either
// generation, column and table names the engine takes, the progress dialog's steps, the first
// dialog's checks, and the text readers the copy uses.
#include "datasources/NewTableDlg.h"
#include "datasources/NewTableJob.h"

#include "platform/core/RtfText.h"
#include "platform/db/Fields.h"
#include "platform/db/OleFile.h"
#include "platform/messages/Messages.h"
#include "platform/ui/ScriptedUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace plat;

namespace {

struct TColumnCase {
    const char* Generation;  // "2005" or "6"
    int Entity;
    int FieldId;             // ACT! 6
    const char* Name;
    int ActType;             // TActField code (2005) or ACT! 6 type code
    int Length;              // ACT! 6
    bool Translate;
    int Type;                // -1: no column
    int Size;
};

TEST(NewTableColumns, EveryActFieldTypeGetsAColumnOfItsKindWideEnoughForItsValues) {
    using namespace db;
    const TColumnCase cases[] = {
        // ACT! 2005+: the catalogue's type codes.
        {"2005", 0, 0, "Company", 1, 0, false, ftString, 255},
        {"2005", 0, 0, "User 6", 3, 0, false, ftInteger, 0},
        {"2005", 0, 0, "User 9", 5, 0, false, ftBoolean, 0},
        {"2005", 0, 0, "User 7", 6, 0, false, ftFloat, 0},
        {"2005", 0, 0, "Annual Revenue", 7, 0, false, ftCurrency, 0},
        {"2005", 0, 0, "User 8", 9, 0, false, ftDate, 0},
        {"2005", 0, 0, "Edit Date", 11, 0, false, ftDateTime, 0},
        {"2005", 0, 0, "Photo", 15, 0, false, ftBlob, 0},
        {"2005", 0, 0, "User 10", 16, 0, false, ftMemo, 0},
        {"2005", 4, 0, "Attachment", 1, 0, false, ftBlob, 0},
        {"2005", 4, 0, "Regarding", 1, 0, false, ftMemo, 0},
        {"2005", 0, 0, "Manager ID", 3, 0, false, ftString, 50},
        {"2005", 0, 0, "UniqueID", 1, 0, true, ftGuid, 0},
        {"2005", 0, 0, "Odd", 99, 0, false, -1, 0},
        // ACT! 6: its own type codes and lengths.
        {"6", 0, 26, "Contact", 1, 64, false, ftString, 64},
        {"6", 0, 1, "Unique ID", 1, 0, false, ftString, 255},
        {"6", 0, 30, "State", 2, 20, false, ftString, 20},
        {"6", 0, 33, "Phone", 14, 32, false, ftString, 32},
        {"6", 0, 200, "E-mail", 15, 128, false, ftString, 128},
        {"6", 0, 42, "Web Site", 13, 128, false, ftString, 128},
        {"6", 0, 44, "Long Text", 1, 1000, false, ftMemo, 0},
        {"6", 0, 49, "User 6", 5, 0, false, ftInteger, 0},
        {"6", 0, 50, "User 7", 6, 0, false, ftFloat, 0},
        {"6", 0, 51, "User 8", 8, 0, false, ftDate, 0},
        {"6", 1, 28, "Start Date", 7, 0, false, ftDateTime, 0},
        {"6", 0, 2, "Create Date", 10, 0, false, ftDateTime, 0},
        {"6", 0, 60, "Call Time", 9, 0, false, ftString, 12},
        {"6", 0, 53, "User 10", 11, 0, false, ftMemo, 0},
        {"6", 0, 52, "User 9", 16, 0, false, ftBoolean, 0},
        {"6", 4, 25, "Type", 1, 0, false, ftString, 64},
        {"6", 4, 26, "Regarding", 1, 255, false, ftMemo, 0},
        {"6", 2, 27, "Type", 1, 0, false, ftString, 24},
        {"6", 0, 6, "Record Manager", 1, 0, true, ftString, 255},
        {"6", 1, 37, "Contact ID", 1, 12, true, ftString, 255},
        {"6", 1, 37, "Contact ID", 1, 12, false, ftString, 12},
        {"6", 0, 70, "Strange", 12, 0, false, -1, 0},
    };
    for (const TColumnCase& c : cases) {
        const bool act6 = QLatin1String(c.Generation) == QLatin1String("6");
        const std::optional<TNewColumn> column =
            act6 ? Act6Column(c.FieldId, QLatin1String(c.Name), c.ActType, c.Length, c.Entity, c.Translate)
                 : Act2005Column(QLatin1String(c.Name), c.ActType, c.Entity, c.Translate);
        SCOPED_TRACE(std::string(c.Generation) + " " + c.Name);
        if (c.Type < 0) {
            EXPECT_FALSE(column);
            continue;
        }
        ASSERT_TRUE(column);
        EXPECT_EQ(column->Type, c.Type);
        EXPECT_EQ(column->Size, c.Size);
        EXPECT_EQ(column->Field, QLatin1String(c.Name));
    }
}

TEST(NewTableColumns, NamesAreCleanedByTheEnginesRulesAndKeptUniqueWithTheirSourceField) {
    const QString longName = QString(70, 'x');
    QList<TNewColumn> columns;
    for (const QString& name : {QStringLiteral("E.Mail"), QStringLiteral("EMail"), QStringLiteral(" Lead!`[Name]"),
                                QStringLiteral("..."), longName, longName + "y", QStringLiteral("email")})
        columns.append(TNewColumn{name, name, 0, db::ftString, 255});
    SettleColumnNames(columns);
    QStringList names, fields;
    for (const TNewColumn& c : columns) {
        names << c.Name;
        fields << c.Field;
    }
    EXPECT_EQ(names, (QStringList{"EMail", "EMail_2", "LeadName", QString(64, 'x'), QString(62, 'x') + "_2", "email_3"}));
    EXPECT_EQ(fields, (QStringList{"E.Mail", "EMail", " Lead!`[Name]", longName, longName + "y", "email"}));
    EXPECT_TRUE(ValidTableName("Demo_1_Contacts"));
    for (const char* bad : {"", " lead", "a.b", "a!b", "a`b", "a[b", "a]b"})
        EXPECT_FALSE(ValidTableName(QLatin1String(bad))) << bad;
    EXPECT_FALSE(ValidTableName(QString(65, 'a')));
}

TEST(NewTableProgress, StepsReportAndNoticeAbortOnEveryEighthStepOrStepWithText) {
    TProgressDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vantor Progress"));
    bool pumped = false;
    dialog.AbortBtnClick();
    EXPECT_EQ(dialog.ProgressLbl->text(), QStringLiteral("Canceling...please wait"));
    for (int position = 1; position < 8; ++position)
        EXPECT_TRUE(dialog.StepProgress(QString(), position)) << position;
    EXPECT_FALSE(dialog.StepProgress(QString(), 8));
    EXPECT_EQ(dialog.ProgressBar1->value(), 8);

    TProgressDlg fresh;
    QTimer::singleShot(0, [&] { pumped = true; });
    EXPECT_TRUE(fresh.StepProgress(QStringLiteral("Creating Table..."), 0));
    EXPECT_TRUE(pumped);
    EXPECT_EQ(fresh.ProgressLbl->text(), QStringLiteral("Creating Table..."));
    fresh.AbortBtnClick();
    fresh.ProgressLbl->setText(QStringLiteral("shown"));
    fresh.AbortBtnClick();
    EXPECT_TRUE(fresh.Aborted);
    EXPECT_EQ(fresh.ProgressLbl->text(), QStringLiteral("shown"));

    TProgressDlg byMessage;
    EXPECT_EQ(SendMessage(byMessage.Handle(), TProgressDlg::UM_PROGRESS, 10, 50), 0);
    EXPECT_EQ(byMessage.ProgressBar1->maximum(), 50);
    EXPECT_EQ(byMessage.ProgressBar1->value(), 10);
    byMessage.AbortBtnClick();
    EXPECT_EQ(SendMessage(byMessage.Handle(), TProgressDlg::UM_PROGRESS, 11, 50), -1);
}

class NewTableDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        database_ = dir_.filePath("Linked.mdb");
        QFile file(database_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        dialog_.ExistingDatabase = database_;
        dialog_.ExistingTables = {"Orders"};
        dialog_.DatabaseName->setText(database_);
        dialog_.NewTableName->setText("Demo_1_Contacts");
        dialog_.NewNotesTablename->setText("Demo_1_Contacts_Notes");
        dialog_.IncNotesChk->setChecked(true);
        dialog_.IncNotesChkClick();
    }
    ScopedUi ui_;
    QTemporaryDir dir_;
    QString database_;
    TNewTableDlg dialog_;
};

TEST_F(NewTableDialog, BadNamesAreShownWithTheirControlAndExistingOnesAskAppendOrReplace) {
    EXPECT_FALSE(dialog_.TablesInvalid());
    dialog_.NewNotesTablename->setText("demo_1_contacts");
    EXPECT_TRUE(dialog_.TablesInvalid());
    EXPECT_EQ(dialog_.ProblemText, QStringLiteral("\"Notes\" tablename cannot be the same!"));
    EXPECT_EQ(dialog_.ProblemControl, dialog_.NewNotesTablename);
    dialog_.NewNotesTablename->setText("Notes.Old");
    dialog_.OKBtnClick();
    EXPECT_FALSE(dialog_.WarnLbl->isHidden());
    EXPECT_EQ(dialog_.WarnLbl->text(), QStringLiteral("\"Notes\" tablename is not valid!"));
    EXPECT_TRUE(ui_.Calls().isEmpty());  // not the "already exist" question

    // A table of the database named: append or replace.
    dialog_.NewNotesTablename->setText("orders");
    ui_.AnswerDialog([](QDialog& d) {
        static_cast<TNewTableExistsDlg&>(d).ReplaceRad->setChecked(true);
        return mrOk;
    });
    dialog_.OKBtnClick();
    EXPECT_EQ(dialog_.result(), mrOk);
    EXPECT_TRUE(dialog_.ReplaceExisting);
}

TEST_F(NewTableDialog, NamesAreCheckedInTheDatabaseNamedNotTheOneConnected) {
    const QString other = dir_.filePath("Other.mdb");
    QFile(other).open(QIODevice::WriteOnly);
    QString asked;
    dialog_.TablesOf = [&](const QString& path) {
        asked = path;
        return QStringList{"Demo_1_Contacts"};
    };
    dialog_.DatabaseName->setText(other);
    EXPECT_TRUE(dialog_.TablesInvalid());
    EXPECT_EQ(asked, other);
    EXPECT_EQ(dialog_.ProblemText, QStringLiteral("Tablename already exists or is not valid!"));
}

TEST_F(NewTableDialog, ANewDatabaseGetsTheMdbExtensionAfterYesAndOnlyAccessFilesTakeTables) {
    dialog_.DatabaseName->setText(dir_.filePath("Fresh"));
    ui_.AnswerMessage(IDYES);
    dialog_.OKBtnClick();
    EXPECT_EQ(dialog_.DatabaseName->text(), dir_.filePath("Fresh.mdb"));
    EXPECT_EQ(dialog_.result(), mrOk);

    for (const QString& bad : {dir_.filePath("missing/New.mdb"), dir_.path(), dir_.filePath("book.xls")}) {
        if (bad.endsWith(".xls"))
            QFile(bad).open(QIODevice::WriteOnly);
        dialog_.setResult(0);
        dialog_.DatabaseName->setText(bad);
        dialog_.OKBtnClick();
        EXPECT_EQ(dialog_.result(), 0) << bad.toStdString();
        EXPECT_FALSE(dialog_.WarnLbl->isHidden()) << bad.toStdString();
    }
}

TEST(NewTableText, RichTextBecomesItsPlainTextAndPlainTextPasses) {
    EXPECT_EQ(RtfToPlainText(QStringLiteral("Call O'Brien\r\nabout Zo\u00eb")), QStringLiteral("Call O'Brien\r\nabout Zo\u00eb"));
    EXPECT_EQ(RtfToPlainText(QStringLiteral(
                  "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                  "\\pard\\f0\\fs20 Met {\\b O'Brien} and Zo\\'eb\\par Next: \\{ok\\}\\tab \\u8364?5\\par}")),
              QStringLiteral("Met O'Brien and Zo\u00eb\nNext: {ok}\t\u20ac5"));
}

TEST(NewTableText, AnEmbeddedFileKeepsItsNameAndBytes) {
    const QByteArray bytes("\x00\x01picture\xff", 11);
    QString name;
    QByteArray back;
    ASSERT_TRUE(db::UnpackOleFile(db::PackOleFile(QStringLiteral("Zo\u00eb.png"), bytes), name, back));
    EXPECT_EQ(name, QStringLiteral("Zo\u00eb.png"));
    EXPECT_EQ(back, bytes);
    EXPECT_FALSE(db::UnpackOleFile(QByteArray("plain text"), name, back));
}

}  // namespace

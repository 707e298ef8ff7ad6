// The Data Exchange Wizard's own rules, driven as the exchange run drives it: fields set, Execute
// called, the user's actions played on the shown wizard through the scripted UI service.
#include "tests/exchange/UpdateWizFixture.h"

#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

using namespace plat;
using wiztest::Items;

namespace {

// Tests the Data Exchange Wizard through WizardFixture. Each test sets fields on a wizard, plays
// the user's clicks inside Run while Execute shows it, and checks list contents, page changes,
// message texts and files in the settings folder. Table-driven tests build a fresh TUpdateWizDlg
// for each case, often with Prepare, so no case sees another's state. Messages are answered
// through ui_ before the click that raises them and are read back with MessageTexts.
class UpdateWiz : public wiztest::WizardFixture {};

// The catalogue holds fields of entities 0, 1, 3 and 4, with Phone twice and a lowercase "city".
// Without IsACT2005, only the chosen entity's fields show, sorted without case and once each. With
// it, every field shows, duplicates included, unless the activity catalogue filters them.
TEST_F(UpdateWiz, TheActFieldListFollowsTheEntityAndTheHost) {
    TStringList catalogue;
    catalogue.SetOwnsObjects(true);
    const struct {
        const char* Name;
        int Entity;
    } fields[] = {{"Phone", 0}, {"city", 0}, {"Regarding", 1}, {"Details", 1}, {"Priority", 1},
                  {"Group Name", 3}, {"Note Text", 4}, {"Phone", 0}};
    for (const auto& f : fields)
        catalogue.AddObject(QString::fromLatin1(f.Name), new TActField(QString::fromLatin1(f.Name), f.Entity, 0, {}));
    const struct {
        bool Act2005;
        int RecordType;
        int Entity;  // index of ACTTables
        bool Activities;  // the catalogue is the activity catalogue
        QStringList Expected;
    } cases[] = {
        {false, 1, 0, false, {"city", "Phone"}},               // sorted ignoring case, once each
        {false, 1, 1, false, {"Details", "Priority", "Regarding"}},
        {false, 1, 3, false, {"Note Text"}},                   // the fourth item is notes/history
        {false, 3, 0, false, {"Group Name"}},                  // a group view's first item is groups
        {true, 1, 0, false, {"city", "Details", "Group Name", "Note Text", "Phone", "Phone", "Priority", "Regarding"}},
        {true, 1, 0, true, {"Details", "Regarding"}},          // activities offer their seven fields only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected.join(',').toStdString());
        TUpdateWizDlg wizard(nullptr);
        wizard.IsACT2005 = c.Act2005;
        wizard.RecordType = c.RecordType;
        // The activity catalogue is recognised by pointing ActivityFields at the same list that is
        // passed to ProcessDetailFields.
        wizard.ActivityFields = c.Activities ? &catalogue : nullptr;
        wizard.ACTTables->setCurrentIndex(c.Entity);
        wizard.ProcessDetailFields(catalogue);
        EXPECT_EQ(Items(wizard.ListBox1), c.Expected);
    }
}

TEST_F(UpdateWiz, MappingPairsFieldsAndGivesThemBack) {
    // w_ starts on the mapping page here: its catalogue and table fields are those of
    // WizardFixture::SetUp.
    Run([&] {
        // All Common: case is ignored; of two table fields differing in case the later is taken.
        w_.CommonBtn->click();
        // City matches both city and CITY; the later one, CITY, is paired and city stays in
        // ListBox2. Company and Phone have no match.
        EXPECT_EQ(Items(w_.ListBox3), QStringList({"City -> CITY", "Email -> EMAIL"}));
        EXPECT_EQ(Items(w_.ListBox1), QStringList({"Company", "Phone"}));
        EXPECT_EQ(Items(w_.ListBox2), QStringList({"city", "Customer", "Total"}));
        // A chosen ACT! field picks the table field of its name; Add pairs them at the top.
        Choose(w_.ListBox1, "Company");
        // Company alone leaves Add disabled, since no table field has that name.
        EXPECT_FALSE(w_.AddBtn->isEnabled());
        Choose(w_.ListBox2, "Customer");
        ASSERT_TRUE(w_.AddBtn->isEnabled());
        w_.AddBtn->click();
        EXPECT_EQ(Items(w_.ListBox3).first(), "Company -> Customer");
        // The arrows flip every line's first arrow, both ways.
        w_.RightBtn->click();
        EXPECT_EQ(Items(w_.ListBox3), QStringList({"Company <- Customer", "City <- CITY", "Email <- EMAIL"}));
        EXPECT_TRUE(w_.RightBtn->isHidden());
        w_.LeftBtn->click();
        EXPECT_EQ(Items(w_.ListBox3).first(), "Company -> Customer");
        // Delete gives a pair's fields back to their lists; Clear all of them.
        Choose(w_.ListBox3, "Company -> Customer");
        w_.DeleteBtn->click();
        EXPECT_TRUE(Items(w_.ListBox1).contains("Company"));
        EXPECT_TRUE(Items(w_.ListBox2).contains("Customer"));
        w_.ClearBtn->click();
        EXPECT_TRUE(Items(w_.ListBox3).isEmpty());
        // Clear restores both lists to their original order, not the order in which fields were
        // given back.
        EXPECT_EQ(Items(w_.ListBox1), QStringList({"City", "Company", "Email", "Phone"}));
        EXPECT_EQ(Items(w_.ListBox2), QStringList({"city", "CITY", "Customer", "EMAIL", "Total"}));
        // Next on the mapped fields needs a pair.
        w_.OKBtn->click();
        ASSERT_EQ(w_.PageControl1->currentWidget(), w_.MappedFields);
        // On MappedFields with no pair, a second Next leaves the page unchanged.
        w_.OKBtn->click();
        EXPECT_EQ(w_.PageControl1->currentWidget(), w_.MappedFields);
        w_.CancelBtn->click();
    });
}

// Each bitmap is saved one pixel wider (11 to 16), so the shown picture's width tells which file
// was loaded. OneMany3a is deleted, so its case shows none. Import hides ACTGrp when going to the
// table and AccessGrp's side otherwise per the table, and disables CreateNewChk.
TEST_F(UpdateWiz, PicturesAndGroupsFollowTheDirectionAndTheAction) {
    int width = 10;  // each picture its own width
    for (const char* name : {"OneMany1", "OneMany2", "OneMany3", "OneMany1a", "OneMany2a", "OneMany3a"})
        QImage(++width, 4, QImage::Format_RGB32).save(install_ + QLatin1String(name) + ".bmp");
    QFile::remove(install_ + "OneMany3a.bmp");
    const struct {
        bool ToTable;
        bool Import;
        bool Create;
        int Width;  // of the picture shown; 0 none
        bool ActGrp, AccessGrp;
    } cases[] = {
        {true, false, false, 11, true, true},   // OneMany1
        {true, false, true, 12, true, true},    // OneMany2
        {true, true, false, 13, true, false},   // OneMany3: no existing table rows are touched
        {false, false, false, 14, true, true},  // OneMany1a
        {false, false, true, 15, true, true},   // OneMany2a
        {false, true, false, 0, false, true},   // OneMany3a is missing: no picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Width);
        TUpdateWizDlg wizard(nullptr);
        wizard.InstallFolder = install_;
        wizard.RightBtn->setVisible(c.ToTable);
        wizard.LeftBtn->setVisible(!c.ToTable);
        (c.Import ? wizard.ImportNewRad : wizard.UpdateLinkRad)->setChecked(true);
        wizard.CreateNewChk->setChecked(c.Create);
        // Called directly so the picture and groups follow the radio and checkbox just set.
        wizard.UpdateLinkRadClick();
        const QPixmap shown = wizard.Image1->pixmap();
        EXPECT_EQ(shown.isNull() ? 0 : shown.width(), c.Width);
        EXPECT_EQ(!wizard.ACTGrp->isHidden(), c.ActGrp);
        EXPECT_EQ(!wizard.AccessGrp->isHidden(), c.AccessGrp);
        EXPECT_EQ(wizard.CreateNewChk->isEnabled(), !c.Import);
    }
}

TEST_F(UpdateWiz, AnotherEntityRetargetsTheMapAndSalesMayBeRefused) {
    // A notes map is saved under Orders.anh; choosing index 3 below loads it and sets MapFilePath
    // to it.
    TStringList notesMap(QStringList{"Regarding -> Customer"});
    notesMap.SaveToFile(settings_ + "Orders.anh");
    w_.SalesAvailable = false;
    Run([&] {
        w_.OKBtn->click();
        // Queued before the index change that raises the refusal, because SalesAvailable is false.
        ui_.AnswerMessage(IDOK);
        ChooseCombo(w_.ACTTables, 2);
        EXPECT_EQ(ui_.MessageTexts().value(0), "\"Sales\" not supported in this version of ACT!");
        // The refused choice falls back to index 0.
        EXPECT_EQ(w_.ACTTables->currentIndex(), 0);
        ChooseCombo(w_.ACTTables, 3);
        EXPECT_EQ(w_.MapFilePath, settings_ + "Orders.anh");
        EXPECT_EQ(Items(w_.ListBox3), QStringList({"Regarding -> Customer"}));
        // A mapped table field leaves ListBox2, so Customer is gone.
        EXPECT_FALSE(Items(w_.ListBox2).contains("Customer"));
        ChooseCombo(w_.ACTTables, 1);  // no activities map: the mapping starts empty
        // No Orders.aaa exists, so the path changes while the mapping stays empty.
        EXPECT_EQ(w_.MapFilePath, settings_ + "Orders.aaa");
        EXPECT_TRUE(Items(w_.ListBox3).isEmpty());
        w_.CancelBtn->click();
    });
}

// LeftBtn shown is the direction away from the table. Each click asks first: IDNO keeps the box
// ticked, IDYES unticks it, and both clicks show the same text.
TEST_F(UpdateWiz, UntickingUpdateFirstOnlyAsksAndNoKeepsIt) {
    w_.LeftBtn->show();
    w_.RightBtn->hide();
    Run([&] {
        GoTo(w_.Config);
        for (const int answer : {IDNO, IDYES}) {
            ui_.AnswerMessage(answer);
            w_.UpdateFirstOnlyChk->click();
            EXPECT_EQ(w_.UpdateFirstOnlyChk->isChecked(), answer == IDNO);
        }
        EXPECT_EQ(ui_.MessageTexts(), QStringList(2, "This will overwrite data in ALL matching ACT records.\r"));
        w_.CancelBtn->click();
    });
}

TEST_F(UpdateWiz, TheSummarySaysWhatWillBeDone) {
    const QString tail = "\n\n5. The following mapped fields will be included in the transfer:\n\nE-mail -> EMAIL";
    const struct {
        bool ToTable, Import, Create, ByLink;
        int Act, Access;
        QString Expected;
    } cases[] = {
        {true, false, true, true, 1, 2,
         "\n1. ACT data from the \"Contacts\" table will be transfered to the Access \"Orders\" table.\n\n"
         "2. Records that match the defined link relationship will be updated.\n"
         "   If a match is NOT found, a new record will be created.\n\n"
         "3. The current Loookup in the ACT table will be used.\n\n"
         "4. Only the current Record in the Access table will be used." + tail},
        {true, true, false, false, 0, 0,
         "\n1. ACT data from the \"Contacts\" table will be transfered to the Access \"Orders\" table.\n\n"
         "2. Records from the source table will be added as new records in the destination table\n\n"
         "3. All of the records in the ACT table will be used.\n\n"
         "4. No existing Access records will be affected" + tail},
        {false, false, false, false, 2, 1,
         "\n1. Access data from the \"Orders\" table will be transfered to the ACT \"Contacts\" table.\n\n"
         "2. Records that match the selection criteria below will be updated.\n\n"
         "3. Only the current Record in the ACT table will be used.\n\n"
         "4. The currently selected Records in the Access table will be used." + tail},
        {false, true, false, false, 0, 0,
         "\n1. Access data from the \"Orders\" table will be transfered to the ACT \"Contacts\" table.\n\n"
         "2. Records from the source table will be added as new records in the destination table\n\n"
         "3. No existing ACT records will be affected\n\n"
         "4. All of the records in the Access table will be used." + tail},
    };
    for (const auto& c : cases) {
        TUpdateWizDlg wizard(nullptr);
        Prepare(wizard);
        wizard.RightBtn->setVisible(c.ToTable);
        wizard.LeftBtn->setVisible(!c.ToTable);
        (c.Import ? wizard.ImportNewRad : wizard.UpdateLinkRad)->setChecked(true);
        wizard.CreateNewChk->setChecked(c.Create);
        wizard.MatchByLink = c.ByLink;
        wizard.ACTGrp->SetItemIndex(c.Act);
        wizard.AccessGrp->SetItemIndex(c.Access);
        QString memo;
        Run(wizard, [&] {
            // Because ListBox3 already has a line, GoTo never clicks All Common, so the memo's
            // fifth section holds only this pair.
            wizard.ListBox3->insertItem(0, "E-mail -> EMAIL");  // the memo repeats the lines as they stand
            GoTo(wizard, wizard.Summary);
            memo = wizard.Memo1->toPlainText();
            EXPECT_EQ(wizard.OKBtn->text(), "Finish");
            EXPECT_EQ(wizard.windowTitle(), "Data Exchange Confirmation");
            wizard.CancelBtn->click();
        });
        EXPECT_EQ(memo, c.Expected);
    }
}

TEST_F(UpdateWiz, FinishKeepsTheProfileFirstInTheListUsedLast) {
    for (const char* name : {"Older", "Firm"})
        TIniFile(settings_ + name + ".ini").WriteString("Setup", "x", "1");
    w_.ProfileList->addItems({"Older", "Firm"});
    w_.ProfileList->setCurrentIndex(-1);
    // The proposal is the run's default profile name.
    w_.ACTDbFile = "/act/Demo.dbf";
    w_.DatabasePath = "/data/Shop.mdb";
    w_.TableName = "Company Orders";
    TStringList map(QStringList{"E-mail -> EMAIL"});
    const int result = Run(
        [&] {
            EXPECT_EQ(w_.ProfileList->currentText(), DefaultProfileName("/act/Demo.dbf", "/data/Shop.mdb", "Company Orders"));
            // DefaultProfileName joins the base names of the two files and the table name: Demo +
            // Shop + "Company Orders".
            EXPECT_EQ(w_.ProfileName, "DemoShopCompany Orders");
            EXPECT_FALSE(w_.LoadBtn->isEnabled());
            w_.ApplyBtn->click();
        },
        false, &map);
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(w_.NoRunNow) << "Apply saves and does not exchange";
    const TIniFile ini(w_.SettingsINI);
    // Apply puts the saved profile first as prf0 and shifts the listed ones down in their list
    // order, then records it as DefaultProfile.
    EXPECT_EQ(ini.ReadString("MRU_Profiles", "prf0", ""), "DemoShopCompany Orders");
    EXPECT_EQ(ini.ReadString("MRU_Profiles", "prf1", ""), "Older");
    EXPECT_EQ(ini.ReadString("MRU_Profiles", "prf2", ""), "Firm");
    EXPECT_EQ(ini.ReadString("Setup", "DefaultProfile", ""), "DemoShopCompany Orders");
    EXPECT_EQ(map.toQStringList(), QStringList({"E-mail -> EMAIL"}));
}

// "a/b" and "sub/../victim" contain separators and so cannot be profile file names. Load and Apply
// are enabled by hand to reach the check; each one shows the reason and the wizard stays open.
TEST_F(UpdateWiz, ProfileNamesThatCannotBeFilesAreRefused) {
    TIniFile(settings_ + "Keep.ini").WriteString("Setup", "x", "1");
    QDir().mkpath(settings_ + "sub");
    TIniFile(settings_ + "victim.ini").WriteString("Setup", "x", "1");
    w_.ProfileList->addItems({"Keep", "sub/../victim", "Other"});
    w_.ProfileList->setCurrentIndex(-1);
    const int result = Run([&] {
        // Load, Apply and Finish refuse the name with the reason, and the wizard stays.
        w_.ProfileList->setEditText("a/b");
        for (QPushButton* button : {w_.LoadBtn, w_.ApplyBtn}) {
            ui_.AnswerMessage(IDOK);
            button->setEnabled(true);
            button->click();
            EXPECT_TRUE(w_.isVisible());
        }
        EXPECT_EQ(ui_.MessageTexts().size(), 2);
        EXPECT_TRUE(ui_.MessageTexts().value(0).startsWith("\"a/b\" cannot be a profile name"));
        EXPECT_FALSE(w_.LoadRequested);
        // Delete: the item goes, but a name that is no file name deletes no file.
        w_.ProfileList->setCurrentIndex(1);
        ClickDelete();
        EXPECT_EQ(Items(w_.ProfileList), QStringList({"Keep", "Other"}));
        EXPECT_TRUE(FileExists(settings_ + "victim.ini"));
        // A listed profile's INI goes; its map copies stay.
        TStringList(QStringList{"A -> B"}).SaveToFile(settings_ + "Keep.aam");
        w_.ProfileList->setCurrentIndex(0);
        // After the delete at index 1, index 0 is Keep; its INI is removed while Keep.aam is not.
        ClickDelete();
        EXPECT_FALSE(FileExists(settings_ + "Keep.ini"));
        EXPECT_TRUE(FileExists(settings_ + "Keep.aam"));
        // The last one stays.
        ui_.AnswerMessage(IDOK);
        // Only Other is left, so the delete is refused with a message.
        ClickDelete();
        EXPECT_EQ(ui_.MessageTexts().value(2), "Must have at least one Profile listed!");
        EXPECT_EQ(Items(w_.ProfileList), QStringList({"Other"}));
        // Load of another listed name ends the wizard with Retry.
        w_.ProfileList->setEditText("Other");
        // Called by hand so LoadBtn follows the edited text.
        w_.ProfileListChange();
        ASSERT_TRUE(w_.LoadBtn->isEnabled());
        w_.LoadBtn->click();
    });
    // Loading another listed profile ends Execute with mrRetry and sets LoadRequested.
    EXPECT_EQ(result, mrRetry);
    EXPECT_TRUE(w_.LoadRequested);
}

// With the supplemental import ticked, ListBox1 shows the chosen kind's catalogue, sorted. History
// uses NoteFields here, Opportunities uses OpportunityFields, and unticking brings back the main
// catalogue and disables the kind radios.
TEST_F(UpdateWiz, TheSupplementalImportOffersItsCatalogues) {
    TStringList notes(QStringList{"Regarding", "Note Text"}), opportunities(QStringList{"Stage", "Amount"});
    w_.IsACT2005 = true;
    w_.NoteFields = &notes;
    w_.OpportunityFields = &opportunities;
    w_.ImportSupChk->setChecked(true);
    w_.NotesRad->setChecked(false);
    w_.HistoryRad->setChecked(true);
    Run([&] {
        EXPECT_EQ(Items(w_.ListBox1), QStringList({"Note Text", "Regarding"}));
        EXPECT_TRUE(w_.OpportunitiesRad->isEnabled());
        w_.OpportunitiesRad->click();
        EXPECT_FALSE(w_.HistoryRad->isChecked()) << "one kind at a time";
        EXPECT_EQ(Items(w_.ListBox1), QStringList({"Amount", "Stage"}));
        w_.ImportSupChk->click();
        EXPECT_FALSE(w_.OpportunitiesRad->isEnabled());
        EXPECT_EQ(Items(w_.ListBox1), QStringList({"City", "Company", "Email", "Phone"}));
        w_.CancelBtn->click();
    });
}

// Codes are read from phone.fmt in ACTAppPath first, then in the install folder, and default to
// "1" when neither file exists. Each line gives the code before its tab; a blank line adds
// nothing. LastCountryCode picks the current entry.
TEST_F(UpdateWiz, CountryCodesComeFromPhoneFormats) {
    const QString act = home_.file("act/");
    QDir().mkpath(act);
    const struct {
        QString ActFile, InstallFile;
        QStringList Expected;
    } cases[] = {
        {"44\tUnited Kingdom\r\n1\tUnited States\r\n", "7\tRussia\r\n", {"44", "1"}},
        {"", "7\tRussia\r\n\r\n353\tIreland\r\n", {"7", "353"}},
        {"", "", {"1"}},
    };
    for (const auto& c : cases) {
        // Each case writes or removes both files so no file is left over from the previous case.
        for (const auto& [folder, text] : {std::pair{act, c.ActFile}, std::pair{install_, c.InstallFile}}) {
            QFile file(folder + "phone.fmt");
            if (text.isEmpty())
                file.remove();
            else if (file.open(QIODevice::WriteOnly))
                file.write(text.toLatin1());
        }
        TUpdateWizDlg wizard(nullptr);
        Prepare(wizard);
        wizard.ACTAppPath = act;
        wizard.LastCountryCode = c.Expected.last();
        Run(wizard, [&] {
            EXPECT_EQ(Items(wizard.CountryCodes), c.Expected);
            EXPECT_EQ(wizard.CountryCodes->currentText(), c.Expected.last());
            wizard.CancelBtn->click();
        });
    }
}

}  // namespace

/*
 * Shared fixture for the wizard tests. SetUp binds the scripted UI, makes settings and install
 * folders in a temporary home, fills a catalogue of four fields and a list of five table fields,
 * and prepares the fixture's own wizard w_. Run registers an answer for the wizard's dialog that
 * plays the user's actions while Execute shows it, then returns the modal result. Choose,
 * ChooseCombo and GoTo emit the signals a real click would. TearDown unbinds the UI and clears the
 * test tick count and time that derived fixtures may set.
 */
#pragma once
// The wizard as the exchange run shows it: a catalogue of ACT! fields, a table's fields, the
// settings folder of a test home, and the user's actions played while it is shown.
#include "control/ActFieldsU.h"
#include "exchange/MapLines.h"
#include "exchange/UpdateWizU.h"
#include "platform/classes/Classes.h"
#include "platform/timing/Clock.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/widgets/RadioGroup.h"
#include "tests/support/TempHome.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace wiztest {

// Row texts in list order, for comparing against an expected QStringList.
inline QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

inline QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

class WizardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        plat::BindUi(&ui_);
        settings_ = home_.file("settings/");
        install_ = home_.file("install/");
        QDir().mkpath(settings_);
        QDir().mkpath(install_);
        catalogue_.SetOwnsObjects(true);
        for (const char* name : {"City", "Company", "Email", "Phone"})
            catalogue_.AddObject(QLatin1String(name), new TActField(QLatin1String(name), 0, 0, {}));
        // "city" and "CITY" differ only in case, so All Common's case rules have something to
        // choose between.
        for (const char* name : {"city", "CITY", "Customer", "EMAIL", "Total"})
            tableFields_.Add(QLatin1String(name));
        Prepare(w_);
    }
    void TearDown() override {
        plat::BindUi(nullptr);
        plat::SetTestTickCount(std::nullopt);
        plat::SetTestDateTime(std::nullopt);
    }

    // What the run sets before Execute.
    void Prepare(TUpdateWizDlg& wizard) const {
        wizard.SettingsPath = settings_;
        wizard.SettingsINI = settings_ + "brindle.ini";
        wizard.InstallFolder = install_;
        wizard.MapFilePath = settings_ + "Orders.aam";
        wizard.AccessTables->addItem("Orders");
        wizard.AccessTables->setEditText("Orders");
        // RightBtn shown and LeftBtn hidden is the direction the table-driven tests call ToTable.
        wizard.RightBtn->show();
        wizard.LeftBtn->hide();
    }

    // Execute with `user` acting while the wizard is shown; the modal result.
    int Run(TUpdateWizDlg& wizard, const std::function<void()>& user, bool unattended = false,
            plat::TStringList* map = nullptr) {
        // Registered before Execute because Execute shows the wizard modally and returns only
        // after it closes. The answer returns dialog.result(), so the user's own Finish, Apply or
        // Cancel decides the value Run returns.
        ui_.AnswerDialog(
            [&](QDialog& dialog) {
                user();
                return dialog.result();
            },
            "Data Exchange Wizard");
        // Used when the test passes no map, so Execute always receives a list.
        plat::TStringList none;
        return wizard.Execute(unattended, catalogue_, map ? *map : none, tableFields_);
    }
    int Run(const std::function<void()>& user, bool unattended = false, plat::TStringList* map = nullptr) {
        return Run(w_, user, unattended, map);
    }

    static void Choose(QListWidget* list, const QString& item) {
        const QList<QListWidgetItem*> found = list->findItems(item, Qt::MatchExactly);
        // Fails the test with the missing text rather than clicking nothing.
        ASSERT_FALSE(found.isEmpty()) << item.toStdString();
        list->setCurrentItem(found.first());
        // Emitted by hand because setCurrentItem alone does not emit itemClicked, and the wizard
        // reacts to the click.
        emit list->itemClicked(found.first());
    }
    static void ChooseCombo(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
        // emitted here.
        emit combo->activated(index);
    }
    // Next until the page shows; the mapped fields get their common pairs on the way.
    static void GoTo(TUpdateWizDlg& wizard, QWidget* page) {
        // At most four Next clicks. On an empty MappedFields page, All Common is clicked first
        // because Next needs a pair there; the assert fails if the page is still not reached.
        for (int i = 0; i < 4 && wizard.PageControl1->currentWidget() != page; ++i) {
            if (wizard.PageControl1->currentWidget() == wizard.MappedFields && wizard.ListBox3->count() == 0)
                wizard.CommonBtn->click();
            wizard.OKBtn->click();
        }
        ASSERT_EQ(wizard.PageControl1->currentWidget(), page);
    }
    void GoTo(QWidget* page) { GoTo(w_, page); }
    void ClickDelete() { w_.PopupMenu1->findChild<QAction*>("Delete1")->trigger(); }

    testsupport::TempHome home_;
    plat::ScriptedUi ui_;
    QString settings_, install_;
    plat::TStringList catalogue_, tableFields_;
    // Created without a parent and prepared once in SetUp; the table-driven tests build their own
    // wizards instead.
    TUpdateWizDlg w_{nullptr};
};

}  // namespace wiztest

/*
 * Checks the Qt-backed UI layer: turning pipe-separated filter text into Qt name filters, deciding
 * which targets ShellOpenTarget hands to the desktop, nesting the busy cursor over the
 * application's override cursor, and mapping dialog and message-box results to their codes. The
 * dialog tests queue a zero-delay timer with whenShown before making the blocking call. The action
 * then runs inside the modal loop on the first visible widget of the wanted type, checks it and
 * ends it.
 */
#include "platform/ui/QtUi.h"

#include "tests/support/TempHome.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace plat;

namespace {

TEST(QtUi, ConvertsFilterTextToNameFilters) {
    // Descriptions and patterns alternate between '|'. "*.*" becomes "*", and patterns split by
    // ';' are joined with spaces. A trailing bracket in the description is replaced by the
    // patterns, as with "Reports (monthly)". An empty pattern means "*", and a description left
    // without a pattern is dropped.
    const std::pair<QString, QStringList> cases[] = {
        {"Access (*.mdb)|*.mdb|All files (*.*)|*.*", {"Access (*.mdb)", "All files (*)"}},
        {"Text files|*.txt;*.csv", {"Text files (*.txt *.csv)"}},
        {"Text (*.txt; *.csv)|*.txt; *.csv", {"Text (*.txt *.csv)"}},
        {"dBase III (*.dbf)|*.dbf|UDL Files (*.UDL)|*.UDL",
         {"dBase III (*.dbf)", "UDL Files (*.UDL)"}},
        {"Reports (monthly)|*.rpt", {"Reports (*.rpt)"}},
        {"|*.mdb", {"(*.mdb)"}},
        {"Anything|", {"Anything (*)"}},
        {"A|*.a|Dangling", {"A (*.a)"}},
        {"Dangling", {}},
        {"", {}},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(QtNameFilters(filter), expected) << filter.toStdString();
}

TEST(QtUi, ShellOpenHandsOnOnlyDataFilesAndWebTargets) {
    testsupport::TempHome home;
    // Writes a one-byte file with owner read and write plus any extra permission, so the exec bit
    // alone separates the script from help.htm.
    const auto make = [&](const QString& name, QFile::Permissions extra = {}) {
        QFile file(home.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | extra);
        return file.fileName();
    };
    const QString help = make("help.htm");
    const QString script = make("tool", QFile::ExeOwner);
    const QString launcher = make("launch.desktop");
    const QString windowsProgram = make("setup.EXE");
    QDir(home.path()).mkdir("folder");

    // Existing, non-executable local files open as file URLs: surrounding spaces are trimmed and a
    // fragment is kept. http, https and mailto pass through only with something after the scheme.
    // Missing files, folders, executables, launchers, program extensions, drive paths and other
    // schemes give no target, even when an executable is reached through a file URL with a
    // fragment.
    const std::pair<QString, std::optional<QUrl>> cases[] = {
        {help, QUrl::fromLocalFile(help)},
        {"  " + help + " ", QUrl::fromLocalFile(help)},
        {QUrl::fromLocalFile(help).toString(), QUrl::fromLocalFile(help)},
        {QUrl::fromLocalFile(help).toString() + "#export", QUrl(QUrl::fromLocalFile(help).toString() + "#export")},
        {QUrl::fromLocalFile(script).toString() + "#export", std::nullopt},
        {"https://example.com/help", QUrl("https://example.com/help")},
        {"http://example.com/a b", QUrl("http://example.com/a b")},
        {"mailto:someone@example.com", QUrl("mailto:someone@example.com")},
        {home.file("missing.htm"), std::nullopt},
        {home.file("folder"), std::nullopt},
        {script, std::nullopt},
        {QUrl::fromLocalFile(script).toString(), std::nullopt},
        {launcher, std::nullopt},
        {windowsProgram, std::nullopt},
        {"C:\\Windows\\notepad.exe", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"ftp://example.com/file", std::nullopt},
        {"smb://server/share", std::nullopt},
        {"http:", std::nullopt},
        {"mailto:", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(ShellOpenTarget(target), expected) << target.toStdString();
}

TEST(QtUi, BusyCursorNestsOverTheOverrideCursor) {
    QtUi ui;
    const auto shape = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? std::optional(cursor->shape()) : std::nullopt;
    };
    // Two ons and one off still leave the wait cursor, because the depth is counted and only the
    // last off removes it.
    ui.SetBusyCursor(true);
    ui.SetBusyCursor(true);
    ui.SetBusyCursor(false);
    EXPECT_EQ(shape(), Qt::WaitCursor);
    ui.SetBusyCursor(false);
    EXPECT_EQ(shape(), std::nullopt);
    ui.SetBusyCursor(false);  // a stray "off" restores nothing it did not set
    // Someone else's cross cursor sits on top, and an off at depth zero must not pop it.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    ui.SetBusyCursor(false);
    EXPECT_EQ(shape(), Qt::CrossCursor);
    // Pops the cross cursor that the test pushed itself.
    QGuiApplication::restoreOverrideCursor();
}

// Runs `action` on the first visible widget of type W once the modal loop has started.
template <typename W>
void whenShown(const std::function<void(W&)>& action) {
    // A zero-delay timer fires only once an event loop runs, which here is the dialog's modal
    // loop. If no visible W exists by then, the test fails instead of hanging.
    QTimer::singleShot(0, [action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* w = qobject_cast<W*>(widget); w && w->isVisible()) {
                action(*w);
                return;
            }
        }
        ADD_FAILURE() << "nothing shown";
    });
}

TEST(QtUi, ShowModalReturnsTheResultTheDialogEndedWith) {
    // Reject gives mrCancel and accept gives mrOk. SetModalResult ends the dialog with its own
    // code, and closing after setting mrNone still comes back as mrCancel.
    const std::pair<std::function<void(QDialog&)>, int> cases[] = {
        {[](QDialog& d) { d.reject(); }, mrCancel},
        {[](QDialog& d) { d.accept(); }, mrOk},
        {[](QDialog& d) { SetModalResult(d, mrNo); }, mrNo},
        {[](QDialog& d) { SetModalResult(d, mrNone); d.close(); }, mrCancel},
    };
    QtUi ui;
    for (const auto& [end, expected] : cases) {
        QDialog dialog;
        whenShown<QDialog>(end);
        EXPECT_EQ(ui.ShowModal(dialog), expected);
        // The dialog's own result() agrees with what ShowModal returned.
        EXPECT_EQ(dialog.result(), expected);
    }
}

TEST(QtUi, MessageBoxesMapButtonsIconsAndPlacement) {
    using Show = std::function<int(QtUi&)>;
    const auto box = [](unsigned flags) -> Show {
        return [flags](QtUi& ui) { return ui.MessageBox("t", "Vantor", flags); };
    };
    const auto dlg = [](TMsgDlgType type, TMsgDlgButtons buttons, QString caption) -> Show {
        return [=](QtUi& ui) { return ui.MessageDlg("t", type, buttons, caption); };
    };
    struct Case {
        Show show;
        bool pressDefault;  // else the escape button
        int expected;
        QMessageBox::Icon icon;
        bool topmost;
        QString caption;
    };
    // MB_DEFBUTTON2 and MB_DEFBUTTON3 pick No and Ignore as defaults. MB_TOPMOST turns on
    // stay-on-top. Escape on an OK-only box returns IDOK. An empty MessageDlg caption falls back
    // to its type word, here "Confirm".
    const Case cases[] = {
        {box(MB_YESNO | MB_DEFBUTTON2), true, IDNO, QMessageBox::NoIcon, false, "Vantor"},
        {box(MB_YESNOCANCEL | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND), false, IDCANCEL,
         QMessageBox::Question, true, "Vantor"},
        {box(MB_ABORTRETRYIGNORE | MB_DEFBUTTON3 | MB_ICONERROR), true, IDIGNORE,
         QMessageBox::Critical, false, "Vantor"},
        {box(MB_OK | MB_ICONWARNING), false, IDOK, QMessageBox::Warning, false, "Vantor"},
        {dlg(mtConfirmation, mbYes | mbNo, ""), false, mrNo, QMessageBox::Question, false,
         "Confirm"},
        {dlg(mtInformation, mbCancel | mbRetry | mbAll, "Copy"), true, mrRetry,
         QMessageBox::Information, false, "Copy"},
    };
    QtUi ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        whenShown<QMessageBox>([&](QMessageBox& shown) {
            EXPECT_EQ(shown.icon(), c.icon);
            EXPECT_EQ(shown.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.topmost);
            EXPECT_EQ(shown.windowTitle(), c.caption);
            EXPECT_EQ(shown.text(), "t");
            // Pressing default or escape covers both the default-button mapping and the cancel
            // mapping of each button set.
            QAbstractButton* button = c.pressDefault ? shown.defaultButton() : shown.escapeButton();
            button->click();
        });
        EXPECT_EQ(c.show(ui), c.expected);
    }
}

}  // namespace

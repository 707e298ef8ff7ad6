/*
 * Implements the UI services with Qt widgets. Message boxes and message dialogs both go through
 * runBox, which builds one button per result from a fixed table and maps the clicked button back
 * through a stored property. Both file dialogs go through chooseFiles, which turns pipe-separated
 * filter text into Qt name filters. The busy cursor is counted, so nested on/off calls set and
 * restore Qt's override cursor once.
 */
#include "platform/ui/QtUi.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

namespace plat {
namespace {

struct BoxButton {
    const char* text;
    QMessageBox::ButtonRole role;
};

// The button of each result, mrOk .. mrYesToAll (message box results share the values).
const BoxButton& buttonOf(int result) {
    // The entries are ordered by result value starting at mrOk, so result - 1 indexes them;
    // results must lie within mrOk..mrYesToAll.
    static const BoxButton buttons[] = {
        {"OK", QMessageBox::AcceptRole},          {"Cancel", QMessageBox::RejectRole},
        {"&Abort", QMessageBox::RejectRole},      {"&Retry", QMessageBox::AcceptRole},
        {"&Ignore", QMessageBox::AcceptRole},     {"&Yes", QMessageBox::YesRole},
        {"&No", QMessageBox::NoRole},             {"&All", QMessageBox::YesRole},
        {"N&o to All", QMessageBox::NoRole},      {"Yes to &All", QMessageBox::YesRole}};
    return buttons[result - 1];
}

// The position of the first of `preferred` that `results` offers; -1 when none is offered.
qsizetype firstOffered(const QList<int>& results, std::initializer_list<int> preferred) {
    // Returns the index within `results`, not within `preferred`: for results {mrYes, mrNo,
    // mrCancel} and preferred {mrCancel, mrNo, mrOk} it gives 2.
    for (int result : preferred)
        if (results.contains(result))
            return results.indexOf(result);
    return -1;
}

// Shows a box with one button per result; closing it without a button gives the cancel result.
int runBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
           const QList<int>& results, qsizetype defaultIndex, bool topmost, bool foreground) {
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    QList<QPushButton*> buttons;
    for (int result : results) {
        const BoxButton& b = buttonOf(result);
        buttons.append(box.addButton(QMessageBox::tr(b.text), b.role));
        // The result rides on the button so the clicked button can be mapped back after exec;
        // button texts are translated in QMessageBox's context.
        buttons.last()->setProperty("modalResult", result);
    }
    if (defaultIndex >= 0)
        box.setDefaultButton(buttons[defaultIndex]);
    // Escape, or closing the window, acts as Cancel, else No, else OK, whichever comes first among
    // the buttons offered.
    if (const qsizetype escape = firstOffered(results, {mrCancel, mrNo, mrOk}); escape >= 0)
        box.setEscapeButton(buttons[escape]);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    // The box is shown, raised and activated before exec so it comes to the front.
    if (foreground) {
        box.show();
        box.raise();
        box.activateWindow();
    }
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // With no clicked button (the box closed without an escape button), or a result of mrNone, the
    // box reports mrCancel.
    const int result = clicked ? clicked->property("modalResult").toInt() : mrNone;
    return result == mrNone ? mrCancel : result;
}

QMessageBox::Icon boxIcon(unsigned flags) {
    // Only the icon bits of the flags count; an unknown icon value shows no icon.
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::Icon dlgIcon(TMsgDlgType type) {
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int QtUi::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    const QList<int> results = MessageBoxResults(flags);
    // The default-button field sits from bit 8 up and counts from 0. It is clamped to the last
    // button, so a field of 2 on a two-button box selects the second.
    const qsizetype defaultIndex =
        std::min<qsizetype>((flags & MB_DEFMASK) >> 8, results.size() - 1);
    return runBox(boxIcon(flags), caption, text, results, defaultIndex, flags & MB_TOPMOST,
                  flags & MB_SETFOREGROUND);
}

int QtUi::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                     const QString& caption) {
    // The default button is OK, else Yes, else Retry; without any of them there is none.
    const QList<int> results = MessageDlgResults(buttons);
    return runBox(dlgIcon(type), MessageDlgCaption(type, caption), text, results,
                  firstOffered(results, {mrOk, mrYes, mrRetry}), false, false);
}

int QtUi::ShowModal(QDialog& dialog) {
    const int result = dialog.exec();
    // A dialog closed without a result (mrNone) reports mrCancel, and its stored result is set to
    // match so later reads of result() agree.
    if (result != mrNone)
        return result;
    dialog.setResult(mrCancel);
    return mrCancel;
}

bool QtUi::chooseFiles(TFileDialogOptions& options, bool save) {
    QFileDialog dialog(QApplication::activeWindow(), options.Title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving allows any name; opening requires existing files, and allows several only with
    // MultiSelect.
    dialog.setFileMode(save                  ? QFileDialog::AnyFile
                       : options.MultiSelect ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(options.DefaultExt);
    const QStringList filters = QtNameFilters(options.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1; an index out of range selects the first filter.
        dialog.selectNameFilter(filters.value(options.FilterIndex - 1, filters.first()));
    }
    // A file name with a folder starts there; a bare name starts in the initial folder.
    const QFileInfo offered(options.FileName);
    const QString folder = options.FileName.contains('/') ? offered.path() : options.InitialDir;
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!options.FileName.isEmpty())
        dialog.selectFile(offered.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The chosen filter goes back as a 1-based index; a filter text not found in the list gives 0.
    TakeChosenFiles(options, dialog.selectedFiles(),
                    static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1);
    return true;
}

bool QtUi::OpenFile(TFileDialogOptions& options) { return chooseFiles(options, false); }

bool QtUi::SaveFile(TFileDialogOptions& options) { return chooseFiles(options, true); }

bool QtUi::ChooseFolder(const QString& title, QString& folder) {
    const QString chosen =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, folder);
    // An empty path means the dialog was cancelled; `folder` then keeps its value.
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

bool QtUi::ChooseColor(const QString& title, QColor& colour) {
    const QColor chosen = QColorDialog::getColor(colour, QApplication::activeWindow(), title);
    // QColorDialog returns an invalid colour when cancelled; `colour` is then left unchanged.
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

void QtUi::SetBusyCursor(bool on) {
    if (on) {
        // Only the outermost on sets the override cursor, and only the matching last off restores
        // it. Extra offs at depth 0 are ignored, which keeps Qt's override stack balanced.
        if (busyDepth_++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0 && --busyDepth_ == 0) {
        QApplication::restoreOverrideCursor();
    }
}

void QtUi::Beep() { QApplication::beep(); }

namespace {
QtMessageHandler gNextHandler = nullptr;
}  // namespace

void QuietPlatformNotices() {
    if (gNextHandler)
        return;
    gNextHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
            return;
        // Every other message goes to the handler that was installed before this one.
        gNextHandler(type, context, text);
    });
}

bool QtUi::ShellOpen(const QString& fileOrUrl) {
    const std::optional<QUrl> target = ShellOpenTarget(fileOrUrl);
    // A text with no usable target returns false without opening anything.
    return target && QDesktopServices::openUrl(*target);
}

bool QtUi::InputQuery(const QString& caption, const QString& prompt, QString& value,
                      bool password) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

QStringList QtNameFilters(const QString& filter) {
    static const QRegularExpression trailingPatterns(QStringLiteral(R"(\s*\([^()]*\)\s*$)"));
    const QStringList parts = filter.split('|');
    QStringList filters;
    // Parts come in name/mask pairs; a trailing name without masks is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& mask : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            const QString pattern = mask.trimmed();
            if (!pattern.isEmpty())
                patterns.append(pattern == "*.*" ? QStringLiteral("*") : pattern);
        }
        if (patterns.isEmpty())  // a pair without a mask shows every file
            patterns.append(QStringLiteral("*"));
        QString name = parts[i];
        // Any pattern list already in the name is removed and rebuilt from the masks: "All files
        // (*.*)" becomes "All files (*)", and an empty name gives just "(*)".
        name.remove(trailingPatterns);
        name = name.trimmed();
        filters.append((name.isEmpty() ? QString() : name + ' ') + '(' + patterns.join(' ') + ')');
    }
    return filters;
}

}  // namespace plat

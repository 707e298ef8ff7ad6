/*
 * Holds the process-wide binding of the UI service and the rules that implementations share. Ui()
 * returns the bound service, or else a function-static QtUi built on first use; BindUi only swaps
 * a raw pointer and owns nothing. The free functions map message-box flags and message-dialog
 * buttons to results, choose captions, fill file-dialog options from the names chosen and decide
 * what shell-open may hand to the desktop.
 */
#include "platform/ui/UiServices.h"

#include "platform/ui/QtUi.h"

#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace plat {
namespace {

// Not owned; null means production.
UiServices*& bound() {
    static UiServices* ui = nullptr;
    return ui;
}

// Programs of either platform, and the launchers that start them; shell-open never runs one.
bool isProgram(const QFileInfo& info) {
    static const QStringList suffixes = {"exe", "com", "bat", "cmd", "msi", "scr", "pif", "lnk",
                                         "vbs", "ps1", "jar", "sh", "desktop", "appimage"};
    // Either the executable bit or a listed suffix (compared ignoring case) makes a program.
    return info.isExecutable() || suffixes.contains(info.suffix(), Qt::CaseInsensitive);
}

std::optional<QUrl> openableFile(const QString& path) {
    const QFileInfo info(path);
    // Directories and missing files give nothing, as programs do.
    if (!info.isFile() || isProgram(info))
        return std::nullopt;
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

}  // namespace

UiServices& Ui() {
    if (bound())
        return *bound();
    static QtUi production;
    return production;
}

void BindUi(UiServices* ui) { bound() = ui; }

void SetModalResult(QDialog& dialog, int modalResult) {
    // mrNone sets the result without closing; done() closes the dialog with the result.
    if (modalResult == mrNone)
        dialog.setResult(mrNone);
    else
        dialog.done(modalResult);
}

// The service is kept, so "off" reaches the same service as "on" even if another is bound
// meanwhile.
TBusyCursor::TBusyCursor() : ui_(&Ui()) { ui_->SetBusyCursor(true); }

TBusyCursor::~TBusyCursor() { ui_->SetBusyCursor(false); }

QList<int> MessageBoxResults(unsigned flags) {
    // Only the low four bits choose the buttons: MB_YESNO | MB_ICONQUESTION = 0x24 gives 0x4, so
    // {IDYES, IDNO}; types 6 to 0xF fall to {IDOK}.
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

QList<int> MessageDlgResults(TMsgDlgButtons buttons) {
    // The result order is this table's, not the bit order; mbHelp is absent, so mbOK | mbCancel |
    // mbHelp gives {mrOk, mrCancel}.
    static const std::pair<TMsgDlgBtn, int> order[] = {
        {mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},
        {mbCancel, mrCancel}, {mbAbort, mrAbort}, {mbRetry, mrRetry},
        {mbIgnore, mrIgnore}, {mbAll, mrAll},     {mbNoToAll, mrNoToAll},
        {mbYesToAll, mrYesToAll}};
    QList<int> results;
    for (const auto& [button, result] : order)
        if (buttons & button)
            results.append(result);
    return results;
}

QString MessageDlgCaption(TMsgDlgType type, const QString& caption) {
    if (!caption.isEmpty())
        return caption;
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    // mtCustom with no caption takes the application's display name.
    return QGuiApplication::applicationDisplayName();
}

void TakeChosenFiles(TFileDialogOptions& options, const QStringList& files, int filterIndex) {
    options.Files.clear();
    for (const QString& file : files) {
        // Only the file name is checked, so a dot in a folder does not count: "out.d/report" with
        // "mdb" becomes "out.d/report.mdb".
        const bool typedExtension = QFileInfo(file).fileName().contains('.');
        options.Files.append(typedExtension || options.DefaultExt.isEmpty()
                                 ? file
                                 : file + '.' + options.DefaultExt);
    }
    // Empty when no file was given.
    options.FileName = options.Files.value(0);
    // Zero or below keeps the index offered.
    if (filterIndex > 0)
        options.FilterIndex = filterIndex;
}

std::optional<QUrl> ShellOpenTarget(const QString& fileOrUrl) {
    const QString text = fileOrUrl.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    // A one-letter scheme is how "C:/x" parses, so it is treated as a path.
    if (scheme.size() <= 1)  // no scheme, or a drive letter: a path
        return openableFile(text);
    // An http or https URL needs a host.
    if ((scheme == "http" || scheme == "https") && !url.host().isEmpty())
        return url;
    if (scheme == "mailto" && !url.path().isEmpty())
        return url;
    if (scheme == "file") {
        // A page's section (its "#anchor") goes with it to the browser.
        std::optional<QUrl> page = openableFile(url.toLocalFile());
        if (page && url.hasFragment())
            page->setFragment(url.fragment());
        return page;
    }
    // Any other scheme gives nothing.
    return std::nullopt;
}

}  // namespace plat

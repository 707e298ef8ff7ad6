/*
 * Decides what the installer does for the two host generations it looks for. FormCreate first
 * removes a stale dependency list, then either unregisters (first argument /UNREGSERVER) or
 * configures. Configuring finds each installation through the registry and records the control's
 * CLSID and caption in an INI section for the newer host. For the older host it hands over to
 * TActForm, which writes the tab file. Removal erases that section and deletes the tab file, and
 * each path returns exDone, exNotDone or exNoAct.
 */
#include "tabinstaller/MainxU.h"

#include "platform/core/Home.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/ui/UiServices.h"
#include "tabinstaller/AxFormU.h"
#include "tabinstaller/CFGU.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace brcfg {
namespace {

const QString kSection = QStringLiteral("Brindle");
const QString kConnectError = QStringLiteral("Error encountered trying to connect to ACT!");

QString readMachineString(const QString& key, const QString& name) {
    // An exception or a key that will not open gives an empty string, which callers read as not
    // installed.
    try {
        plat::TRegistry reg(plat::HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(key))
            return reg.ReadString(name);
    } catch (const std::exception&) {
        // An unreadable entry is no entry.
    }
    return QString();
}

bool hasSection(const QString& section, const QString& file) {
    return plat::GetPrivateProfileSectionNames(file).contains(section, Qt::CaseInsensitive);
}

}  // namespace

using namespace plat;

QString GetAppPath(const QString& programFile) {
    QString path = readMachineString(QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + programFile,
                                     QStringLiteral("Path"));
    // Only programs other than the older host's fall back to the shared install path.
    if (path.isEmpty() && programFile != QLatin1String("act.exe"))
        path = readMachineString(QStringLiteral("\\SOFTWARE\\ACT\\Install\\"), QStringLiteral("InstallPath"));
    return path;
}

// Empty stays empty, so callers can still test for not found; otherwise separators become native
// and one trailing separator is ensured.
QString EnsureTrailingBackslash(const QString& text) { return text.isEmpty() ? text : IncludeTrailingPathDelimiter(NativePath(text)); }

TForm1::TForm1(QStringList arguments, QWidget* parent) : QWidget(parent), arguments_(std::move(arguments)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Brindle"));
    setWindowFlags(Qt::FramelessWindowHint);
}

// value(0) is empty when there are no arguments, so no argument means not /REGSERVER; case is
// ignored.
bool TForm1::isRegServer() const { return arguments_.value(0).toUpper() == QLatin1String("/REGSERVER"); }

void TForm1::say(const QString& text) const {
    Tell(text);
    Ui().MessageBox(text, QStringLiteral("Brindle Config"), MB_OK);
}

void TForm1::deleteDependencyList(const QString& folder, const QString& name) const {
    QString reason;
    // No ownership test is passed, so any regular file of that name inside the folder goes. Only a
    // refusal is logged; a missing file passes silently.
    if (DeleteFileInside(folder + name, folder, reason) == TDeleteResult::Refused)
        Tell(QStringLiteral("The dependency list stays: %1").arg(reason));
}

QString TForm1::act6Folder() const {
    const QString folder = EnsureTrailingBackslash(GetAppPath(QStringLiteral("act.exe")));
    return !folder.isEmpty() && DirectoryExists(folder) ? folder : QString();
}

QString TForm1::act2005Folder() const {
    // An empty folder names no ACT! 2005+: its plugins folder would be the current one.
    for (const char* program : {"act7diag.exe", "act8diag.exe", "actsage.exe"}) {
        const QString folder = EnsureTrailingBackslash(GetAppPath(QString::fromLatin1(program)));
        if (!folder.isEmpty() && DirectoryExists(folder))
            return DirectoryExists(folder + QStringLiteral("plugins")) ? folder : QString();
    }
    return QString();
}

int TForm1::FormCreate() {
    deleteDependencyList(EnsureTrailingBackslash(GetAppDataDir()) + NativePath(QStringLiteral("ACT\\ACT for Windows 8\\")),
                         QStringLiteral("dependentdlls.xml"));
    return arguments_.value(0).toUpper() == QLatin1String("/UNREGSERVER") ? Unregister() : RunConfigure();
}

int TForm1::RunConfigure() {
    const QString act6 = act6Folder();
    const QString act2005 = act2005Folder();
    if (act6.isEmpty() && act2005.isEmpty()) {
        say(QStringLiteral("No ACT! was found to configure: neither ACT! 6 nor ACT! 2005 or later is installed."));
        return exNoAct;
    }
    QString caption;
    bool installAct6 = !act6.isEmpty();
    if (!act2005.isEmpty()) {
        // This list is removed before the dialog opens, so it goes even if the dialog is
        // cancelled.
        const QString plugins = act2005 + QStringLiteral("plugins") + PathDelim;
        deleteDependencyList(plugins, QStringLiteral("dependentsdll.xml"));
        TCFGDlg dialog(this);
        // The checkbox can be on, and can be changed, only when the older host is installed.
        dialog.ACT6Chk->setChecked(!act6.isEmpty());
        dialog.ACT6Chk->setEnabled(!act6.isEmpty());
        // Prefilled with the caption stored in the section, or the default when none is stored.
        dialog.Edit1->setText(GetPrivateProfileString(kSection, QStringLiteral("TabCaption"), QStringLiteral("Vantor"), kPluginIni));
        dialog.RemoveBtn->setVisible(!isRegServer());
        const int result = Ui().ShowModal(dialog);
        // Remove (mrIgnore) removes the tab from every host instead of configuring.
        if (result == mrIgnore)
            return RemoveEverywhere();
        if (result != mrOk)
            return exDone;
        caption = dialog.Edit1->text();
        installAct6 = dialog.ACT6Chk->isChecked() && !act6.isEmpty();
        // The section is rewritten only now, so that a cancelled dialog leaves it as it was.
        if (!ErasePrivateProfileSection(kSection, kPluginIni) && hasSection(kSection, kPluginIni)) {
            say(QStringLiteral("The tab could not be declared: %1 cannot be written.").arg(kPluginIni));
            return exNotDone;
        }
        // Both keys must be written. A failure of either gives exNotDone and may leave the section
        // half written.
        if (!WritePrivateProfileString(kSection, QStringLiteral("CLSID"), kControlClsid, kPluginIni) ||
            !WritePrivateProfileString(kSection, QStringLiteral("TabCaption"), caption, kPluginIni)) {
            say(QStringLiteral("The tab could not be declared: %1 cannot be written.").arg(kPluginIni));
            return exNotDone;
        }
        Tell(QStringLiteral("ACT! 2005+ shows the tab \"%1\" (%2 [%3]).").arg(caption, kPluginIni, kSection));
    }
    if (!installAct6)
        return exDone;
    // caption is still empty only when the newer host is absent, since a confirmed first dialog
    // always gives a non-empty caption. The older host then gets its own dialog, and its Remove
    // removes from that host alone.
    if (caption.isEmpty()) {
        TCFGDlg dialog(this);
        dialog.RemoveBtn->setVisible(!isRegServer());
        const int result = Ui().ShowModal(dialog);
        if (result == mrIgnore)
            return RunRemove();
        if (result != mrOk)
            return exDone;
        caption = dialog.Edit1->text();
    }
    return InstallAct6(caption);
}

int TForm1::InstallAct6(const QString& caption) { return runActForm(false, caption); }

int TForm1::RunRemove() { return runActForm(true, QString()); }

int TForm1::runActForm(bool uninstall, const QString& caption) {
    setWindowState(Qt::WindowNoState);
    TActForm form(this);
    // A form that could not connect is never shown; the user is told and the run fails.
    if (!form.FConnected) {
        say(kConnectError);
        return exNotDone;
    }
    form.FUninstall = uninstall;
    if (!caption.isEmpty())
        form.FTabCaption = caption;
    Ui().ShowModal(form);
    // Copied whatever the outcome; it is empty unless the form wrote or deleted the file.
    FLastLocation = form.FLocation;
    // The connection can be lost while the form works: the user is told, as when it never came.
    if (!form.FConnected) {
        say(kConnectError);
        return exNotDone;
    }
    return exDone;
}

int TForm1::RemoveEverywhere() {
    // Erased only if present. When it is absent but the newer host exists, the user hears there is
    // nothing to remove; with neither, nothing is said.
    if (hasSection(kSection, kPluginIni)) {
        if (!ErasePrivateProfileSection(kSection, kPluginIni)) {
            say(QStringLiteral("The ACT! 2005+ tab could not be removed: %1 cannot be written.").arg(kPluginIni));
            return exNotDone;
        }
        say(QStringLiteral("The Vantor tab was removed from ACT! 2005+ (%1 [%2]).").arg(kPluginIni, kSection));
    } else if (!act2005Folder().isEmpty()) {
        say(QStringLiteral("ACT! 2005+ has no Vantor tab to remove."));
    }
    // The older host's removal runs only when it is installed, and its result becomes the overall
    // result.
    return act6Folder().isEmpty() ? exDone : RunRemove();
}

int TForm1::Unregister() {
    int status = exDone;
    // The recorded plug-in is deleted only inside the newer host's plugins folder. Without that
    // host it counts as refused and DeleteFileInside is never called; a missing file changes
    // nothing.
    const QString plugPath = GetPrivateProfileString(QStringLiteral("Setup"), QStringLiteral("PlugPath"), QString(), kSetupIni).trimmed();
    if (!plugPath.isEmpty()) {
        const QString act2005 = act2005Folder();
        QString reason;
        const TDeleteResult deleted =
            act2005.isEmpty() ? TDeleteResult::Refused
                              : DeleteFileInside(NativePath(plugPath), act2005 + QStringLiteral("plugins") + PathDelim, reason);
        // Set after the choice because no call was made that could fill reason in this case.
        if (act2005.isEmpty())
            reason = QStringLiteral("%1 is not in the plugins folder of an installed ACT! 2005+").arg(plugPath);
        if (deleted == TDeleteResult::Refused) {
            Tell(QStringLiteral("The recorded plug-in stays: %1").arg(reason));
            status = exNotDone;
        } else if (deleted == TDeleteResult::Deleted) {
            Tell(QStringLiteral("Deleted the recorded plug-in %1.").arg(plugPath));
        }
    }
    const QString controlPath = GetPrivateProfileString(QStringLiteral("Setup"), QStringLiteral("ControlPath"), QString(), kSetupIni).trimmed();
    // Without a recorded tab folder the full removal runs; an earlier plug-in failure outranks its
    // status.
    if (controlPath.isEmpty()) {
        const int removed = RemoveEverywhere();
        return status != exDone ? status : removed;
    }
    // The erase is done silently, and a failure is neither reported nor counted in the status.
    if (hasSection(kSection, kPluginIni) && ErasePrivateProfileSection(kSection, kPluginIni))
        Tell(QStringLiteral("The ACT! 2005+ tab was removed (%1 [%2]).").arg(kPluginIni, kSection));
    QString reason;
    // Only the recorded folder is searched, and only a file IsProductTabFile accepts is deleted. A
    // missing file still counts as done.
    switch (DeleteTabFile(EnsureTrailingBackslash(controlPath), reason)) {
    case TDeleteResult::Deleted:
        Tell(QStringLiteral("Deleted the ACT! 6 tab file in %1.").arg(controlPath));
        break;
    case TDeleteResult::Missing:
        Tell(QStringLiteral("There is no ACT! 6 tab file in %1.").arg(controlPath));
        break;
    case TDeleteResult::Refused:
        Tell(QStringLiteral("The recorded tab file stays: %1").arg(reason));
        status = exNotDone;
        break;
    }
    return status;
}

}  // namespace brcfg

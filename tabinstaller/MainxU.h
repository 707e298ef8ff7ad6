#pragma once
// The tab installer's flow: declares the control's tab to ACT! 2005+ (section [Brindle] of
// the plug-in's tab INI "HwAct2005.ini" in the Windows folder) and to ACT! 6 (the tab file,
// through the running ACT!, AxFormU.h), removes it again, and, started with "/UNREGSERVER" as
// an uninstaller does, deletes what the product's setup recorded in "brindle.ini" [Setup]
// (PlugPath, a file in ACT! 2005+'s plugins folder; ControlPath, the folder of an ACT! 6 tab
// file).
//
//   BrindleCfg [/REGSERVER | /UNREGSERVER | anything else]   (first argument, any case)
//
// Exit codes: 0 done as chosen, or cancelled before any change; 1 no ACT! to configure; 2
// something asked for was not done (ACT! 6 unreachable, Abort, a file not written or deleted,
// a recorded path refused). Each message shown is also a line on stderr.
#include <QString>
#include <QStringList>
#include <QWidget>

namespace brcfg {

enum TExitCode { exDone = 0, exNoAct = 1, exNotDone = 2 };

// The control's class id without braces, as the plug-in reads it.
inline const QString kControlClsid = QStringLiteral("2979CC6D-2552-4A5E-8913-A4485703A497");
inline const QString kPluginIni = QStringLiteral("HwAct2005.ini");
inline const QString kSetupIni = QStringLiteral("brindle.ini");

// The folder a program of ACT! registered (App Paths "Path"); for any name but "act.exe"
// the ACT! install key's "InstallPath" when that is empty. Empty when neither is there.
QString GetAppPath(const QString& programFile);
// The text with a "\" (the separator) appended when it is not empty and does not end in one.
QString EnsureTrailingBackslash(const QString& text);

class TForm1 : public QWidget {
public:
    explicit TForm1(QStringList arguments, QWidget* parent = nullptr);

    // Runs the whole program once; returns the exit code.
    int FormCreate();

    QString FLastLocation;  // ACT! 6's tab-file folder from the last run of the status window

private:
    int RunConfigure();
    int RunRemove();
    int Unregister();
    // Erases [Brindle] of the tab INI and, when ACT! 6 is installed, removes its tab.
    int RemoveEverywhere();
    int InstallAct6(const QString& caption);
    // Connects to ACT! 6 and has its status window write (or delete) the tab file.
    int runActForm(bool uninstall, const QString& caption);
    QString act6Folder() const;
    // ACT! 2005+'s folder with its "plugins" folder; empty when none is installed.
    QString act2005Folder() const;
    bool isRegServer() const;
    // Shows the text and writes it to stderr.
    void say(const QString& text) const;
    // Deletes a dependency list of ACT! 2005+ that lies as a regular file in its folder.
    void deleteDependencyList(const QString& folder, const QString& name) const;

    QStringList arguments_;
};

}  // namespace brcfg

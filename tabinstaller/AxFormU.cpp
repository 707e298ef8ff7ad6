/*
 * Writes or deletes the host application's tab file, and drives the status window that does so.
 * TActForm connects to the host's two automation objects as it is built. On its first show it
 * sends itself the install or remove message, and that handler runs `run`. `run` waits with Abort
 * offered until the host reports an open database, asks for the tab-file folder, then writes the
 * file through TabFileBytes and WriteTabFile or deletes it through DeleteTabFile. Every outcome
 * goes through `finish`, which sets FConnected and leaves the window open until OK, and every
 * status shown is echoed to stderr by Tell.
 */
#include "tabinstaller/AxFormU.h"

#include "platform/com/ClassRegistry.h"
#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brcfg {
namespace {

const QString kFirstLine = QStringLiteral("ACT! Browser Control File Version 1.00");
const QString kWaiting = QStringLiteral("Waiting for ACT to open a database...");
const QString kRunFirst = QStringLiteral("Vantor can not connect with ACT! Please run Act! (with an open database) first.");
const QString kMakeSure = QStringLiteral("Vantor can not connect with ACT! Make sure ACT! is running (with an open database) first.");

// What lstat says of a path: 0 missing, 1 a regular file, -1 something else (a link, a folder).
int fileKind(const QString& path) {
    // lstat does not follow a link, so a link bearing the tab file's name reports as -1 rather
    // than as its target. Any lstat failure counts as missing.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return S_ISREG(st.st_mode) ? 1 : -1;
}

// The folder with every link resolved, with a trailing separator; empty when it is missing.
QString realFolder(const QString& folder) {
    // canonicalFilePath resolves every link and is empty for a path that does not exist. The
    // trailing separator keeps the prefix test in DeleteFileInside exact: "/a/tabs/" is not a
    // prefix of "/a/tabsold/", though "/a/tabs" would be.
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? real : plat::IncludeTrailingPathDelimiter(real);
}

}  // namespace

void Tell(const QString& text) { std::fprintf(stderr, "BrindleCfg: %s\n", text.toLocal8Bit().constData()); }

// The lines are joined with CR LF and one more CR LF ends the last, so all 14 lines are
// terminated. exePath goes in as given, so it must already end in a separator for the page name to
// follow it.
QByteArray TabFileBytes(const QString& exePath, const QString& caption) {
    const QStringList lines{
        kFirstLine,
        QStringLiteral("## This is a Contact tab view for Vantor for ACT!"),
        QStringLiteral("## Copyright (C) Vantor. All rights reserved."),
        QString(),
        QStringLiteral("[VIEW]"),
        QStringLiteral("TYPE = CONTACTTAB"),
        QString(),
        QStringLiteral("## The URL to launch when you select the tab"),
        QStringLiteral("STARTURL = \"file://%1Brindle.htm\"").arg(exePath),
        QString(),
        QStringLiteral("## The title that appears as the caption for the tab"),
        QStringLiteral("TITLE = \"%1\"").arg(caption),
        QString(),
        QStringLiteral("PRIORITY = 3"),
    };
    return plat::ToWin1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void WriteTabFile(const QString& folder, const QString& exePath, const QString& caption) {
    // The name is looked up ignoring case before the folder check, so an existing file in another
    // case is the one replaced and the error texts can name the path.
    const QString path = plat::FindFileNoCase(plat::IncludeTrailingPathDelimiter(folder) + kTabFileName);
    if (!plat::DirectoryExists(folder))
        throw plat::EFileError(QStringLiteral("Vantor could not write the tab file %1: the folder does not exist").arg(path));
    // A link or folder under the name is refused rather than written through or replaced; a
    // missing name (0) or a regular file (1) goes on.
    if (fileKind(path) < 0)
        throw plat::EFileError(QStringLiteral("Vantor could not write the tab file %1: the name is taken by a link or folder").arg(path));
    // The new file replaces the old one by renaming, so a reader never sees half a file.
    QSaveFile file(path);
    // QSaveFile writes a temporary file and renames it over the target only on commit, so a
    // failure at any step leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(TabFileBytes(exePath, caption)) < 0 || !file.commit())
        throw plat::EFileError(QStringLiteral("Vantor could not write the tab file %1: %2").arg(path, file.errorString()));
    // The fixed date marks the file as the installer's; a file system that refuses it keeps
    // the file all the same. (The platform has no archive attribute to clear.)
    QFile written(path);
    // setFileTime needs an open file; a failed open or a refused time is ignored, since the
    // content is already in place.
    if (written.open(QIODevice::ReadWrite))
        written.setFileTime(QDateTime(QDate(1990, 4, 11), QTime(0, 0)), QFileDevice::FileModificationTime);
}

// reason starts empty and at most one refusing branch sets it, so an empty reason at the end means
// the unlink succeeded. Example: with folder /h/tabs, a file at /h/tabs/l/x where l links to
// /other has its parent resolve to /other/ and is refused as outside.
TDeleteResult DeleteFileInside(const QString& path, const QString& folder, QString& reason, bool (*isOurs)(const QString&)) {
    reason.clear();
    const QString found = plat::FindFileNoCase(path);
    const int kind = fileKind(found);
    if (kind == 0)
        return TDeleteResult::Missing;
    // Both sides are resolved, so links in either path compare by where they lead; either folder
    // missing means refusal.
    const QString inside = realFolder(folder);
    const QString parent = realFolder(QFileInfo(found).absolutePath());
    if (inside.isEmpty() || parent.isEmpty() || !parent.startsWith(inside))
        reason = QStringLiteral("%1 lies outside %2").arg(found, folder);
    else if (kind < 0)
        reason = QStringLiteral("%1 is not a regular file").arg(found);
    else if (isOurs && !isOurs(found))
        reason = QStringLiteral("%1 is not Vantor's file").arg(found);
    else if (::unlink(QFile::encodeName(found).constData()) != 0)
        reason = QStringLiteral("%1 could not be deleted: %2").arg(found, QString::fromLocal8Bit(std::strerror(errno)));
    return reason.isEmpty() ? TDeleteResult::Deleted : TDeleteResult::Refused;
}

bool IsProductTabFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first 64 KiB are read, split on CR LF, CR or LF alike. A file that cannot be opened
    // counts as not the product's, so DeleteFileInside keeps it.
    const QStringList lines = plat::FromWin1252(file.read(64 * 1024)).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Static, so it is compiled once. It allows the key in any case, spaces around '=', optional
    // quotes and any URL ending in the page name, anywhere in the file.
    static const QRegularExpression startUrl(QStringLiteral("^\\s*STARTURL\\s*=\\s*\"?[^\"]*Brindle\\.htm\"?\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return !lines.isEmpty() && lines.first().trimmed() == kFirstLine &&
           std::any_of(lines.begin(), lines.end(), [](const QString& line) { return startUrl.match(line).hasMatch(); });
}

TDeleteResult DeleteTabFile(const QString& folder, QString& reason) {
    return DeleteFileInside(plat::IncludeTrailingPathDelimiter(folder) + kTabFileName, folder, reason, IsProductTabFile);
}

// ---- the status window -------------------------------------------------------------------------

TActForm::TActForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ActForm"));
    setWindowTitle(QStringLiteral("Brindle Installation..."));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    StatusLbl = new QLabel(this);
    StatusLbl->setObjectName(QStringLiteral("StatusLbl"));
    StatusLbl->setWordWrap(true);
    StatusLbl->setMinimumWidth(360);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    AbortBtn = new QPushButton(QStringLiteral("Abort"), this);
    AbortBtn->setObjectName(QStringLiteral("AbortBtn"));
    OKBtn->hide();
    AbortBtn->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(AbortBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StatusLbl);
    layout->addLayout(buttons);
    // Only OK closes the window with mrOk. Abort merely raises the flag the wait loop reads, and
    // run then closes the window itself with mrAbort.
    connect(OKBtn, &QPushButton::clicked, this, [this] { plat::SetModalResult(*this, plat::mrOk); });
    connect(AbortBtn, &QPushButton::clicked, this, [this] { abort_ = true; });
    messages_.On(UM_INSTALLTAB, [this](plat::WPARAM, plat::LPARAM) {
        WMInstallTab();
        return plat::LRESULT(0);
    });
    messages_.On(UM_REMOVETAB, [this](plat::WPARAM, plat::LPARAM) {
        WMRemoveTab();
        return plat::LRESULT(0);
    });
    // Runs last, once the widgets exist, so FConnected is already known before the caller decides
    // whether to show the form.
    FormCreate();
}

TActForm::~TActForm() = default;

void TActForm::FormCreate() {
    FConnected = false;
    abort_ = false;
    FUninstall = false;
    FLocation.clear();
    FTabCaption = QStringLiteral("Brindle");
    FExePath = plat::IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath());
    // Creation only connects: whether ACT! has a database open is waited for in sight.
    try {
        // A failed creation leaves an empty variant, which isHostActive reads as not running.
        FActEvent = plat::OleVariant(plat::CreateOleObject(QStringLiteral("ACTOLE.ACTEVENT")));
    } catch (const std::exception&) {
        FActEvent = plat::OleVariant();
    }
    try {
        FActApp = plat::OleVariant(plat::CreateOleObject(QStringLiteral("ACTOLE.APPOBJECT")));
        FConnected = isHostActive();
    } catch (const std::exception&) {
        FConnected = false;
    }
}

bool TActForm::isHostActive() const {
    try {
        // The empty test comes first so no call is made on a missing object; any exception from
        // the call also reads as not active.
        return !plat::VarIsEmpty(FActEvent) && FActEvent.Invoke(3, plat::DISPATCH_METHOD | plat::DISPATCH_PROPERTYGET).ToBool();
    } catch (const std::exception&) {
        return false;
    }
}

bool TActForm::databaseReady() const {
    try {
        // Short-circuit order: the name and the views are asked for only once a database is
        // reported open, and all three must hold.
        return FActApp.Call(QStringLiteral("IsDBOpen")).ToBool() && !FActApp.Call(QStringLiteral("GetOpenDBName")).ToString().isEmpty() &&
               !plat::VarIsEmpty(FActApp.Get(QStringLiteral("Views")));
    } catch (const std::exception&) {
        return false;  // not yet: ACT! is still opening its database
    }
}

void TActForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // ran_ makes the install or removal happen on the first show only, not again if the window is
    // shown once more.
    if (ran_)
        return;
    ran_ = true;
    messages_.Perform(FUninstall ? UM_REMOVETAB : UM_INSTALLTAB, 0, 0);
}

void TActForm::setStatus(const QString& text) {
    // repaint paints at once because run keeps the event loop busy between status changes; raise
    // brings the window forward.
    StatusLbl->setText(text);
    Tell(text);
    raise();
    repaint();
}

void TActForm::finish(const QString& text, bool connected) {
    AbortBtn->hide();
    OKBtn->show();
    FConnected = connected;
    plat::Ui().Beep();
    setStatus(text);
}

void TActForm::WMInstallTab() { run(false); }

void TActForm::WMRemoveTab() { run(true); }

void TActForm::run(bool remove) {
    // Starts false so an early return or exception reports not connected unless finish says
    // otherwise.
    FConnected = false;
    try {
        // The wait happens only while the host runs without a ready database; with no host at all,
        // the check below fails at once.
        if (!databaseReady() && isHostActive()) {
            setStatus(kWaiting);
            AbortBtn->show();
            // A steady pace: each round looks at ACT! once, then pumps the window's events.
            bool ready = false;
            // The loop ends on a ready database, on Abort, or when the host stops. Each pass
            // pauses kPollIntervalMs in a local event loop that keeps the window responsive and
            // quits early on Abort. The flag-setting slot was connected first, so abort_ is
            // already set when the pause ends.
            while (!ready && !abort_ && isHostActive()) {
                QEventLoop pause;
                QTimer::singleShot(kPollIntervalMs, &pause, &QEventLoop::quit);
                connect(AbortBtn, &QPushButton::clicked, &pause, &QEventLoop::quit);
                pause.exec();
                ready = !abort_ && databaseReady();
            }
            AbortBtn->hide();
            if (abort_) {
                Tell(QStringLiteral("Aborted while waiting for ACT! to open a database."));
                // The window closes once this handler has returned to its event loop.
                QMetaObject::invokeMethod(this, [this] { plat::SetModalResult(*this, plat::mrAbort); }, Qt::QueuedConnection);
                return;
            }
        }
        setStatus(remove ? QStringLiteral("UnInstalling Vantor...please wait.") : QStringLiteral("Configuring Vantor...please wait."));
        // Checked again because the wait may have ended with the host gone, or may have been
        // skipped for lack of a host.
        if (!isHostActive() || !databaseReady())
            return finish(kRunFirst, false);
        // The error register is cleared first, so GetLastError below reflects only this folder
        // request.
        FActApp.Call(QStringLiteral("ClearError"));
        QString location;
        try {
            // A thrown call leaves location empty, which the test below reports like a non-zero
            // error.
            location = plat::OleVariant(FActApp.Get(QStringLiteral("Preferences"))).Call(QStringLiteral("GetDefaultLocation"), 11).ToString();
        } catch (const std::exception&) {
            // ACT!'s error register tells.
        }
        if (FActApp.Call(QStringLiteral("GetLastError")).ToInt() != 0 || location.isEmpty())
            return finish(kRunFirst, false);
        if (!plat::DirectoryExists(location))
            return finish(QStringLiteral("%1 (ACT!'s folder for tab files %2 does not exist.)").arg(kRunFirst, location), false);
        location = plat::IncludeTrailingPathDelimiter(location);
        if (remove) {
            QString reason;
            // A missing tab file is not an error; only a refused deletion stops the removal.
            if (DeleteTabFile(location, reason) == TDeleteResult::Refused)
                return finish(QStringLiteral("Vantor could not delete the tab file: %1").arg(reason), false);
        } else {
            WriteTabFile(location, FExePath, FTabCaption);
        }
        // Set only on success, so it stays empty (as FormCreate left it) after any failure.
        FLocation = location;
        finish(remove ? QStringLiteral("\"Vantor\" has been UN-Installed. ACT! must be restarted.")
                      : QStringLiteral("\"Vantor\" has been installed. ACT! must first be restarted to use it."),
               true);
    } catch (const plat::EFileError& e) {
        finish(e.Message(), false);
    } catch (const std::exception&) {
        finish(kMakeSure, false);
    }
}

}  // namespace brcfg

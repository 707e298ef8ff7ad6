#pragma once
// The status window of the tab installer that declares the control's tab to a running ACT! 6:
// it connects to ACT! through its application object and event control, waits in sight (with
// Abort) until ACT! has a database open, and then writes the tab file "Brindle.ctl" into
// ACT!'s folder for tab files, or deletes it there.
//
// The tab file, 14 lines ending in CR LF, Windows-1252:
//   ACT! Browser Control File Version 1.00
//   ## This is a Contact tab view for Vantor for ACT!
//   ## <copyright line>
//   (empty)
//   [VIEW]
//   TYPE = CONTACTTAB
//   (empty)
//   ## The URL to launch when you select the tab
//   STARTURL = "file://<installer folder>/Brindle.htm"
//   (empty)
//   ## The title that appears as the caption for the tab
//   TITLE = "<caption>"
//   (empty)
//   PRIORITY = 3
// Its modification date is 11 April 1990.
#include "platform/com/OleVariant.h"
#include "platform/messages/Messages.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace brcfg {

constexpr plat::UINT UM_INSTALLTAB = 0x83E6;
constexpr plat::UINT UM_REMOVETAB = 0x83E5;

inline const QString kTabFileName = QStringLiteral("Brindle.ctl");

// Every text the installer shows is also a line on stderr, for the programs and people that
// run it without looking at its windows.
void Tell(const QString& text);

// The tab file's bytes for a page folder (with its separator) and caption.
QByteArray TabFileBytes(const QString& exePath, const QString& caption);

// Writes the tab file into the folder (onto a file of the name in another case, if one is
// there) and sets its date; raises plat::EFileError with the path and reason when it cannot:
// a folder that does not exist, a name taken by a link or folder, a refused write.
void WriteTabFile(const QString& folder, const QString& exePath, const QString& caption);

enum class TDeleteResult { Deleted, Missing, Refused };

// Deletes a file only when it lies, as a regular file, directly in `folder` or below it (never
// through a link out of it) and, when `isOurs` is given, when it says the file is the
// product's. `reason` tells why a file stays.
TDeleteResult DeleteFileInside(const QString& path, const QString& folder, QString& reason,
                               bool (*isOurs)(const QString& path) = nullptr);

// True for a tab file this installer wrote: its first line and a STARTURL naming Brindle.htm.
bool IsProductTabFile(const QString& path);

// Deletes the tab file of a folder (name matched ignoring case) when it is the product's.
TDeleteResult DeleteTabFile(const QString& folder, QString& reason);

class TActForm : public QDialog {
public:
    // Connects to ACT!: FConnected tells whether ACT! runs and its objects answer.
    explicit TActForm(QWidget* parent = nullptr);
    ~TActForm() override;

    bool FConnected = false;
    bool FUninstall = false;
    plat::OleVariant FActApp;
    plat::OleVariant FActEvent;
    QString FExePath;
    QString FTabCaption;
    QString FLocation;

    QLabel* StatusLbl = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* AbortBtn = nullptr;

    // The pause between two looks at ACT! while waiting for its database.
    static constexpr int kPollIntervalMs = 100;

protected:
    // The run starts as the window shows, so that whoever plays the user (a person, or an
    // answer script) meets the finished window with its OK button.
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void WMInstallTab();
    void WMRemoveTab();
    void run(bool remove);
    bool isHostActive() const;
    // ACT! has an open database with views.
    bool databaseReady() const;
    void setStatus(const QString& text);
    void finish(const QString& text, bool connected);

    plat::TMessageWindow messages_;
    bool abort_ = false;
    bool ran_ = false;
};

}  // namespace brcfg

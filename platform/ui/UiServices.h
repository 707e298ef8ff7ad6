#pragma once
// The UI services: message boxes, message dialogs, modal dialogs, file and folder choosers,
// the input query, the hourglass cursor, the beep and shell-open. Every call of the system
// goes through Ui(); production binds it to Qt, tests bind a ScriptedUi that answers from a
// script and records every call.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QDialog;

namespace plat {

// Message box flags: button set, icon, default button, modality, window placement.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;

constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFMASK = 0xF00;

// Message box results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Modal results of dialogs and message dialogs; the first seven equal the message box results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message dialog; a set is their bitwise or.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using TMsgDlgButtons = unsigned;

// What an open or save dialog is given and what it gives back.
struct TFileDialogOptions {
    QString Title{};
    QString Filter{};        // "Access (*.mdb)|*.mdb|All files (*.*)|*.*"
    int FilterIndex = 1;     // 1-based; in: the filter shown first; out: the filter chosen
    QString InitialDir{};
    QString DefaultExt{};    // without the dot: "mdb"
    QString FileName{};      // in: the name offered; out: the (first) file chosen
    bool MultiSelect = false;
    QStringList Files{};     // out: every file chosen
};

class UiServices {
public:
    virtual ~UiServices() = default;

    // Returns IDOK .. IDNO.
    virtual int MessageBox(const QString& text, const QString& caption, unsigned flags) = 0;
    // Returns mrOk .. mrYesToAll; an empty caption becomes the type's word.
    virtual int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                           const QString& caption = {}) = 0;
    // Shows the dialog modally; returns the modal result it ended with (closing it without
    // one gives mrCancel).
    virtual int ShowModal(QDialog& dialog) = 0;
    // True when a file was chosen; FileName, Files and FilterIndex then hold the choice.
    virtual bool OpenFile(TFileDialogOptions& options) = 0;
    virtual bool SaveFile(TFileDialogOptions& options) = 0;
    // `folder` is the starting folder and, when true is returned, the folder chosen.
    virtual bool ChooseFolder(const QString& title, QString& folder) = 0;
    // Nested: the hourglass shows from the first "on" until the matching last "off".
    virtual void SetBusyCursor(bool on) = 0;
    virtual void Beep() = 0;
    // Opens a data file or a page with the desktop's opener; never runs a program.
    virtual bool ShellOpen(const QString& fileOrUrl) = 0;
    // True when the user confirmed; `value` is the text offered and the text entered.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                            bool password = false) = 0;
    // The colour chooser: `color` is the colour offered and, when true is returned, the one chosen.
    virtual bool ChooseColor(QColor& color) = 0;
};

// The bound implementation; production (Qt) unless a test bound another.
UiServices& Ui();
// Binds `ui`; nullptr restores production.
void BindUi(UiServices* ui);

// Ends a dialog with a modal result, as a button of the dialog does; mrNone clears it and
// leaves the dialog open.
void SetModalResult(QDialog& dialog, int modalResult);

// The hourglass while it lives.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    UiServices* ui_;
};

// Rules both implementations follow.

// The results a message box offers, in button order (an unknown button set counts as MB_OK).
QList<int> MessageBoxResults(unsigned flags);
// The modal results a message dialog offers, in button order (the help button closes nothing).
QList<int> MessageDlgResults(TMsgDlgButtons buttons);
// `caption`, or the word of the message dialog's type when it is empty.
QString MessageDlgCaption(TMsgDlgType type, const QString& caption);
// Puts the files chosen in an open or save dialog into `options`, completing names typed
// without an extension with the default extension; filterIndex 0 keeps the one offered.
void TakeChosenFiles(TFileDialogOptions& options, const QStringList& files, int filterIndex);
// The URL that shell-open hands to the desktop: an existing file that is no program, or an
// http, https, mailto or file URL; nothing for anything else.
std::optional<QUrl> ShellOpenTarget(const QString& fileOrUrl);

}  // namespace plat

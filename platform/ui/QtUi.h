#pragma once
// The production UI services on Qt Widgets.
#include "platform/ui/UiServices.h"

namespace plat {

class QtUi : public UiServices {
public:
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override;
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                   const QString& caption = {}) override;
    int ShowModal(QDialog& dialog) override;
    bool OpenFile(TFileDialogOptions& options) override;
    bool SaveFile(TFileDialogOptions& options) override;
    bool ChooseFolder(const QString& title, QString& folder) override;
    bool ChooseColor(const QString& title, QColor& colour) override;
    void SetBusyCursor(bool on) override;
    void Beep() override;
    bool ShellOpen(const QString& fileOrUrl) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password = false) override;

private:
    bool chooseFiles(TFileDialogOptions& options, bool save);

    int busyDepth_ = 0;
};

// Drops Qt's notices that the platform plug-in lacks an optional window-system feature ("This
// plugin does not support propagateSizeHints()", raise(), ...): the offscreen plug-in, which
// has no window manager to tell, says so for every window; every other message passes on.
void QuietPlatformNotices();

// A filter text of the form "Access (*.mdb)|*.mdb|All files (*.*)|*.*" as Qt's name filters,
// one per pair and in the same order: "Access (*.mdb)", "All files (*)".
QStringList QtNameFilters(const QString& filter);

}  // namespace plat

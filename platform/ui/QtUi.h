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
    void SetBusyCursor(bool on) override;
    void Beep() override;
    bool ShellOpen(const QString& fileOrUrl) override;
    bool ChooseColor(QColor& color) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password = false) override;

private:
    bool chooseFiles(TFileDialogOptions& options, bool save);

    int busyDepth_ = 0;
};

// A filter text of the form "Access (*.mdb)|*.mdb|All files (*.*)|*.*" as Qt's name filters,
// one per pair and in the same order: "Access (*.mdb)", "All files (*)".
QStringList QtNameFilters(const QString& filter);

}  // namespace plat

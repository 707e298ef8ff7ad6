#include "control/LongRun.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>

#include "control/BrindleImpl1.h"
#include "platform/messages/Messages.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/Panel.h"

TLongRun::TLongRun(TBrindle& control, int total, bool showArea) : control_(control) {
    if (!showArea)
        return;
    shown_ = true;
    toolBarWasVisible_ = !control_.ToolBar->isHidden();
    control_.ToolBar->hide();
    control_.ProgressLbl->setText(QStringLiteral("..."));
    control_.StatusLbl->clear();
    control_.AbortBtn->setEnabled(true);
    control_.StatusToolbar->show();
    SetTotal(total);
}

TLongRun::~TLongRun() {
    if (!shown_)
        return;
    control_.ProgressBar1->hide();
    control_.StatusToolbar->hide();
    if (toolBarWasVisible_)
        control_.ToolBar->show();
}

void TLongRun::SetTotal(int total) {
    if (!shown_)
        return;
    control_.ProgressBar1->setRange(0, qMax(total, 0));
    control_.ProgressBar1->setValue(0);
    control_.ProgressBar1->setVisible(total > 0);
}

void TLongRun::SetStatus(const QString& text) {
    if (shown_)
        control_.StatusLbl->setText(text);
}

bool TLongRun::Step(int done, const QString& text) {
    if (shown_) {
        if (!control_.ProgressBar1->isHidden())
            control_.ProgressBar1->setValue(qMin(done, control_.ProgressBar1->maximum()));
        if (!text.isEmpty())
            control_.ProgressLbl->setText(text);
    }
    plat::ProcessMessages();
    return control_.AbortRequested;
}

void TBrindle::AbortBtnClick() {
    AbortRequested = plat::Ui().MessageDlg(QStringLiteral("Cancel current operation?\r\nAre you sure?"),
                                           plat::mtConfirmation, plat::mbYes | plat::mbNo) == plat::mrYes;
}

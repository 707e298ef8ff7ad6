#include "control/LongRun.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include "control/BrindleImpl1.h"
#include "platform/messages/Messages.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/Panel.h"

namespace {

// How long a run's closing text stays; a run started meanwhile takes the area over.
constexpr int kDoneShownMs = 8000;
int gAreaUse = 0;  // counts the area's uses, so that a closing text's timer knows it still owns it

}  // namespace

bool LongRunUnderWay(const TBrindle& control) {
    return !control.StatusToolbar->isHidden() && !control.AbortBtn->isHidden();
}

TLongRun::TLongRun(TBrindle& control, int total, bool showArea) : control_(control) {
    if (!showArea)
        return;
    shown_ = true;
    ++gAreaUse;
    control_.AbortBtn->show();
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
    if (toolBarWasVisible_)
        control_.ToolBar->show();
    if (done_.isEmpty()) {
        control_.StatusToolbar->hide();
        return;
    }
    control_.AbortBtn->hide();
    control_.ProgressLbl->setText(done_);
    control_.StatusLbl->clear();
    const int use = ++gAreaUse;
    QTimer::singleShot(kDoneShownMs, control_.StatusToolbar, [area = QPointer<QWidget>(control_.StatusToolbar), use] {
        if (area && use == gAreaUse)
            area->hide();
    });
}

void TLongRun::Done(const QString& text) { done_ = text; }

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

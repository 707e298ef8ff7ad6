/*
 * Builds the backup warning dialog: a read-only memo whose lines wrap, the do-not-show-again check
 * box and Yes/No buttons, all in a fixed-size layout. Yes ends it with mrYes. No adds a waiting
 * line and ends it with mrNo. The close box or Escape go through reject and end it with mrCancel.
 * Each time the program shows it, the dialog is centred on the primary screen and beeps.
 */
#include "exchange/WarnU.h"

#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace plat;

TWarnDlg::TWarnDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("WarnDlg"));
    setWindowTitle(QStringLiteral("Confirmation"));
    // A dialog border with only the system menu's close box, above every other window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    // SetFixedSize makes the dialog take the layout's size hint, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumSize(360, 110);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // lines wrap
    ShowWarnChk = new QCheckBox(QStringLiteral("Do NOT display this message again"), this);
    ShowWarnChk->setObjectName(QStringLiteral("ShowWarnChk"));
    auto* buttons = new QDialogButtonBox(this);
    YesBtn = buttons->addButton(QDialogButtonBox::Yes);
    YesBtn->setObjectName(QStringLiteral("YesBtn"));
    CancelBtn = buttons->addButton(QDialogButtonBox::No);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(YesBtn, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    layout->addWidget(Memo1);
    layout->addWidget(ShowWarnChk);
    layout->addWidget(buttons);
}

void TWarnDlg::FormShow() { Ui().Beep(); }

void TWarnDlg::CancelBtnClick() {
    Memo1->appendPlainText(QStringLiteral("Please wait..."));
    done(mrNo);
}

void TWarnDlg::reject() { done(mrCancel); }

void TWarnDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as restoring from minimised. Only a
    // show the program asks for recentres the dialog and beeps.
    if (e->spontaneous())
        return;
    // Centred on the screen, whoever owns it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // frameGeometry includes the title bar, so the whole window is centred and not just its
        // client area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormShow();
}

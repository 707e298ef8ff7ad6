/*
 * Holds the configuration dialog and the caption check it applies. Configure closes with mrOk only
 * after CaptionProblem accepts the text. Remove closes at once with mrIgnore and Cancel with
 * mrCancel, and the caller then reads Edit1 and ACT6Chk.
 */
#include "tabinstaller/CFGU.h"

#include "platform/ui/UiServices.h"
#include "tabinstaller/AxFormU.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace brcfg {

QString CaptionProblem(const QString& caption) {
    // Trimming first rejects a caption of spaces only, such as "   ", while spaces around real
    // text are kept as typed.
    if (caption.trimmed().isEmpty())
        return QStringLiteral("The tab needs a caption.");
    // The first offending character decides the message: "A/B" yields the text naming '/', and
    // "A", tab, "B" the control-character text.
    for (const QChar c : caption) {
        if (c == '"' || c == '\\' || c == '/')
            return QStringLiteral("The caption of the tab cannot hold the character %1.").arg(c);
        // Other_Control covers line feed, carriage return and tab.
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The caption of the tab cannot hold a line break, tab or other control character.");
    }
    return QString();
}

TCFGDlg::TCFGDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CFGDlg"));
    setWindowTitle(QStringLiteral("Configuration"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringList{QStringLiteral("This utility will ensure that Vantor is configured to work with ACT! properly."), QString(),
                                    QStringLiteral("You can also use this utility to remove the Vantor Tab from ACT! without "),
                                    QStringLiteral("uninstalling it.")}
                            .join('\n'));
    Label1 = new QLabel(QStringLiteral("Caption for Vantor Tab:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit1 = new QLineEdit(QStringLiteral("Vantor"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ACT6Chk = new QCheckBox(QStringLiteral("Install support for ACT v6.0 also"), this);
    ACT6Chk->setObjectName(QStringLiteral("ACT6Chk"));
    ACT6Chk->setChecked(true);
    BitBtn1 = new QPushButton(QStringLiteral("Configure Vantor"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    RemoveBtn = new QPushButton(QStringLiteral("Remove Tab from ACT!"), this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Memo1, 0, 0, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(ACT6Chk, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(RemoveBtn);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // Configure goes through confirm, so an unusable caption never closes the dialog; the other
    // two buttons close without any check.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { confirm(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { plat::SetModalResult(*this, plat::mrIgnore); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { plat::SetModalResult(*this, plat::mrCancel); });
}

void TCFGDlg::confirm() {
    const QString problem = CaptionProblem(Edit1->text());
    if (problem.isEmpty()) {
        plat::SetModalResult(*this, plat::mrOk);
        return;
    }
    // The problem is echoed to stderr as well as shown. No modal result is set, so the dialog
    // stays open with focus back on the caption.
    Tell(problem);
    plat::Ui().MessageBox(problem, windowTitle(), plat::MB_OK | plat::MB_ICONWARNING);
    Edit1->setFocus();
}

}  // namespace brcfg

/*
 * Lays out the SQL dialog: a multi-line editor above an optional query-name row and a button row.
 * OK and Cancel close the dialog through accept and reject, and Clear empties the editor. The name
 * row starts hidden until a caller shows it.
 */
#include "dataview/SQLU.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSQLDlg::TSQLDlg(QWidget* parent)
    : QDialog(parent),
      Memo1(new QPlainTextEdit(this)),
      QueryNameLbl(new QLabel(QStringLiteral("Query Name:"), this)),
      QueryName(new QLineEdit(this)),
      BitBtn1(new QPushButton(QStringLiteral("OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("Cancel"), this)),
      ClearBtn(new QPushButton(QStringLiteral("Clear"), this)) {
    setObjectName(QStringLiteral("SQLDlg"));
    setWindowTitle(QStringLiteral("SQL Commands "));
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumSize(480, 200);
    QueryNameLbl->setObjectName(QStringLiteral("QueryNameLbl"));
    QueryName->setObjectName(QStringLiteral("QueryName"));
    // Both widgets stay in the layout while hidden, so showing them needs no layout change.
    QueryNameLbl->hide();
    QueryName->hide();
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    BitBtn1->setAutoDefault(false);  // Return in the memo is a line break

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ClearBtn, &QPushButton::clicked, this, &TSQLDlg::ClearBtnClick);

    auto* name = new QHBoxLayout;
    name->addWidget(QueryNameLbl);
    name->addWidget(QueryName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ClearBtn);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    // Stretch factor 1 gives the editor all extra height when the dialog grows.
    layout->addWidget(Memo1, 1);
    layout->addLayout(name);
    layout->addLayout(buttons);
}

// Clears only the SQL text; the query name is left as it was.
void TSQLDlg::ClearBtnClick() { Memo1->clear(); }

/*
 * Builds the login dialog: a bold label for the database, then the user name, password and
 * database password in a form. An OK/Cancel box is tied to accept and reject, so exec tells which
 * was pressed, and the caller reads the three edits afterwards.
 */
#include "dataview/LoginDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Makes a line edit with its start text and an object name, so it can be found by name. When
// masked, typed characters are hidden.
QLineEdit* edit(QWidget* parent, const char* name, const QString& text, bool masked) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

}  // namespace

TLoginDlg::TLoginDlg(QWidget* parent)
    : QDialog(parent),
      dbLbl(new QLabel(this)),
      Username(edit(this, "Username", QStringLiteral("Admin"), false)),
      Password(edit(this, "Password", QString(), true)),
      dbPassword(edit(this, "dbPassword", QString(), true)) {
    setObjectName(QStringLiteral("LoginDlg"));
    setWindowTitle(QStringLiteral("Database Login"));
    dbLbl->setObjectName(QStringLiteral("dbLbl"));
    // The label's inherited font is copied and only made bold, so its family and size stay as they
    // were.
    QFont bold = dbLbl->font();
    bold.setBold(true);
    dbLbl->setFont(bold);

    auto* form = new QFormLayout;
    // A row with a single widget spans both columns of the form, so the database label runs over
    // the full width.
    form->addRow(dbLbl);
    form->addRow(QStringLiteral("Username:"), Username);
    form->addRow(QStringLiteral("Password:"), Password);
    form->addRow(QStringLiteral("DB Pwd:"), dbPassword);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

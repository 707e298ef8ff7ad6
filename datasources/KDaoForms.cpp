/*
 * Builds the connection component's two dialogs in code and wires their buttons to the UI
 * service's modal result, so whoever shows them through that service reads mrOk or mrCancel. The
 * login form is one bold label and three edits, two of them masked. The data-source chooser keeps
 * copies of the system and user lists and refills one list widget from whichever radio button is
 * checked. It explains an empty list with the unixODBC file that list comes from, and Chosen()
 * reads the selection back after the dialog closes.
 */
#include "datasources/KDaoForms.h"

#include "platform/ui/UiServices.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Ok and Cancel set the modal result through the UI service instead of QDialog's accept and
// reject; this is how both dialogs here end.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog] { plat::SetModalResult(*dialog, plat::mrOk); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, [dialog] { plat::SetModalResult(*dialog, plat::mrCancel); });
    return buttons;
}

// Each edit gets an object name matching its field; masked edits hide what is typed.
QLineEdit* edit(const QString& name, QWidget* parent, bool masked) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

}  // namespace

TDaoLoginForm::TDaoLoginForm(QWidget* parent)
    : QDialog(parent),
      DatabaseName(new QLabel(this)),
      UserName(edit(QStringLiteral("UserName"), this, false)),
      Password(edit(QStringLiteral("Password"), this, true)),
      DatabasePassword(edit(QStringLiteral("DatabasePassword"), this, true)) {
    setObjectName(QStringLiteral("DaoLoginForm"));
    setWindowTitle(QStringLiteral("Database Login"));
    DatabaseName->setObjectName(QStringLiteral("DatabaseName"));
    QFont bold = DatabaseName->font();
    bold.setBold(true);
    DatabaseName->setFont(bold);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Database:"), DatabaseName);
    form->addRow(QStringLiteral("User Name:"), UserName);
    form->addRow(QStringLiteral("Password:"), Password);
    form->addRow(QStringLiteral("Database Password:"), DatabasePassword);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

TOdbcSourceChooser::TOdbcSourceChooser(const QStringList& systemSources, const QStringList& userSources,
                                       const QString& current, QWidget* parent)
    : QDialog(parent),
      SystemSources(new QRadioButton(QStringLiteral("System data sources"), this)),
      UserSources(new QRadioButton(QStringLiteral("User data sources"), this)),
      Sources(new QListWidget(this)),
      EmptyLbl(new QLabel(this)),
      system_(systemSources),
      user_(userSources) {
    setObjectName(QStringLiteral("OdbcSourceChooser"));
    setWindowTitle(QStringLiteral("Select ODBC Database:"));
    SystemSources->setObjectName(QStringLiteral("SystemSources"));
    UserSources->setObjectName(QStringLiteral("UserSources"));
    Sources->setObjectName(QStringLiteral("Sources"));
    EmptyLbl->setObjectName(QStringLiteral("EmptyLbl"));
    EmptyLbl->setWordWrap(true);
    EmptyLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The user list is picked only when the current source is listed there and not among the
    // system sources, both compared ignoring case. A source named in both lists, or in neither,
    // opens on the system list.
    const bool inUser = !system_.contains(current, Qt::CaseInsensitive) && user_.contains(current, Qt::CaseInsensitive);
    (inUser ? UserSources : SystemSources)->setChecked(true);
    fill();
    // MatchFixedString without MatchCaseSensitive matches the whole text ignoring case, so "sales"
    // selects "Sales"; an empty or unlisted current source leaves nothing selected.
    const auto matches = Sources->findItems(current, Qt::MatchFixedString);
    if (!current.isEmpty() && !matches.isEmpty())
        Sources->setCurrentItem(matches.first());
    // Only SystemSources is watched: the two radio buttons are exclusive, so checking either one
    // toggles it and refills the list.
    connect(SystemSources, &QRadioButton::toggled, this, [this] { fill(); });
    connect(Sources, &QListWidget::itemDoubleClicked, this, [this] { plat::SetModalResult(*this, plat::mrOk); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SystemSources);
    layout->addWidget(UserSources);
    layout->addWidget(Sources);
    layout->addWidget(EmptyLbl);
    layout->addWidget(okCancel(this));
    setMinimumWidth(480);
}

// ODBCSYSINI names a folder, so the file name is appended; with it unset the result is
// "/etc/odbc.ini".
QString TOdbcSourceChooser::SystemSourcesFile() {
    const QString folder = qEnvironmentVariable("ODBCSYSINI");
    return (folder.isEmpty() ? QStringLiteral("/etc") : folder) + QStringLiteral("/odbc.ini");
}

// ODBCINI names the file itself and is used as it stands; unset, the file is ".odbc.ini" in the
// home folder.
QString TOdbcSourceChooser::UserSourcesFile() {
    const QString file = qEnvironmentVariable("ODBCINI");
    return file.isEmpty() ? QDir::homePath() + QStringLiteral("/.odbc.ini") : file;
}

// Refills from the list the checked radio button names. The label explaining an empty list gets
// the matching kind, file and odbcinst command; system sources take the extra " -l" flag.
void TOdbcSourceChooser::fill() {
    Sources->clear();
    const bool system = SystemSources->isChecked();
    Sources->addItems(system ? system_ : user_);
    EmptyLbl->setVisible(Sources->count() == 0);
    EmptyLbl->setText(
        QStringLiteral("There are no %1 data sources. unixODBC reads them from %2. Add one as a section of that "
                       "file ([name] with Driver= and the driver's settings, such as Database=) or with "
                       "\"odbcinst -i -s%3 -f FILE\", then open this list again.")
            .arg(system ? QStringLiteral("system") : QStringLiteral("user"), system ? SystemSourcesFile() : UserSourcesFile(),
                 system ? QStringLiteral(" -l") : QString()));
}

QString TOdbcSourceChooser::Chosen() const {
    const QListWidgetItem* item = Sources->currentItem();
    return item ? item->text() : QString();
}

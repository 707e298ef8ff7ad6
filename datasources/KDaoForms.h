#pragma once
// The connection component's own dialogs: the "Database Login" form and the ODBC data-source
// chooser. Both are shown modally through the UI service and read back through their fields.
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

class TDaoLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TDaoLoginForm(QWidget* parent = nullptr);

    QLabel* DatabaseName;
    QLineEdit* UserName;
    QLineEdit* Password;          // masked
    QLineEdit* DatabasePassword;  // masked
};

// Lists the system or the user data sources; the current one is selected when listed. An empty
// list is explained: where unixODBC keeps that kind of data source and how to add one.
class TOdbcSourceChooser : public QDialog {
    Q_OBJECT
public:
    TOdbcSourceChooser(const QStringList& systemSources, const QStringList& userSources,
                       const QString& current, QWidget* parent = nullptr);

    // The selected data source; "" when none is selected.
    QString Chosen() const;

    QRadioButton* SystemSources;
    QRadioButton* UserSources;
    QListWidget* Sources;
    QLabel* EmptyLbl;  // shown while the list is empty

    // The files unixODBC reads the system and the user data sources from.
    static QString SystemSourcesFile();
    static QString UserSourcesFile();

private:
    void fill();

    QStringList system_;
    QStringList user_;
};

#pragma once
// "New ACT! Fields": the mapped ACT! fields the database lacks, for the user's Yes or No.
#include <QDialog>
#include <QString>

namespace plat {
class TListBox;
}

class TAddFieldsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAddFieldsDlg(QWidget* owner);
    plat::TListBox* ListBox1;
};

// The name a mapped ACT! field is looked up by: blanks, "-", digits and the letters A to Z
// kept, every other character dropped ("Home_Phone" is looked up as "HomePhone").
QString CheckedFieldName(const QString& actField);

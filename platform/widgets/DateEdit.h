#pragma once
// The editor of a date, or a date and time: the text in the user's format (the format the
// grid's cells and the record view show), typed, or picked from a calendar that opens from the
// editor's button, Alt+Down or F4. Any date of the years 100 to 9999 may be typed or picked.
// Empty text is no date. Only a change the user makes counts as one (isModified): an editor
// closed unchanged writes nothing, and an empty one stays empty until a date is picked.
#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace plat {

class TDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDateEdit(bool withTime, QWidget* parent = nullptr);

    bool WithTime() const { return withTime_; }
    // The date the text shows; invalid while it shows none.
    QDate Date() const;
    // A date picked as the calendar picks it: the text shows it (the time kept), and the
    // editor counts as changed.
    void PickDate(const QDate& date);
    // Opens the calendar on the date shown, or today; null when the text shows no date.
    void ShowCalendar();
    QCalendarWidget* Calendar() const { return calendar_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool withTime_;
    QCalendarWidget* calendar_ = nullptr;
};

}  // namespace plat

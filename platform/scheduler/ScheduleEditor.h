#pragma once
// The editor of one scheduled event's schedule: first start, recurrence with its interval (and
// the days of a weekly one), and end. OK refuses a schedule that can never start, saying why,
// and leaves the dialog open.
#include "platform/scheduler/Schedule.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace plat::sched {

class TFrmScheduleEditor : public QDialog {
    Q_OBJECT
public:
    explicit TFrmScheduleEditor(QWidget* parent = nullptr);

    void SetSchedule(const TSchedule& schedule);
    TSchedule Schedule() const;

    QDateTimeEdit* StartEdit;
    QComboBox* RecurrenceCombo;  // "One shot", "Daily", "Weekly", "Monthly", "Yearly"
    QLabel* IntervalLbl;
    QSpinBox* IntervalSpin;
    QCheckBox* DayChecks[7];     // Monday .. Sunday
    QRadioButton* EndNeverRadio;
    QRadioButton* EndEventsRadio;
    QSpinBox* EndEventsSpin;
    QRadioButton* EndDaysRadio;
    QSpinBox* EndDaysSpin;
    QRadioButton* EndDateRadio;
    QDateEdit* EndDateEdit;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    void OkBtnClick();

private:
    void recurrenceChanged();
};

}  // namespace plat::sched

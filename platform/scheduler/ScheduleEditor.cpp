#include "platform/scheduler/ScheduleEditor.h"

#include "platform/timing/Clock.h"
#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace plat::sched {
namespace {

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QSpinBox* countSpin(QWidget* parent, const char* name) {
    auto* spin = named(new QSpinBox(parent), name);
    spin->setRange(1, 99999);
    return spin;
}

const char* const kIntervalUnits[] = {"", "day(s)", "week(s)", "month(s)", "year(s)"};

}  // namespace

TFrmScheduleEditor::TFrmScheduleEditor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmScheduleEditor"));
    setWindowTitle(QStringLiteral("Vantor Data Exchange Schedule Editor"));

    StartEdit = named(new QDateTimeEdit(this), "StartEdit");
    StartEdit->setCalendarPopup(true);
    StartEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    RecurrenceCombo = named(new QComboBox(this), "RecurrenceCombo");
    RecurrenceCombo->addItems({"One shot", "Daily", "Weekly", "Monthly", "Yearly"});
    IntervalSpin = countSpin(this, "IntervalSpin");
    IntervalLbl = named(new QLabel(this), "IntervalLbl");

    auto* days = new QWidget(this);
    auto* daysLayout = new QHBoxLayout(days);
    daysLayout->setContentsMargins(0, 0, 0, 0);
    const QLocale c(QLocale::English);
    for (int d = 0; d < 7; ++d) {
        DayChecks[d] = new QCheckBox(c.dayName(d + 1, QLocale::ShortFormat), days);
        DayChecks[d]->setObjectName(QStringLiteral("Day%1Chk").arg(d + 1));
        daysLayout->addWidget(DayChecks[d]);
    }

    auto* every = new QHBoxLayout;
    every->addWidget(IntervalSpin);
    every->addWidget(IntervalLbl);
    every->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Start:"), StartEdit);
    form->addRow(QStringLiteral("Repeat:"), RecurrenceCombo);
    form->addRow(QStringLiteral("Every:"), every);
    form->addRow(QStringLiteral("On:"), days);

    auto* endBox = named(new QGroupBox(QStringLiteral("End"), this), "EndBox");
    EndNeverRadio = named(new QRadioButton(QStringLiteral("Never"), endBox), "EndNeverRadio");
    EndEventsRadio = named(new QRadioButton(QStringLiteral("After events:"), endBox), "EndEventsRadio");
    EndEventsSpin = countSpin(endBox, "EndEventsSpin");
    EndDaysRadio = named(new QRadioButton(QStringLiteral("After days:"), endBox), "EndDaysRadio");
    EndDaysSpin = countSpin(endBox, "EndDaysSpin");
    EndDateRadio = named(new QRadioButton(QStringLiteral("At date:"), endBox), "EndDateRadio");
    EndDateEdit = named(new QDateEdit(endBox), "EndDateEdit");
    EndDateEdit->setCalendarPopup(true);
    EndDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* endGrid = new QGridLayout(endBox);
    endGrid->addWidget(EndNeverRadio, 0, 0);
    endGrid->addWidget(EndEventsRadio, 1, 0);
    endGrid->addWidget(EndEventsSpin, 1, 1);
    endGrid->addWidget(EndDaysRadio, 2, 0);
    endGrid->addWidget(EndDaysSpin, 2, 1);
    endGrid->addWidget(EndDateRadio, 3, 0);
    endGrid->addWidget(EndDateEdit, 3, 1);

    OkBtn = named(new QPushButton(QStringLiteral("OK"), this), "OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(endBox);
    top->addLayout(buttons);

    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
    connect(RecurrenceCombo, &QComboBox::currentIndexChanged, this, [this] { recurrenceChanged(); });

    TSchedule fresh;
    const QDateTime now = CurrentDateTime();
    fresh.start = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())).addSecs(3600);
    SetSchedule(fresh);
}

void TFrmScheduleEditor::SetSchedule(const TSchedule& s) {
    StartEdit->setDateTime(s.start);
    RecurrenceCombo->setCurrentIndex(static_cast<int>(s.recurrence));
    IntervalSpin->setValue(std::max(1, s.interval));
    const int mask = s.weekDays ? s.weekDays : 1 << (s.start.date().dayOfWeek() - 1);
    for (int d = 0; d < 7; ++d)
        DayChecks[d]->setChecked(mask & (1 << d));
    EndNeverRadio->setChecked(s.end == TScheduleEnd::Never);
    EndEventsRadio->setChecked(s.end == TScheduleEnd::AfterEvents);
    EndDaysRadio->setChecked(s.end == TScheduleEnd::AfterDays);
    EndDateRadio->setChecked(s.end == TScheduleEnd::AtDate);
    EndEventsSpin->setValue(std::max(1, s.endEvents));
    EndDaysSpin->setValue(std::max(1, s.endDays));
    EndDateEdit->setDate(s.endDate.isValid() ? s.endDate : s.start.date());
    recurrenceChanged();
}

TSchedule TFrmScheduleEditor::Schedule() const {
    TSchedule s;
    const QDateTime start = StartEdit->dateTime();
    s.start = QDateTime(start.date(), QTime(start.time().hour(), start.time().minute()));
    s.recurrence = static_cast<TRecurrence>(RecurrenceCombo->currentIndex());
    s.interval = IntervalSpin->value();
    if (s.recurrence == TRecurrence::Weekly) {
        for (int d = 0; d < 7; ++d)
            s.weekDays |= DayChecks[d]->isChecked() ? 1 << d : 0;
    }
    s.end = EndEventsRadio->isChecked() ? TScheduleEnd::AfterEvents
            : EndDaysRadio->isChecked() ? TScheduleEnd::AfterDays
            : EndDateRadio->isChecked() ? TScheduleEnd::AtDate
                                        : TScheduleEnd::Never;
    s.endEvents = s.end == TScheduleEnd::AfterEvents ? EndEventsSpin->value() : 0;
    s.endDays = s.end == TScheduleEnd::AfterDays ? EndDaysSpin->value() : 0;
    if (s.end == TScheduleEnd::AtDate)
        s.endDate = EndDateEdit->date();
    return s;
}

void TFrmScheduleEditor::OkBtnClick() {
    const TSchedule s = Schedule();
    QString problem = s.Problem();
    if (s.recurrence == TRecurrence::Weekly && s.weekDays == 0)
        problem = QStringLiteral("Choose at least one day of the week.");
    if (problem.isEmpty() && !s.FirstStartAfter(CurrentDateTime()))
        problem = QStringLiteral("The schedule has no start after now.");
    if (!problem.isEmpty()) {
        Ui().MessageDlg(problem, mtWarning, mbOK, windowTitle());
        return;
    }
    SetModalResult(*this, mrOk);
}

void TFrmScheduleEditor::recurrenceChanged() {
    const int r = RecurrenceCombo->currentIndex();
    const bool recurs = r != static_cast<int>(TRecurrence::OneShot);
    IntervalSpin->setEnabled(recurs);
    IntervalLbl->setText(QLatin1String(kIntervalUnits[std::clamp(r, 0, 4)]));
    for (QCheckBox* day : DayChecks)
        day->setEnabled(r == static_cast<int>(TRecurrence::Weekly));
    for (QWidget* w : std::initializer_list<QWidget*>{EndNeverRadio, EndEventsRadio, EndEventsSpin, EndDaysRadio,
                                                      EndDaysSpin, EndDateRadio, EndDateEdit})
        w->setEnabled(recurs);
}

}  // namespace plat::sched

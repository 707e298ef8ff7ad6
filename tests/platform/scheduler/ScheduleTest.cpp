#include "platform/scheduler/Schedule.h"
#include "platform/scheduler/ScheduleEditor.h"
#include "platform/timing/Clock.h"
#include "platform/ui/ScriptedUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QRadioButton>
#include <functional>

#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

using namespace plat::sched;

namespace {

// Central European time with its summer time (no time zone files needed): clocks go forward
// at 02:00 on the last Sunday of March and back at 03:00 on the last Sunday of October.
class Schedules : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = qgetenv("TZ");
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        tzset();
    }
    void TearDown() override {
        qputenv("TZ", previous_);
        tzset();
    }
    static QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
    static QString text(const std::optional<QDateTime>& dt) {
        return dt ? dt->toString(QStringLiteral("yyyy-MM-dd HH:mm t")) : QStringLiteral("none");
    }

private:
    QByteArray previous_;
};

TSchedule schedule(const char* start, TRecurrence r, int interval = 1) {
    TSchedule s;
    s.start = QDateTime::fromString(QString::fromLatin1(start), Qt::ISODate);
    s.recurrence = r;
    s.interval = interval;
    return s;
}

}  // namespace

TEST_F(Schedules, NextStartsOverRecurrencesAndEnds) {
    auto weekly = schedule("2026-01-05T09:00:00", TRecurrence::Weekly, 2);  // a Monday
    weekly.weekDays = 0b0010101;  // Monday, Wednesday, Friday
    auto monthEnd = schedule("2026-01-31T08:00:00", TRecurrence::Monthly);
    auto leapDay = schedule("2024-02-29T12:00:00", TRecurrence::Yearly);
    auto fewDays = schedule("2026-05-01T10:00:00", TRecurrence::Daily);
    fewDays.end = TScheduleEnd::AfterDays;
    fewDays.endDays = 3;
    auto untilDate = schedule("2026-05-01T10:00:00", TRecurrence::Daily, 2);
    untilDate.end = TScheduleEnd::AtDate;
    untilDate.endDate = QDate(2026, 5, 5);
    const struct {
        const char* what;
        TSchedule s;
        const char* after;
        const char* expected;
    } cases[] = {
        {"one-shot ahead", schedule("2026-06-01T10:00:00", TRecurrence::OneShot), "2026-05-01T00:00:00", "2026-06-01 10:00 CEST"},
        {"one-shot passed", schedule("2026-06-01T10:00:00", TRecurrence::OneShot), "2026-06-01T10:00:00", "none"},
        {"daily, later today", schedule("2026-01-01T10:00:00", TRecurrence::Daily), "2026-03-10T09:59:00", "2026-03-10 10:00 CET"},
        {"daily, tomorrow", schedule("2026-01-01T10:00:00", TRecurrence::Daily), "2026-03-10T10:00:00", "2026-03-11 10:00 CET"},
        {"every third day", schedule("2026-01-01T10:00:00", TRecurrence::Daily, 3), "2026-01-02T00:00:00", "2026-01-04 10:00 CET"},
        {"before the first start", schedule("2026-01-01T10:00:00", TRecurrence::Daily), "2025-06-01T00:00:00", "2026-01-01 10:00 CET"},
        {"weekly days, same week", weekly, "2026-01-05T09:00:00", "2026-01-07 09:00 CET"},
        {"weekly days, skipped week", weekly, "2026-01-09T10:00:00", "2026-01-19 09:00 CET"},
        {"day 31 in February", monthEnd, "2026-02-01T00:00:00", "2026-02-28 08:00 CET"},
        {"day 31 back in March", monthEnd, "2026-03-01T00:00:00", "2026-03-31 08:00 CEST"},
        {"day 31 in April", monthEnd, "2026-04-01T00:00:00", "2026-04-30 08:00 CEST"},
        {"leap day in a common year", leapDay, "2025-01-01T00:00:00", "2025-02-28 12:00 CET"},
        {"leap day in a leap year", leapDay, "2027-03-01T00:00:00", "2028-02-29 12:00 CET"},
        {"after n days: last", fewDays, "2026-05-02T10:00:00", "2026-05-03 10:00 CEST"},
        {"after n days: ended", fewDays, "2026-05-03T10:00:00", "none"},
        {"at a date: last", untilDate, "2026-05-03T10:00:00", "2026-05-05 10:00 CEST"},
        {"at a date: ended", untilDate, "2026-05-05T10:00:00", "none"},
        {"skipped hour starts when it ends", schedule("2026-03-28T02:30:00", TRecurrence::Daily), "2026-03-28T12:00:00",
         "2026-03-29 03:00 CEST"},
        {"repeated hour starts once", schedule("2026-10-24T02:30:00", TRecurrence::Daily), "2026-10-25T02:45:00",
         "2026-10-26 02:30 CET"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.s.FirstStartAfter(at(c.after))), c.expected) << c.what;
}

TEST_F(Schedules, LastStartBeforeATime) {
    auto until = schedule("2026-05-01T10:00:00", TRecurrence::Daily);
    until.end = TScheduleEnd::AtDate;
    until.endDate = QDate(2026, 5, 3);
    EXPECT_EQ(text(until.LastStartAtOrBefore(at("2026-05-02T11:00:00"))), "2026-05-02 10:00 CEST");
    EXPECT_EQ(text(until.LastStartAtOrBefore(at("2027-01-01T00:00:00"))), "2026-05-03 10:00 CEST")
        << "long after the end, the last start within it";
    EXPECT_EQ(text(until.LastStartAtOrBefore(at("2026-05-01T09:59:00"))), "none");
    EXPECT_EQ(text(schedule("2026-01-31T08:00:00", TRecurrence::Monthly).LastStartAtOrBefore(at("2026-03-15T00:00:00"))),
              "2026-02-28 08:00 CET");
}

TEST_F(Schedules, ImpossibleSchedulesAreNamed) {
    auto noInterval = schedule("2026-01-01T10:00:00", TRecurrence::Daily, 0);
    auto noEvents = schedule("2026-01-01T10:00:00", TRecurrence::Daily);
    noEvents.end = TScheduleEnd::AfterEvents;
    auto endBefore = schedule("2026-01-01T10:00:00", TRecurrence::Daily);
    endBefore.end = TScheduleEnd::AtDate;
    endBefore.endDate = QDate(2025, 12, 31);
    auto noWeekday = schedule("2026-01-05T10:00:00", TRecurrence::Weekly);  // a Monday
    noWeekday.weekDays = 0b1000000;                                          // Sundays only
    noWeekday.end = TScheduleEnd::AtDate;
    noWeekday.endDate = QDate(2026, 1, 10);
    const struct {
        TSchedule s;
        const char* problem;
    } cases[] = {
        {schedule("garbage", TRecurrence::OneShot), "The start date and time are not valid."},
        {noInterval, "The interval must be at least 1."},
        {noEvents, "The number of events must be at least 1."},
        {endBefore, "The end date lies before the start."},
        {noWeekday, "The schedule never starts."},
        {schedule("2026-01-01T10:00:00", TRecurrence::Weekly), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.s.Problem(), QString::fromLatin1(c.problem));
}

TEST_F(Schedules, TheEditorRefusesWhatCannotStart) {
    plat::SetTestDateTime(at("2026-05-01T09:00:00"));
    plat::ScopedUi ui;
    TFrmScheduleEditor editor;
    auto weekly = schedule("2026-05-04T10:00:00", TRecurrence::Weekly, 2);
    weekly.weekDays = 0b0000101;
    weekly.end = TScheduleEnd::AfterEvents;
    weekly.endEvents = 4;
    editor.SetSchedule(weekly);
    EXPECT_EQ(editor.Schedule(), weekly) << "what it is given, it gives back";

    const struct {
        std::function<void()> edit;
        const char* message;
    } cases[] = {
        {[&] { editor.RecurrenceCombo->setCurrentIndex(0); editor.StartEdit->setDateTime(at("2026-04-30T10:00:00")); },
         "The schedule has no start after now."},
        {[&] { editor.RecurrenceCombo->setCurrentIndex(2); for (auto* d : editor.DayChecks) d->setChecked(false); },
         "Choose at least one day of the week."},
        {[&] { editor.RecurrenceCombo->setCurrentIndex(1); editor.EndDateRadio->setChecked(true);
               editor.EndDateEdit->setDate(QDate(2026, 1, 1)); },
         "The end date lies before the start."},
    };
    for (const auto& c : cases) {
        editor.SetSchedule(weekly);
        c.edit();
        editor.OkBtnClick();
        EXPECT_EQ(ui.MessageTexts().value(ui.MessageTexts().size() - 1), c.message);
        EXPECT_EQ(editor.result(), 0) << "stays open";
    }
    editor.SetSchedule(weekly);
    editor.OkBtnClick();
    EXPECT_EQ(editor.result(), plat::mrOk);
    plat::SetTestDateTime(std::nullopt);
}

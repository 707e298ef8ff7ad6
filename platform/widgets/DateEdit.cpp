#include "platform/widgets/DateEdit.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QStyle>

namespace plat {

namespace {

// The years the engine keeps from, and the last one a date has.
const QDate kFirstDate(100, 1, 1);
const QDate kLastDate(9999, 12, 31);

}  // namespace

TDateEdit::TDateEdit(bool withTime, QWidget* parent) : QLineEdit(parent), withTime_(withTime) {
    QAction* open = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    open->setObjectName(QStringLiteral("CalendarButton"));
    open->setToolTip(QStringLiteral("Pick a date"));
    connect(open, &QAction::triggered, this, &TDateEdit::ShowCalendar);
}

QDate TDateEdit::Date() const {
    TDateTime value;
    if (text().trimmed().isEmpty() || !TryStrToDateTime(text(), value))
        return {};
    return ToQDateTime(value).date();
}

void TDateEdit::PickDate(const QDate& date) {
    if (!date.isValid() || date < kFirstDate || date > kLastDate)
        return;
    TDateTime value = FromQDateTime(QDateTime(date, QTime(0, 0)));
    if (withTime_) {
        TDateTime shown;
        if (!text().trimmed().isEmpty() && TryStrToDateTime(text(), shown))
            value = TDateTime(value.Value + TimeOf(shown).Value);
    }
    setText(withTime_ ? DateTimeToStr(value) : DateToStr(value));
    setModified(true);
}

void TDateEdit::ShowCalendar() {
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setObjectName(QStringLiteral("Calendar"));
        calendar_->setWindowFlags(Qt::Popup);
        calendar_->setDateRange(kFirstDate, kLastDate);
        connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& date) {
            PickDate(date);
            calendar_->hide();
            setFocus();
        });
        connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& date) {
            PickDate(date);
            calendar_->hide();
            setFocus();
        });
    }
    const QDate shown = Date();
    calendar_->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
}

void TDateEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        ShowCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace plat

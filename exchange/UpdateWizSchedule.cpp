// The wizard's profiles (proposal, load, delete), its list of scheduled exchanges with the
// schedule editor, and the countdown with which an unattended run finishes by itself.
#include "exchange/UpdateWizU.h"

#include "control/HelperU.h"
#include "exchange/MapLines.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/messages/Messages.h"
#include "platform/scheduler/ScheduleEditor.h"
#include "platform/scheduler/ScheduledEvents.h"
#include "platform/timing/Clock.h"
#include "platform/ui/UiServices.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>

using namespace plat;
using plat::sched::TEventState;
using plat::sched::TScheduledEvent;

namespace {

// Caption of the warnings the profile and schedule handlers show.
const QString kVantor = QStringLiteral("Vantor");
// Length of the unattended countdown in whole seconds: Timer1Timer finishes the run once this many
// have passed.
constexpr int kCountdownSecs = 30;

// What an item of the event list carries besides its name.
enum TEventRole { HasEventRole = Qt::UserRole, NextStartRole, StateRole };

// Shows the seconds left, not those gone by: with 12 elapsed the label reads 18.
QString CountdownText(int elapsedSecs) {
    return QStringLiteral("Selected Event will occur in: %1 secs").arg(kCountdownSecs - elapsedSecs);
}

// A started event runs (or waits to run) by itself; an ended one starts no more.
bool Started(TEventState state) { return state != TEventState::NotStarted && state != TEventState::Ended; }

// Hands the painting of each event-list row to the wizard, so a row shows its name and then its
// start in a second colour; an exception from the drawing is logged, so a failure never leaves
// paint.
class TEventListDelegate : public QStyledItemDelegate {
public:
    explicit TEventListDelegate(TUpdateWizDlg* wizard) : QStyledItemDelegate(wizard), wizard_(wizard) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        try {
            wizard_->EventListDrawItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
        } catch (const std::exception& e) {
            DebugTrace(QStringLiteral("EXCEPT EventListDrawItem: ") + QString::fromUtf8(e.what()));
        }
    }

private:
    TUpdateWizDlg* wizard_;
};

// Copies what the list needs of an event into the item's roles, so painting reads the roles and
// never asks the store; with no event, HasEventRole is false, the next start is an invalid date
// and the state is -1, which EventStartText shows as starting at Finish.
void SetEventItem(QListWidgetItem& item, const std::optional<TScheduledEvent>& event) {
    item.setData(HasEventRole, event.has_value());
    item.setData(NextStartRole, event && event->nextStart ? *event->nextStart : QDateTime());
    item.setData(StateRole, event ? static_cast<int>(event->state) : -1);
}

}  // namespace

// Each handler runs through Guarded under its own name; the UM_OK message starts the countdown of
// an unattended run.
void TUpdateWizDlg::ConnectSchedule() {
    EventList->setItemDelegate(new TEventListDelegate(this));
    connect(ProfileList->lineEdit(), &QLineEdit::textEdited, this, Guarded("ProfileListChange", [this] { ProfileListChange(); }));
    connect(ProfileList, &QComboBox::textActivated, this, Guarded("ProfileListChange", [this] { ProfileListChange(); }));
    connect(LoadBtn, &QPushButton::clicked, this, Guarded("LoadBtnClick", [this] { LoadBtnClick(); }));
    connect(PopupMenu1->findChild<QAction*>(QStringLiteral("Delete1")), &QAction::triggered, this,
            Guarded("Delete1Click", [this] { Delete1Click(); }));
    connect(EventList, &QListWidget::itemClicked, this, Guarded("EventListClick", [this] { EventListClick(); }));
    connect(ScheduleBtn, &QPushButton::clicked, this, Guarded("ScheduleBtnClick", [this] { ScheduleBtnClick(); }));
    connect(DeleteEventBtn, &QPushButton::clicked, this, Guarded("DeleteEventBtnClick", [this] { DeleteEventBtnClick(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded("Timer1Timer", [this] { Timer1Timer(); }));
    messages_->On(UM_OK, [this](WPARAM, LPARAM) -> LRESULT {
        UMOK();
        return 0;
    });
}

// The scheduler given to the wizard when there is one, else a store made on first use and kept, so
// later calls all reach the same events.
sched::TScheduledEvents& TUpdateWizDlg::events() {
    if (Scheduler)
        return *Scheduler;
    if (!ownEvents_)
        ownEvents_ = std::make_unique<sched::TScheduledEvents>();
    return *ownEvents_;
}

// ---- profiles

void TUpdateWizDlg::ProfileListChange() {
    const QString text = ProfileList->currentText();
    // Load is offered only for a named profile other than the loaded one; the text becomes
    // ProfileName at once, before any load.
    LoadBtn->setEnabled(!text.isEmpty() && text != LoadedProfile);
    ProfileName = text;
}

void TUpdateWizDlg::LoadBtnClick() {
    if (refuseProfileName(ProfileList->currentText()))
        return;
    // Loading happens outside the dialog: it ends with mrRetry, and LoadRequested tells the reader
    // of that result why.
    LoadRequested = true;
    SetModalResult(*this, mrRetry);
}

void TUpdateWizDlg::Delete1Click() {
    // The profile named in the box: a name typed there that is not listed names none, whatever
    // was selected before.
    const int index = ProfileList->findText(ProfileList->currentText(), Qt::MatchFixedString);
    // An unlisted name with several profiles listed is ignored quietly; the warning comes only
    // when one or no profile is listed, so the last profile is never removed.
    if (index < 0 && ProfileList->count() > 1)
        return;
    if (ProfileList->count() <= 1 || index < 0) {
        Ui().MessageBox(QStringLiteral("Must have at least one Profile listed!"), kVantor,
                        MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
        return;
    }
    const QString removed = ProfileList->itemText(index);
    ProfileList->removeItem(index);
    // Clearing the edit text before choosing row 0 shows the first remaining profile instead of
    // the removed name.
    ProfileList->setEditText(QString());
    ProfileList->setCurrentIndex(0);
    // The name becomes a file name: a name that cannot be one deletes nothing. The profile's
    // map copies stay.
    const QString ini = IncludeTrailingPathDelimiter(SettingsPath) + removed + QStringLiteral(".ini");
    if (IsValidProfileName(removed) && !SettingsPath.isEmpty() && FileExists(ini))
        DeleteFile(ini);
}

// ---- the event list

void TUpdateWizDlg::fillEventList() {
    // The row of the first item with exactly this text, or -1.
    const auto listed = [this](const QString& name) {
        for (int i = 0; i < EventList->count(); ++i)
            if (EventList->item(i)->text() == name)
                return i;
        return -1;
    };
    // Events new to the list are appended once each by name; rows already there keep their place.
    for (const TScheduledEvent& e : events().Events()) {
        if (listed(e.name) >= 0)
            continue;
        auto* item = new QListWidgetItem(e.name, EventList);
        SetEventItem(*item, e);
    }
    // The items already listed show their events as the store has them now.
    for (int i = 0; i < EventList->count(); ++i)
        if (EventList->item(i)->data(HasEventRole).toBool())
            SetEventItem(*EventList->item(i), events().Find(EventList->item(i)->text()));
    const QString profile = ProfileList->currentText();
    // The current profile always gets a row, even without an event, and that row is the one
    // selected.
    if (listed(profile) < 0)
        SetEventItem(*new QListWidgetItem(profile, EventList), std::nullopt);
    EventList->setCurrentRow(listed(profile));
    const bool selected = EventList->currentRow() >= 0;
    ScheduleBtn->setEnabled(selected);
    DeleteEventBtn->setEnabled(selected);
}

// The next start when the store knows one; a triggered or executing event without one shows the
// present time; any other row, including one with no event, reads as starting at Finish.
QString TUpdateWizDlg::EventStartText(int index) const {
    const QListWidgetItem* item = EventList->item(index);
    QString start = QStringLiteral("NOW - click \"Finish\"");
    if (item && item->data(HasEventRole).toBool()) {
        const QDateTime next = item->data(NextStartRole).toDateTime();
        const auto state = static_cast<TEventState>(item->data(StateRole).toInt());
        if (next.isValid())
            start = DateTimeToStr(FromQDateTime(next));
        else if (state == TEventState::Triggered || state == TEventState::Executing)
            start = DateTimeToStr(FromQDateTime(CurrentDateTime()));  // it runs now
    }
    return QStringLiteral(" Start:") + start;
}

// save and restore keep the painter's pen as the delegate handed it over.
void TUpdateWizDlg::EventListDrawItem(QPainter& canvas, int index, const QRect& rect, bool selected) {
    const QListWidgetItem* item = EventList->item(index);
    if (!item)
        return;
    canvas.save();
    canvas.fillRect(rect, selected ? QColor(Qt::blue) : QColor(Qt::white));
    canvas.setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    const QString name = item->text();
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, name);
    canvas.setPen(selected ? QColor(Qt::yellow) : QColor(Qt::red));
    // A name 120 pixels wide puts the start text at 128 pixels into the row.
    const int nameWidth = canvas.fontMetrics().horizontalAdvance(name);
    canvas.drawText(rect.adjusted(nameWidth + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, EventStartText(index));
    canvas.restore();
}

void TUpdateWizDlg::EventListClick() {
    const int index = EventList->currentRow();
    ScheduleBtn->setEnabled(index >= 0);
    DeleteEventBtn->setEnabled(index >= 0);
    if (index >= 0)
        Memo1->setEnabled(EventList->item(index)->text() == ProfileList->currentText());
}

void TUpdateWizDlg::ScheduleBtnClick() {
    if (EventList->currentRow() >= 0)
        SetEvent(EventList->currentItem()->text());
}

// An unknown name is added to the store before the editor opens, with the editor's default
// schedule, and its key is remembered; Ok starts the event with the edited schedule and puts one
// fresh row in place of every row of that name.
void TUpdateWizDlg::SetEvent(const QString& name) {
    sched::TScheduledEvents& store = events();
    const std::optional<TScheduledEvent> existing = store.Find(name);
    sched::TFrmScheduleEditor editor(nullptr);
    QString added;
    if (existing) {
        editor.SetSchedule(existing->schedule);
    } else {
        added = store.Add(name, editor.Schedule());
        // An empty key means the store added nothing, so nothing is remembered to undo.
        if (!added.isEmpty())
            createdEvents_ << added;
    }
    if (Ui().ShowModal(editor) == mrOk) {
        QString error;
        // A failed start is reported, yet the row is still rebuilt from what the store now holds.
        if (!store.Start(name, editor.Schedule(), &error))
            Ui().MessageBox(error, kVantor, MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
        for (int i = EventList->count() - 1; i >= 0; --i)
            if (EventList->item(i)->text() == name)
                delete EventList->takeItem(i);
        auto* item = new QListWidgetItem(name, EventList);
        SetEventItem(*item, store.Find(name));
        EventList->setCurrentItem(item);
    } else if (!added.isEmpty()) {
        // Only the half-made event goes; another of that name is someone else's.
        store.DeleteKey(added);
        createdEvents_.removeAll(added);
    }
    // EventAdded stays true while any event this dialog made remains.
    EventAdded = !createdEvents_.isEmpty();
}

void TUpdateWizDlg::DeleteEventBtnClick() {
    const int index = EventList->currentRow();
    if (index < 0)
        return;
    const QString name = EventList->item(index)->text();
    delete EventList->takeItem(index);
    events().Delete(name);
    // Delete goes by name and may remove an event this dialog made, so only keys still in the
    // store stay remembered.
    QStringList kept;
    for (const TScheduledEvent& e : events().Events())
        if (createdEvents_.contains(e.key))
            kept << e.key;
    createdEvents_ = kept;
    EventAdded = !createdEvents_.isEmpty();
    // With the list empty on the summary page there is nothing left to finish with.
    if (EventList->count() == 0 && PageControl1->currentWidget() == Summary)
        OKBtn->setEnabled(false);
}

void TUpdateWizDlg::FinishEvents() {
    if (NoRunNow || ProfileName.isEmpty())
        return;
    // Only the event named like the current profile is looked at; without one, finishing leaves
    // the store as it is.
    const std::optional<TScheduledEvent> event = events().Find(ProfileName);
    if (!event)
        return;
    if (Started(event->state))
        NoRunNow = true;  // the run saves; the schedule exchanges
    else if (event->state == TEventState::NotStarted) {
        events().DeleteKey(event->key);
        createdEvents_.removeAll(event->key);
        EventAdded = !createdEvents_.isEmpty();
    }
}

void TUpdateWizDlg::DeleteCreatedEvents() {
    // Goes by key, so events of the same name made elsewhere stay.
    for (const QString& key : createdEvents_)
        events().DeleteKey(key);
    createdEvents_.clear();
    EventAdded = false;
}

// ---- the countdown of an unattended run

void TUpdateWizDlg::UMOK() {
    if (Closed || !isVisible())  // ended before the count could start
        return;
    repaint();
    CountDownLbl->setText(CountdownText(ElapsedSecs));
    CountDownLbl->show();
    ElapsedSecs = 0;
    // Elapsed time comes from the tick count, not from counting timeouts, so a late or missed
    // timeout cannot stretch the countdown.
    CountdownStart = GetTickCount();
    CountdownActive = true;
    Timer1->start();
}

void TUpdateWizDlg::Timer1Timer() {
    // Whole seconds, rounded down: 12900 ticks between start and now give 12.
    ElapsedSecs = static_cast<int>(TicksBetween(CountdownStart, GetTickCount()) / 1000);
    CountDownLbl->setText(CountdownText(ElapsedSecs));
    // Each timeout flips the label between shown and hidden.
    CountDownLbl->setVisible(CountDownLbl->isHidden());  // the label blinks
    // A requested finish or 30 full seconds ends the count unless the dialog has closed; the timer
    // stops first so the finish runs once.
    if (Closed || !(FinishRequested || ElapsedSecs >= kCountdownSecs))
        return;
    Timer1->stop();
    CountdownActive = false;
    FinishRequested = false;
    OKBtnClick(true);
}

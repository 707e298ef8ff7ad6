// The ACT! 6 connection: the automation connection, ACT!'s database object opened on demand
// and released when idle, the event control's events, and the polling of the record in view
// (which under ACT! 2005+ picks up the first record shown).
//
// ACT! draws no native windows here that could be found by title or enumerated by class
// name, so ACTMainWnd and ACTViewWnd stay none. Where the control asked whether ACT!'s main
// window is in front, it reads the state of ACT!'s view instead: a view is active only while
// ACT! runs with its database and that view is in front.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"

#include "platform/com/AutoObject.h"
#include "platform/com/ClassRegistry.h"
#include "platform/files/Files.h"
#include "platform/timing/Clock.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ListBox.h"

#include <QPointer>
#include <QTimer>

using namespace plat;

namespace {

// ACT!'s event control.
constexpr CLSID CLSID_ActEvent{0x7A769383, 0x0D93, 0x11D1, {0xB2, 0x68, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr DISPID kRegister = 1;
constexpr DISPID kGetCurrentRecordID = 4;

// Receives the events of ActEvent1 for one control, by the event control's dispatch ids.
// The control may go before the event control lets the sink go; events then do nothing.
class TActEventSink : public TAutoObject {
public:
    explicit TActEventSink(TBrindle* form) : TAutoObject(QStringLiteral("BrindleX.ActEvent1")), form_(form) {
        on("ContactChange", 1, 0, [](TBrindle& f, const QString&) { f.ActEvent1ContactChange(); });
        on("ContactPosChange", 2, 1, [](TBrindle& f, const QString& id) { f.ActEvent1ContactPosChange(id); });
        on("ContactLookupChange", 3, 0, [](TBrindle& f, const QString&) { f.ActEvent1ContactLookupChange(); });
        on("ContactAdd", 4, 1, [](TBrindle& f, const QString& id) { f.ActEvent1ContactAdd(id); });
        on("DatabaseClose", 5, 0, [](TBrindle& f, const QString&) { f.ActEvent1DatabaseClose(); });
        on("ActUserWantsToClose", 6, 0, [](TBrindle& f, const QString&) { f.ActEvent1ActUserWantsToClose(); });
    }

protected:
    bool Serves(const IID& iid) const override { return iid == IID_IDispatch; }

private:
    void on(const char* name, DISPID id, int args, void (*handler)(TBrindle&, const QString&)) {
        Method(QLatin1String(name), id, args, [this, name, handler](DispArgs& a) {
            if (form_) {
                try {
                    handler(*form_, a.empty() ? QString() : VarToStr(a[0]));
                } catch (...) {
                    DebugTrace(QStringLiteral("EXCEPT ActEvent1%1: ").arg(QLatin1String(name)) + TBrindle::ExceptionMessage());
                }
            }
            return Variant();
        });
    }

    QPointer<TBrindle> form_;
};

}  // namespace

bool TBrindle::ConnectActEvent1() {
    ActEvent1 = CreateComObject(CLSID_ActEvent).As<IDispatch>(IID_IDispatch);
    const ComPtr<IDispatch> sink(new TActEventSink(this));
    const OleVariant events{Variant(ActEvent1)};
    return events.Invoke(kRegister, DISPATCH_METHOD, {Variant(0), Variant(sink)}).ToInt() >= 0;
}

bool TBrindle::OLEConnect() {
    ACTSessionOpen = true;
    if (bACT2005)
        return ACTNetExists();
    TBusyCursor busy;
    try {
        if (!ACTApp.Call(QStringLiteral("IsDBOpen")).ToBool()) {
            ACTSessionOpen = false;
            return false;
        }
        try {
            ContactViewObj = ACTApp.Get(QStringLiteral("Views")).Call(QStringLiteral("GetActive"));
        } catch (...) {
        }
        if (ACTApp.Call(QStringLiteral("GetLastError")).ToInt() != 0) {
            ACTApp.Call(QStringLiteral("ClearError"));
            return false;
        }
        RecordType = ContactViewObj.Get(QStringLiteral("Type")).ToInt();
        SettingsINI = gDataFolder + gProductTitle + (RecordType == 3 ? QStringLiteral("G.INI") : QStringLiteral(".INI"));
        return true;
    } catch (const EOleSysError&) {
        WarnBox(QStringLiteral("OLEConnect: OLESysErr"));
        ACTSessionOpen = false;
        return false;
    }
}

bool TBrindle::OpenACTDatabase(bool open) {
    if (bACT2005)
        return true;
    ACTDbOpen = false;
    if (!open) {
        if (ACTDatabase.Type() == VT_DISPATCH && ACTDatabase.Call(QStringLiteral("IsOpen")).ToBool())
            ACTDatabase.Call(QStringLiteral("Close"));
        for (OleVariant* object : {&ACTEmail, &ACTNoteHistory, &ACTDatabase})
            *object = OleVariant();
        LastACTUseTick = 0;
        return true;
    }
    LastACTUseTick = GetTickCount();
    if (ACTDatabase.Type() == VT_DISPATCH && ACTNoteHistory.Type() == VT_DISPATCH) {
        ACTDbOpen = true;  // still open from before
        return true;
    }
    if (ACTDbFile.isEmpty())
        return false;
    TBusyCursor busy;
    try {
        try {
            ACTDatabase = OleVariant(Variant(CreateOleObject(QStringLiteral("ACTOLE.DATABASE"))));
        } catch (const EOleSysError&) {
            WarnBox(QStringLiteral("Error encountered trying to connect to ACT Database"));
            return false;
        }
        ACTDatabase.Call(QStringLiteral("OpenEx"), ACTDbFile);
        ACTDatabase.Call(QStringLiteral("GetActiveUsers"), -1);
        ACTNoteHistory = ACTDatabase.Get(QStringLiteral("NoteHistory"));
        ACTEmail = ACTDatabase.Get(QStringLiteral("Email"));
        if (ACTNoteHistory.Type() != VT_DISPATCH || ACTEmail.Type() != VT_DISPATCH)
            return false;
        if (ContactFields.Count() == 0)
            BuildACT6Catalogues();
        ACTDbOpen = true;
        return true;
    } catch (const EOleSysError& e) {
        DebugTrace(QStringLiteral("OpenACTDatabase: ") + e.Message());
        return false;
    }
}

void TBrindle::FollowRecord(const QString& recordId, bool reload) {
    BatchBusy = true;
    CurrentRecordID = recordId;
    try {
        ContactChange(recordId, reload);
    } catch (...) {
        BatchBusy = false;
        throw;
    }
    BatchBusy = false;
}

void TBrindle::FollowViewContact(const QString& recordId) {
    if (BatchBusy || recordId.isEmpty() || !ContactViewObj.Get(QStringLiteral("Active")).ToBool())
        return;
    FollowRecord(recordId, false);
}

void TBrindle::Timer1Timer() {
    if (BatchBusy)
        return;
    QString id;
    try {
        if (bACT2005) {
            if (!KADDatabase->Database().isEmpty()) {
                FollowPending = false;
            } else if (!FileExists(DefaultDB) && KADDatabase->DatabaseType() != QLatin1String("ODBC")) {
                FollowPending = false;
            } else {
                Timer1->setInterval(1000);
                FollowPending = true;
                bTabActive = ACTNetExists();
                if (bTabActive && CurrentRecordID.isEmpty())
                    id = VarToStr(ACTNet.Invoke(kGetCurrentRecordID, DISPATCH_METHOD, {Variant(ACTTableName)}));
            }
        } else if (ContactViewObj.Get(QStringLiteral("Active")).ToBool()) {  // ACT! is in front
            id = VarToStr(ContactViewObj.Call(QStringLiteral("GetCurrentID")));
        }
    } catch (...) {
        // The next tick asks again.
    }

    if (!id.isEmpty() && (id != CurrentRecordID || FollowPending)) {
        Timer1->setInterval(1000);
        bool reload = false;
        if ((FileExists(DefaultDB) ||
             (!DefaultDB.isEmpty() && (DefaultTableType == QLatin1String("1") || DefaultDatabaseType == QLatin1String("ODBC")))) &&
            DBList->Count() == 0) {
            AddLinkedDatabase(DefaultDB, DefaultTable, DefaultTableType);
            reload = true;
        }
        FollowRecord(id, reload);
        return;
    }

    if (ACTDatabase.Type() == VT_DISPATCH && !bLockDB && LastACTUseTick != 0 &&
        TicksBetween(LastACTUseTick, GetTickCount()) > static_cast<uint32_t>(ACTIdleLimit))
        OpenACTDatabase(false);
}

void TBrindle::ActEvent1ContactChange() {
    if (IsACTEcho()) {
        DebugTrace(QStringLiteral("ActEvent1ContactChange: the control's own save"));
        return;
    }
    PostMessage(Handle(), UM_CONTACTCHANGED, 0, 0);
}

void TBrindle::ActEvent1ContactPosChange(const QString& recordId) { FollowViewContact(recordId); }

void TBrindle::ActEvent1ContactLookupChange() {
    if (BatchBusy)
        return;
    CurrentRecordID = VarToStr(ContactViewObj.Call(QStringLiteral("GetCurrentID")));
    FollowViewContact(CurrentRecordID);
}

void TBrindle::ActEvent1ContactAdd(const QString& recordId) {
    if (IsACTEcho()) {
        DebugTrace(QStringLiteral("ActEvent1ContactAdd: a contact the control added"));
        return;
    }
    if (!recordId.isEmpty())
        ACTUpdateEvent(recordId, bAutoUpdate, false);
}

void TBrindle::ActEvent1DatabaseClose() {
    if (BatchBusy)
        return;
    KADTable->Close();
    KADTable2->Close();
    WriteINI();
}

void TBrindle::ActEvent1ActUserWantsToClose() {
    if (BatchBusy)
        return;
    if (KADTable->Active()) {
        if (!LayoutINIFN.isEmpty()) {
            MySaveLayout(Grid1, KADTable->TableOrQueryName());
            if (!KADTable2->TableOrQueryName().isEmpty())
                MySaveLayout(Grid2, KADTable2->TableOrQueryName());
        }
        KADTable->Close();
    }
    KADTable2->Close();
    WriteINI();
}

void TBrindle::UMHostRecordChanged() { ActEvent1ContactChange(); }

void TBrindle::ExpectACTEcho() {
    if (bACT2005)
        return;
    ++ACTEchoes;
    if (!PostMessage(Handle(), UM_ACTECHODONE, 0, 0))
        --ACTEchoes;
}

void TBrindle::UMACTEchoDone() {
    if (ACTEchoes > 0)
        --ACTEchoes;
}


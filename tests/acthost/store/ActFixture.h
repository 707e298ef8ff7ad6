#pragma once
// A small ACT! database with known records, a live session on it (ACT! running, classes
// registered in this process) and a recording event sink.
#include "acthost/store/ActSession.h"
#include "platform/com/AutoObject.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/OleVariant.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>
#include <functional>

namespace acttest {

// Known records of the fixture database.
struct TIds {
    QString Chris, Ann, Zoe, Bob;         // contacts, Chris is the administrator's own record
    QString Vip;                          // group of Ann and Zoë
    QString Acme;                         // company of Bob
    QString AnnWeekly, BobCall;           // activities
    QString AnnDeal;                      // opportunity
    QString AnnNote1, AnnNote2, AnnCall;  // notes and a history entry
    QString Product, Competitor, Reason;  // list entries
};

// Fills a new database at fileName.
TIds FillDatabase(const QString& fileName, act::Generation generation);

// A turn of the event loop once the open group of writes is kGroupedMs old: it commits.
void CommitGroups();
// The event loop waits a moment, as it does between two stretches of a run's work: a read a
// store holds ends there, and what other programs committed shows at the next read.
void LetTheLoopWait();

class ActFixture : public ::testing::Test {
protected:
    // Opens a session of the generation on a new fixture database and registers the classes.
    void Start(act::Generation generation);
    void TearDown() override;

    plat::OleVariant Create(const char* progId) const { return plat::OleVariant(plat::CreateOleObject(progId)); }
    // Runs the queued events.
    static void Pump();

    testsupport::TempHome home_;
    std::unique_ptr<act::TActSession> session_;
    std::vector<uint32_t> cookies_;
    QString dbFile_;
    TIds ids_;
    int saves_ = 0;  // calls of the host's save hook
};

// An event sink that records what it receives: "Name" or "Name(id)".
class TRecordingSink : public plat::TAutoObject {
public:
    TRecordingSink();
    QStringList Events;
    std::function<void(const QString&)> Heard;  // called with each event as recorded
};

}  // namespace acttest


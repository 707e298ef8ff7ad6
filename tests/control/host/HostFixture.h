#pragma once
// A control (the form itself) beside a running ACT! of either generation: a small ACT!
// database, a live session whose classes are served in this process, the Jet engine for the
// scratch database, scripted message boxes and a record of the control's traces.
#include "acthost/store/ActSession.h"
#include "control/BrindleImpl1.h"
#include "platform/ui/ScriptedUi.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <memory>

namespace hosttest {

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a session of the generation on a new database "Firm.ADF" / "Firm.DBF" (contacts
    // Ann and Bob, the group VIP, the administrator Chris, the users Pat (restricted) and Max
    // (manager)) and serves ACT!'s classes here.
    void StartAct(act::Generation generation);
    // StartAct and StartControl with Ann O'Brien in view and followed; record polling stopped.
    void StartWithAnn(act::Generation generation);
    // A new Access database "linked/<name>" under the home, connected as the linked database.
    // Returns its path.
    QString ConnectNewLinked(const QString& name);
    // The control, made on first use.
    TBrindle& Form();
    // Writes the host's start command and runs the start-up at once instead of after its two
    // seconds.
    void StartControl();
    // Runs what is queued: posted messages, ACT!'s events.
    static void Pump();
    bool Traced(const QString& text) const { return traces_.contains(text); }
    // Value of [Setup] key in an INI file; "<none>" when the key is missing.
    static QString SetupValue(const QString& file, const QString& key);

    testsupport::TempHome home_;
    plat::ScopedUi ui_;
    std::unique_ptr<act::TActSession> session_;
    QString dbFile_;
    QString ann_, bob_, vip_;
    QStringList traces_;

private:
    std::vector<uint32_t> cookies_;
    std::unique_ptr<TBrindle> form_;
    int traceObserver_ = 0;
};

}  // namespace hosttest

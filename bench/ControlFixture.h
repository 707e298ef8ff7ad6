#pragma once
// What the benchmarks of the control share: a temporary home with the engine installed, an
// ACT! 2005+ database served in this process by a live session of the stand-in, and a control
// that the host has started on it and that shows the table its settings name.
#include "acthost/store/ActSession.h"
#include "control/BrindleImpl1.h"
#include "platform/jet/Dao.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

// A DAO 3.6 engine of its own.
plat::ComPtr<dao::DBEngine> CreateEngine();

class TControlFixture {
public:
    TControlFixture(const TControlFixture&) = delete;
    TControlFixture& operator=(const TControlFixture&) = delete;
    virtual ~TControlFixture();

    TBrindle& Form() { return *form_; }
    act::TActSession& Session() { return *session_; }
    const QString& Linked() const { return linked_; }

protected:
    // Sets BRINDLE_HOME to the fixture's home and installs the engine there.
    TControlFixture();
    QString HomeFile(const QString& name) const { return home_.filePath(name); }
    const QString& ActFile() const { return actFile_; }

    // The ACT! database with its user ("Bench User", an administrator); `records` adds more
    // in the same transaction. It is served until the fixture goes.
    void StartAct(const std::function<void(act::TActStore&)>& records = {});
    // The control, started as the host starts it (its polling stopped); `prepare` writes
    // settings files first.
    void StartForm(const std::function<void(TBrindle&)>& prepare = {});
    // StartForm, then one poll opens `table` of the database Linked() names; `prepare` writes
    // further settings files first.
    void StartControl(const QString& table, const std::function<void(TBrindle&)>& prepare = {});

    QString linked_;

private:
    QTemporaryDir home_;
    QString actFile_;
    std::unique_ptr<act::TActSession> session_;
    std::vector<uint32_t> cookies_;
    std::unique_ptr<TBrindle> form_;
};

// main of a benchmark program of the control: an offscreen widget application (unless the
// platform is set) in which the benchmarks run; release drops the fixtures before it ends.
int RunControlBenchmarks(int argc, char** argv, const std::function<void()>& release);

}  // namespace bench

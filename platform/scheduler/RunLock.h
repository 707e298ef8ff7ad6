#pragma once
// The lock a scheduled run holds for its profile, so that no two processes run one profile at
// once. It is an operating-system lock on a file named by a digest of the profile's path: a
// process that ends, however it ends, lets it go.
#include <QString>

namespace plat::sched {

class TRunLock {
public:
    explicit TRunLock(const QString& profilePath);
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // False when another holder has it (or the lock file cannot be made); does not wait.
    bool TryLock();
    void Unlock();
    bool Held() const { return fd_ >= 0; }

private:
    QString file_;
    int fd_ = -1;
};

}  // namespace plat::sched

#pragma once
// A disk that fills up when a test says so. Once installed, every SQLite file this process
// opens goes through it; while a fault is set, writes to the write-ahead log or rollback
// journal of a database whose file name ends with the given text fail as on a full disk, so
// that the next commit of that database fails for real. The database files themselves are
// left alone: what was committed before stays readable.
#include <QString>

namespace testsupport {

// Installs the disk as SQLite's default; files opened before keep the one they had.
void UseFaultyDisk();

// Sets the fault for the database files whose name ends with `suffix` for its lifetime.
class TFullDisk {
public:
    explicit TFullDisk(const QString& suffix);
    ~TFullDisk();
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;
};

}  // namespace testsupport

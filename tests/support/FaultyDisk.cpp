#include "tests/support/FaultyDisk.h"

#include <sqlite3.h>

#include <mutex>
#include <string>

namespace testsupport {
namespace {

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gDisk;
std::mutex gMutex;
std::string gSuffix;  // empty: no fault

// The disk's file: the real file follows it in the same allocation.
struct TFile {
    sqlite3_file Base;
    const char* Name;  // SQLite keeps the name alive until the file closes
    bool Log;
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TFile* of(sqlite3_file* f) { return reinterpret_cast<TFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return of(f)->Real(); }

bool full(const TFile& file) {
    if (!file.Log || !file.Name)
        return false;
    const std::lock_guard lock(gMutex);
    if (gSuffix.empty())
        return false;
    const std::string name = file.Name;
    for (const char* tail : {"-wal", "-journal"}) {
        const std::string end = gSuffix + tail;
        if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
}

const sqlite3_io_methods kMethods = {
    3,
    [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return full(*of(f)) ? SQLITE_FULL : real(f)->pMethods->xWrite(real(f), b, n, o);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
    [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
    [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
    [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
    [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
    [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); },
    [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
    [](sqlite3_file* f, int drop) { return real(f)->pMethods->xShmUnmap(real(f), drop); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) { return real(f)->pMethods->xFetch(real(f), o, n, out); },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    TFile* file = of(f);
    file->Name = name;
    file->Log = (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
    const int rc = gReal->xOpen(gReal, name, file->Real(), flags, outFlags);
    file->Base.pMethods = file->Real()->pMethods ? &kMethods : nullptr;
    return rc;
}

}  // namespace

void UseFaultyDisk() {
    static const bool installed = [] {
        gReal = sqlite3_vfs_find(nullptr);
        gDisk = *gReal;  // the real disk's other members, with its own data
        gDisk.zName = "brindle-faulty-disk";
        gDisk.szOsFile = static_cast<int>(sizeof(TFile)) + gReal->szOsFile;
        gDisk.xOpen = openFile;
        gDisk.pNext = nullptr;
        return sqlite3_vfs_register(&gDisk, 1) == SQLITE_OK;
    }();
    (void)installed;
}

TFullDisk::TFullDisk(const QString& suffix) {
    UseFaultyDisk();
    const std::lock_guard lock(gMutex);
    gSuffix = suffix.toStdString();
}

TFullDisk::~TFullDisk() {
    const std::lock_guard lock(gMutex);
    gSuffix.clear();
}

}  // namespace testsupport

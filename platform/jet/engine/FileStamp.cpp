/*
 * Stamps a list of files with their stat results and tells later whether any of them differs. The
 * constructor and Renew record one state per file, in the same order as the list. Changed stats
 * each file again in that order and returns the first mismatch. After Forget it returns the first
 * file of the list, until the next Renew.
 */
#include "platform/jet/engine/FileStamp.h"

#include <QFile>
#include <sys/stat.h>

namespace plat::jet {

TFileStamp::TFileStamp(QStringList files) : files_(std::move(files)) { Renew(); }

// A failed stat, such as a missing file or a path that cannot be searched, gives a default state
// with Exists false. A file that stays missing therefore counts as unchanged, and one that appears
// or disappears counts as changed.
TFileStamp::TState TFileStamp::stateOf(const QString& file) {
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return {};
    // POSIX st_mtim and st_ctim are folded into one number. Example: tv_sec 2 and tv_nsec 5 give
    // 2000000005.
    const auto nanoseconds = [](const timespec& time) { return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return {true,
            uint64_t(info.st_dev),
            uint64_t(info.st_ino),
            int64_t(info.st_size),
            nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

QString TFileStamp::Changed() const {
    // states_ has one entry per file at the same index, because the constructor runs Renew and
    // files_ is not changed afterwards. With an empty list the result is empty even after Forget.
    for (qsizetype i = 0; i < files_.size(); ++i)
        if (forgotten_ || stateOf(files_[i]) != states_[size_t(i)])
            return files_[i];
    return {};
}

void TFileStamp::Renew() {
    states_.clear();
    for (const QString& file : std::as_const(files_))
        states_.push_back(stateOf(file));
    // Clearing the flag makes Changed compare the fresh states again, instead of reporting the
    // first file.
    forgotten_ = false;
}

}  // namespace plat::jet

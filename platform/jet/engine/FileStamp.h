#pragma once
// What the engine knows of the files it read an outside table from (a text file and its folder's
// schema.ini, a .dbf and its .dbt, a workbook): each file's device, inode, size, and modification
// and change times to the nanosecond, or that it was not there. A file another program changed,
// replaced or removed since differs in one of them: its modification time may be set back, but
// its change time and inode may not, and the system's file times tell apart two changes made
// close together once the first was looked at.
#include <QStringList>

#include <cstdint>
#include <vector>

namespace plat::jet {

class TFileStamp {
public:
    // The files as they are now.
    explicit TFileStamp(QStringList files = {});

    const QStringList& Files() const { return files_; }
    // The first file that differs now from the stamp; empty when none does.
    QString Changed() const;
    // The files as they are now become the stamp: the engine itself changed them.
    void Renew();
    // The stamp matches no state of the files any more: what was read from them is read again.
    void Forget() { forgotten_ = true; }

private:
    struct TState {
        bool Exists = false;
        uint64_t Device = 0, Inode = 0;
        int64_t Size = 0;
        int64_t Modified = 0, Changed = 0;  // nanoseconds since the epoch
        bool operator==(const TState&) const = default;
    };
    static TState stateOf(const QString& file);

    QStringList files_;
    std::vector<TState> states_;
    bool forgotten_ = false;
};

}  // namespace plat::jet

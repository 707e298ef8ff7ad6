#pragma once
// The "dBase 5.0" format: a folder is the database, each of its .dbf files a table named
// without the extension (see DbaseFile.h).
#include "platform/jet/engine/Backends.h"
#include "platform/jet/engine/isam/DbaseFile.h"

namespace plat::jet {

// The rows of a dBase table in record order, without the records marked deleted.
class TDbaseTable final : public TExternalTable {
public:
    TDbaseTable(TEngineContext& context, const QString& folder, const QString& table);

    QList<TFieldDesc> Columns() const override { return file_.Columns(); }
    bool Next(TRow& row) override;
    // The record number of the row Next gave last, for TDbaseFile::Update.
    int64_t RecordNumber() const { return number_; }
    int64_t Key(int64_t) const override { return number_; }

private:
    TDbaseFile file_;
    int64_t number_ = 0;
};

// Opens the dBase database of a folder; raises 3044 for a folder that is not there.
std::unique_ptr<TExternalSource> OpenDbaseSource(TEngineContext& context, const TConnect& connect,
                                                 const QString& folder);

}  // namespace plat::jet

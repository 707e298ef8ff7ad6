/*
 * Connects a folder of dBase files to the engine's external-source interfaces. TDbaseSource
 * answers table names and file lists through TDbaseFile and hands out readers and writers. Reading
 * goes through TDbaseTable, which walks record numbers. Each change made through TDbaseWriter
 * opens the table's file afresh, lets TFileUndo see its files and only then applies the edit.
 * OpenDbaseSource checks the folder before it returns a source.
 */
#include "platform/jet/engine/isam/DbaseSource.h"

#include "platform/jet/engine/isam/FileUndo.h"

#include <type_traits>

namespace plat::jet {
namespace {

// Rows are keyed by their record numbers. Inside workspace transactions the table's files stay
// undoable (see FileUndo.h).
class TDbaseWriter final : public TExternalWriter {
public:
    TDbaseWriter(TEngineContext& context, QString folder, QString table)
        : context_(context), folder_(std::move(folder)), table_(std::move(table)), undo_(context) {}

    int64_t Append(const TRow& row) override {
        return change([&](TDbaseFile& file) { return file.Append(row); });
    }
    void Update(int64_t key, const TRow& row) override {
        change([&](TDbaseFile& file) { file.Update(key, row); });
    }
    void Delete(int64_t key) override {
        change([&](TDbaseFile& file) { file.Delete(key); });
    }
    void BeginTrans(int level) override { undo_.BeginTrans(level); }
    void EndTrans(int level, bool commit) override { undo_.EndTrans(level, commit); }

private:
    // Opens the table and changes it.
    template <typename F>
    std::invoke_result_t<F, TDbaseFile&> change(F&& work) {
        // The file object lives only for this one change and is opened anew by the next one.
        TDbaseFile file(context_, folder_, table_, true);
        // The files must be handed to the undo record before work touches them; otherwise an edit
        // made inside a workspace transaction would not be reversible.
        undo_.BeforeChange(file.Files());
        return work(file);
    }

    TEngineContext& context_;
    QString folder_, table_;
    TFileUndo undo_;
};

class TDbaseSource final : public TExternalSource {
public:
    TDbaseSource(TEngineContext& context, QString folder) : context_(context), folder_(std::move(folder)) {}

    QStringList TableNames() override { return TDbaseFile::TableNames(context_, folder_); }

    std::unique_ptr<TExternalTable> OpenTable(const QString& name) override {
        return std::make_unique<TDbaseTable>(context_, folder_, name);
    }

    std::shared_ptr<TExternalWriter> OpenWriter(const QString& name) override {
        return std::make_shared<TDbaseWriter>(context_, folder_, name);
    }

    QStringList Files(const QString& name) override { return TDbaseFile::TableFiles(context_, folder_, name); }

private:
    TEngineContext& context_;
    QString folder_;
};

}  // namespace

TDbaseTable::TDbaseTable(TEngineContext& context, const QString& folder, const QString& table)
    : file_(context, folder, table) {}

bool TDbaseTable::Next(TRow& row) {
    // Record numbers start at 1 because number_ is advanced before Read. A record that Read
    // refuses, one marked deleted, is passed over. Example: with 3 records and record 2 deleted,
    // the calls give 1, then 3, then false.
    while (number_ < file_.RecordCount())
        if (file_.Read(++number_, row))
            return true;
    return false;
}

std::unique_ptr<TExternalSource> OpenDbaseSource(TEngineContext& context, const TConnect&, const QString& folder) {
    // Its result is dropped: the call only serves to raise for an unusable folder before any
    // source is made.
    TDbaseFile::TableNames(context, folder);
    return std::make_unique<TDbaseSource>(context, folder);
}

}  // namespace plat::jet

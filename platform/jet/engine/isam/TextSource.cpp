/*
 * The text format's tables, writers and folder source. A TTextSource keeps the folder and connect
 * text; each OpenTable reads its file anew into a TTextTable, which hands out rows in file order,
 * and each OpenWriter wraps a TTextWriter whose row keys are those places counted from 1.
 */
#include "platform/jet/engine/isam/TextSource.h"

#include "platform/jet/engine/isam/TextFile.h"
#include "platform/jet/engine/isam/TextWriter.h"

namespace plat::jet {
namespace {

class TTextTable final : public TExternalTable {
public:
    // The whole file is read and its layout worked out here; reading starts at the first data
    // record, after any header line.
    TTextTable(TEngineContext& context, const QString& folder, const QString& table, const TConnect& connect)
        : file_(context, folder, table, connect), pos_(file_.DataStart()) {}

    QList<TFieldDesc> Columns() const override { return file_.Columns(); }

    bool Next(TRow& row) override {
        // record_ is reused from row to row and pos_ moves past each record, so each row comes
        // once, in file order.
        if (!file_.NextRecord(pos_, record_))
            return false;
        row = file_.Values(record_);
        return true;
    }

private:
    TTextFile file_;
    qsizetype pos_;
    TTextRecord record_;
};

// Rows are keyed by their place in the file (from 1). Deleting a row would move the places of
// the rows after it, so a text table refuses deletes.
class TTextTableWriter final : public TExternalWriter {
public:
    TTextTableWriter(TEngineContext& context, TTextWriter writer) : context_(context), writer_(std::move(writer)) {}

    // Append gives the index from 0 of the first row added, so the key is one more: with three
    // data rows already in the file, the new row's key is 4.
    int64_t Append(const TRow& row) override { return writer_.Append({row}) + 1; }
    // Keys start at 1 and the writer's indexes at 0, so key 4 replaces index 3.
    void Update(int64_t key, const TRow& row) override { writer_.Update(key - 1, row); }
    void Delete(int64_t) override {
        context_.Raise(errNotSupported, QStringLiteral("Deleting data in a text file is not supported."));
    }
    void BeginTrans(int level) override { writer_.BeginTrans(level); }
    void EndTrans(int level, bool commit) override { writer_.EndTrans(level, commit); }

private:
    TEngineContext& context_;
    TTextWriter writer_;
};

class TTextSource final : public TExternalSource {
public:
    TTextSource(TEngineContext& context, QString folder, TConnect connect)
        : context_(context), folder_(std::move(folder)), connect_(std::move(connect)) {}

    QStringList TableNames() override { return TextTableNames(context_, folder_); }

    std::unique_ptr<TExternalTable> OpenTable(const QString& name) override {
        return std::make_unique<TTextTable>(context_, folder_, name, connect_);
    }

    std::shared_ptr<TExternalWriter> OpenWriter(const QString& name) override {
        // Each writer gets its own TTextWriter, which rereads the file on every call.
        return std::make_shared<TTextTableWriter>(context_, TTextWriter(context_, folder_, name, connect_));
    }

    QStringList Files(const QString& name) override { return TextTableFiles(context_, folder_, name); }

private:
    TEngineContext& context_;
    QString folder_;
    TConnect connect_;
};

}  // namespace

std::unique_ptr<TExternalSource> OpenTextSource(TEngineContext& context, const TConnect& connect,
                                                const QString& folder) {
    // Called only for its check: it raises 3044 at once for a missing folder, and the names it
    // returns are dropped.
    TextTableNames(context, folder);
    return std::make_unique<TTextSource>(context, folder, connect);
}

}  // namespace plat::jet

#include "platform/jet/engine/isam/TextSource.h"

#include "platform/jet/engine/isam/TextFile.h"

namespace plat::jet {
namespace {

class TTextTable final : public TExternalTable {
public:
    TTextTable(TEngineContext& context, const QString& folder, const QString& table, const TConnect& connect)
        : file_(context, folder, table, connect), pos_(file_.DataStart()) {}

    QList<TFieldDesc> Columns() const override { return file_.Columns(); }

    bool Next(TRow& row) override {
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

class TTextSource final : public TExternalSource {
public:
    TTextSource(TEngineContext& context, QString folder, TConnect connect)
        : context_(context), folder_(std::move(folder)), connect_(std::move(connect)) {}

    QStringList TableNames() override { return TextTableNames(context_, folder_); }

    std::unique_ptr<TExternalTable> OpenTable(const QString& name) override {
        return std::make_unique<TTextTable>(context_, folder_, name, connect_);
    }

private:
    TEngineContext& context_;
    QString folder_;
    TConnect connect_;
};

}  // namespace

std::unique_ptr<TExternalSource> OpenTextSource(TEngineContext& context, const TConnect& connect,
                                                const QString& folder) {
    TextTableNames(context, folder);
    return std::make_unique<TTextSource>(context, folder, connect);
}

}  // namespace plat::jet

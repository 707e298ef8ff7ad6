#include "platform/jet/engine/Backends.h"

#include "platform/jet/engine/Values.h"

#include <QDir>
#include <QMap>
#include <algorithm>
#include <sqlite3.h>
#include <type_traits>

namespace plat::jet {
namespace {

QMap<QString, TExternalOpener>& backends() {
    static QMap<QString, TExternalOpener> map;
    return map;
}

[[noreturn]] void notSupported() { throw dao::EDaoError(errNotSupported, ErrorText(errNotSupported)); }

// The writer of a table read from files: it writes only while the files are as the engine read
// them or last wrote them, so that it never overwrites another program's change, and what it
// writes, or puts back when a transaction level rolls back, is the engine's own again.
class TStampedWriter final : public TExternalWriter {
public:
    TStampedWriter(TEngineContext& context, std::shared_ptr<TExternalWriter> writer, std::shared_ptr<TFileStamp> stamp)
        : context_(context), writer_(std::move(writer)), stamp_(std::move(stamp)) {}

    int64_t Append(const TRow& row) override {
        return change([&] { return writer_->Append(row); });
    }
    void Update(int64_t key, const TRow& row) override {
        change([&] { writer_->Update(key, row); });
    }
    void Delete(int64_t key) override {
        change([&] { writer_->Delete(key); });
    }

    void BeginTrans(int level) override {
        writer_->BeginTrans(level);
        changedAt_.Begin(level);
    }
    // A level rolled back that the writer changed puts its files back: they are as the engine's
    // copy is again. Files that could not all be put back are read again.
    void EndTrans(int level, bool commit) override {
        const bool putBack = changedAt_.End(level, commit).has_value() && !commit;
        try {
            writer_->EndTrans(level, commit);
        } catch (...) {
            stamp_->Forget();
            throw;
        }
        if (putBack)
            stamp_->Renew();
    }
    bool MayRefuseCommit() const override { return writer_->MayRefuseCommit(); }

private:
    template <typename F>
    std::invoke_result_t<F> change(F&& write) {
        if (const QString file = stamp_->Changed(); !file.isEmpty())
            context_.Raise(errWriteConflict,
                           QStringLiteral("The database engine stopped the process because another program changed "
                                          "the file '%1' since its rows were read. Requery to see that change, then "
                                          "make yours again.")
                               .arg(QDir::toNativeSeparators(file)));
        // A write that fails changes the files completely or not at all; should it have changed
        // them after all, they are read again, as if another program had.
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            write();
            written();
        } else {
            auto result = write();
            written();
            return result;
        }
    }
    void written() {
        stamp_->Renew();
        if (changedAt_.NeedsMark())
            changedAt_.Add(true);
    }

    TEngineContext& context_;
    std::shared_ptr<TExternalWriter> writer_;
    std::shared_ptr<TFileStamp> stamp_;
    TUndoMarks<bool> changedAt_;  // the transaction levels at which the files were changed
};

}  // namespace

// The calls of the kind a writer does not implement.
int64_t TExternalWriter::Append(const TRow&) { notSupported(); }
void TExternalWriter::Update(int64_t, const TRow&) { notSupported(); }
void TExternalWriter::Delete(int64_t) { notSupported(); }
int64_t TExternalWriter::Insert(const QList<TCellChange>&) { notSupported(); }
int64_t TExternalWriter::Change(int64_t, const QList<TCellChange>&) { notSupported(); }
void TExternalWriter::Remove(int64_t, const QList<TCellChange>&) { notSupported(); }

void RegisterExternalBackend(const QString& type, TExternalOpener opener) {
    if (opener)
        backends().insert(type.toUpper(), std::move(opener));
    else
        backends().remove(type.toUpper());
}

std::unique_ptr<TExternalSource> OpenExternalSource(TEngineContext& context, const TConnect& connect,
                                                    const QString& database) {
    const TExternalOpener opener = backends().value(connect.Type.toUpper());
    if (opener)
        return opener(context, connect, database);
    if (connect.IsOdbc())
        context.Raise(
            errOdbcConnectionFailed,
            QStringLiteral("ODBC--connection to '%1' failed. No ODBC driver manager is available to the engine.")
                .arg(connect.Value("DSN").isEmpty() ? database : connect.Value("DSN")));
    context.Raise(errNoIsam);
}

namespace {

TLoadedTable loadTable(TSqlite& db, TExternalSource& source, const QString& table, const QString& schema,
                       const QString& name) {
    TLoadedTable loaded;
    if (source.ServeTable(db, table, schema, name, loaded.Writer))
        return loaded;
    // The files are stamped before they are read: one changed while it is read is read again.
    if (const QStringList files = source.Files(table); !files.isEmpty())
        loaded.Stamp = std::make_shared<TFileStamp>(files);
    const std::unique_ptr<TExternalTable> rows = source.OpenTable(table);
    const QList<TFieldDesc> columns = rows->Columns();
    QStringList definitions, names{QStringLiteral("rowid")}, marks{QStringLiteral("?")};
    for (const TFieldDesc& column : columns) {
        names << QuoteName(column.Name);
        definitions << QuoteName(column.Name) + ' ' + DeclaredTypeOf(column.Type, column.Size, false) +
                           (IsTextType(column.Type) ? QStringLiteral(" COLLATE NOCASE") : QString());
        marks << QStringLiteral("?");
    }
    // Many rows go in with one statement: one statement per row costs more than the row. A row
    // has its key and its columns' values, and a statement has at most the variables SQLite takes.
    const qsizetype width = columns.size() + 1;
    const qsizetype perStatement =
        std::clamp<qsizetype>(sqlite3_limit(db.Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1) / width, 1, 100);
    const QString rowMarks = '(' + marks.join(", ") + ')';
    const auto insert = [&](qsizetype count) {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(QualifiedName(schema, name), names.join(", "), QStringList(count, rowMarks).join(", "));
    };
    const QString full = insert(perStatement);
    // The table and its rows come as one unit (inside a transaction of the caller, if there is
    // one): a load that fails leaves nothing behind.
    db.Exec(QStringLiteral("SAVEPOINT load_source"));
    try {
        db.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QualifiedName(schema, name), definitions.join(", ")));
        TRow row, values;
        values.reserve(perStatement * width);
        for (int64_t place = 1; rows->Next(row); ++place) {
            row.resize(columns.size());
            values << rows->Key(place);
            for (TStored& value : row)
                values << std::move(value);
            if (values.size() == perStatement * width) {
                db.Exec(full, values);
                values.clear();
            }
        }
        if (!values.isEmpty())
            db.Exec(insert(values.size() / width), values);
        loaded.Writer = source.OpenWriter(table);
        if (loaded.Writer && loaded.Stamp)
            loaded.Writer = std::make_shared<TStampedWriter>(db.Context(), std::move(loaded.Writer), loaded.Stamp);
    } catch (...) {
        db.Exec(QStringLiteral("ROLLBACK TO load_source"));
        db.Exec(QStringLiteral("RELEASE load_source"));
        throw;
    }
    db.Exec(QStringLiteral("RELEASE load_source"));
    return loaded;
}

}  // namespace

// A table (or one value of it, a field of hundreds of megabytes) that does not fit in memory is
// the engine's error, with nothing of it left behind, not a failure of the program.
TLoadedTable LoadExternalTable(TSqlite& db, TExternalSource& source, const QString& table, const QString& schema,
                               const QString& name) {
    try {
        return loadTable(db, source, table, schema, name);
    } catch (const std::bad_alloc&) {
        db.Context().Raise(errResourceExceeded,
                           QStringLiteral("System resource exceeded. The table '%1' is too large to read into memory.")
                               .arg(table));
    }
}

}  // namespace plat::jet

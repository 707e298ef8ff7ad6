#pragma once
// Test doubles of the engine for the data-access layer: an in-memory database of tables that
// serves recordsets (navigation, bookmarks, edits; no filters or searches), a decorator that
// counts what a recordset is asked for, and a connection over any engine database.
#include "platform/db/DaoConnection.h"
#include "tests/support/Printers.h"

#include <QList>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

// Readable values in test failures.
namespace plat {
inline void PrintTo(const Variant& value, std::ostream* os) {
    try {
        *os << VarTypeAsText(value.Type()).toStdString() << ' ' << VarToStr(value).toStdString();
    } catch (const Exception&) {
        *os << VarTypeAsText(value.Type()).toStdString();
    }
}
}  // namespace plat

namespace dbtest {

using plat::Variant;

struct Column {
    QString Name;
    int16_t Type = dao::dbText;
    int32_t Size = 0;
    int32_t Attributes = 0;
    bool Required = false;
};

struct FakeTable {
    QList<Column> Columns;
    std::vector<std::pair<int64_t, std::vector<Variant>>> Rows;  // row id, values
    int64_t NextId = 1;
    bool FailUpdates = false;  // Update raises a duplicate-key error

    void Add(std::vector<Variant> values) { Rows.push_back({NextId++, std::move(values)}); }
};

class FakeDatabase : public dao::Database {
public:
    std::map<QString, std::shared_ptr<FakeTable>> Tables;  // names in lower case

    std::shared_ptr<FakeTable> AddTable(const QString& name, QList<Column> columns);

    QString Name() const override { return QStringLiteral("fake"); }
    QString Connect() const override { return {}; }
    QString Version() const override { return QStringLiteral("4.0"); }
    int32_t CollatingOrder() const override { return dao::dbSortGeneral; }
    int16_t QueryTimeout() const override { return 60; }
    void SetQueryTimeout(int16_t) override {}
    bool Updatable() const override { return true; }
    int32_t RecordsAffected() const override { return 0; }
    bool Transactions() const override { return false; }
    std::shared_ptr<dao::TableDefs> DbTableDefs() const override;
    std::shared_ptr<dao::QueryDefs> DbQueryDefs() const override;
    dao::TableDefPtr CreateTableDef(const QString&, int32_t, const QString&, const QString&) override;
    dao::QueryDefPtr CreateQueryDef(const QString&, const QString&) override;
    dao::RecordsetPtr OpenRecordset(const QString& source, int16_t type, int32_t options) override;
    void Execute(const QString&, int32_t) override;
    void Close() override {}
};

// What the recordsets of a CountingDatabase were asked for.
struct DaoCounters {
    int64_t ValueReads = 0;  // field values read
    int64_t Moves = 0;       // any positioning of a recordset
    int64_t Opens = 0;       // recordsets opened (clones included)
};

// Passes everything to the database it wraps, counting recordset work.
class CountingDatabase : public dao::Database {
public:
    CountingDatabase(dao::DatabasePtr inner, DaoCounters& counters) : inner_(std::move(inner)), counters_(counters) {}

    QString Name() const override { return inner_->Name(); }
    QString Connect() const override { return inner_->Connect(); }
    QString Version() const override { return inner_->Version(); }
    int32_t CollatingOrder() const override { return inner_->CollatingOrder(); }
    int16_t QueryTimeout() const override { return inner_->QueryTimeout(); }
    void SetQueryTimeout(int16_t s) override { inner_->SetQueryTimeout(s); }
    bool Updatable() const override { return inner_->Updatable(); }
    int32_t RecordsAffected() const override { return inner_->RecordsAffected(); }
    bool Transactions() const override { return inner_->Transactions(); }
    std::shared_ptr<dao::TableDefs> DbTableDefs() const override { return inner_->DbTableDefs(); }
    std::shared_ptr<dao::QueryDefs> DbQueryDefs() const override { return inner_->DbQueryDefs(); }
    dao::TableDefPtr CreateTableDef(const QString& n, int32_t a, const QString& s, const QString& c) override {
        return inner_->CreateTableDef(n, a, s, c);
    }
    dao::QueryDefPtr CreateQueryDef(const QString& n, const QString& s) override { return inner_->CreateQueryDef(n, s); }
    dao::RecordsetPtr OpenRecordset(const QString& source, int16_t type, int32_t options) override;
    void Execute(const QString& sql, int32_t options) override { inner_->Execute(sql, options); }
    void Close() override { inner_->Close(); }

private:
    dao::DatabasePtr inner_;
    DaoCounters& counters_;
};

// A connection over an engine database, recording what the tables tell it.
class TestConnection : public db::TDaoConnection {
public:
    explicit TestConnection(dao::DatabasePtr database) : database_(std::move(database)) {}

    dao::DatabasePtr CoreDatabase() const override { return connected_ ? database_ : nullptr; }
    dao::WorkspacePtr CoreWorkspace() const override { return nullptr; }
    bool Connected() const override { return connected_; }
    bool ReadOnly() const override { return readOnly_; }
    QString DatabaseType() const override { return QStringLiteral("Access"); }
    void AttachDataSet(db::TKADaoTable* table) override { Attached.push_back(table); }
    void DetachDataSet(db::TKADaoTable* table) override { std::erase(Attached, table); }
    void RefreshDefinitions() override {}

    void SetConnected(bool connected) { connected_ = connected; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    std::vector<db::TKADaoTable*> Attached;

private:
    dao::DatabasePtr database_;
    bool connected_ = true;
    bool readOnly_ = false;
};

}  // namespace dbtest

#pragma once
// The DAO objects of a database: fields, indexes, table and query definitions, parameters,
// the collections that hold them, and the Database itself.
#include "platform/jet/engine/Database.h"

#include <functional>

namespace plat::jet {

class TRecordset;

// A DAO collection over a list that is read when asked (so it always shows the database as it
// is), with the Append and Delete of its kind; a collection without them refuses both (3219).
// Given a version (of the database's structure), the list read serves Count and Item by index
// while the version stays the same, so that walking a collection of n items reads it once, not
// n times.
template <class T>
class TCollection final : public dao::Collection<T> {
public:
    using Ptr = std::shared_ptr<T>;
    TCollection(ContextPtr context, std::function<QList<Ptr>()> list, std::function<void(const Ptr&)> append = {},
                std::function<void(const QString&)> remove = {}, std::function<uint64_t()> version = {})
        : context_(std::move(context)),
          list_(std::move(list)),
          append_(std::move(append)),
          remove_(std::move(remove)),
          version_(std::move(version)) {}

    int Count() const override { return static_cast<int>(items().size()); }
    Ptr Item(int index) const override {
        const QList<Ptr> all = items();
        if (index < 0 || index >= all.size())
            context_->Raise(errItemNotFound);
        return all[index];
    }
    Ptr Item(const QString& name) const override {
        if (Ptr item = find(name))
            return item;
        context_->Raise(errItemNotFound);
    }
    bool Contains(const QString& name) const override { return find(name) != nullptr; }
    void Append(const Ptr& item) override {
        if (!append_ || !item)
            context_->Raise(errInvalidOperation);
        read_.reset();
        append_(item);
    }
    void Delete(const QString& name) override {
        if (!remove_)
            context_->Raise(errInvalidOperation);
        read_.reset();
        remove_(name);
    }
    void Refresh() override { read_.reset(); }

private:
    QList<Ptr> items() const {
        if (!version_)
            return list_();
        const uint64_t now = version_();
        if (!read_ || readAt_ != now) {
            read_ = list_();
            readAt_ = now;
        }
        return *read_;
    }

    // By name through the same read as by index: a caller looking up each of many names costs
    // one read of the list while it stands, not one per name.
    Ptr find(const QString& name) const {
        for (const Ptr& item : items())
            if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
                return item;
        return nullptr;
    }

    ContextPtr context_;
    std::function<QList<Ptr>()> list_;
    std::function<void(const Ptr&)> append_;
    std::function<void(const QString&)> remove_;
    std::function<uint64_t()> version_;
    mutable std::optional<QList<Ptr>> read_;
    mutable uint64_t readAt_ = 0;
};

// ---- fields ------------------------------------------------------------------------------------

// A field whose properties can be read only (a query's result field); the base of the others.
class TFieldBase : public dao::Field {
public:
    TFieldBase(ContextPtr context, TFieldDesc desc, int16_t ordinal = 0, QString sourceTable = {},
               QString sourceField = {})
        : context_(std::move(context)),
          desc_(std::move(desc)),
          ordinal_(ordinal),
          sourceTable_(std::move(sourceTable)),
          sourceField_(std::move(sourceField)) {}

    const TFieldDesc& Desc() const { return desc_; }

    QString Name() const override { return desc_.Name; }
    void SetName(const QString&) override { readOnly(); }
    int16_t Type() const override { return desc_.Type; }
    void SetType(int16_t) override { readOnly(); }
    int32_t Size() const override { return desc_.Size; }
    void SetSize(int32_t) override { readOnly(); }
    int32_t Attributes() const override;
    void SetAttributes(int32_t) override { readOnly(); }
    bool Required() const override { return desc_.Required; }
    void SetRequired(bool) override { readOnly(); }
    bool AllowZeroLength() const override { return desc_.AllowZeroLength; }
    void SetAllowZeroLength(bool) override { readOnly(); }
    Variant DefaultValue() const override { return Variant(desc_.DefaultValue); }
    void SetDefaultValue(const Variant&) override { readOnly(); }
    int16_t OrdinalPosition() const override { return ordinal_; }
    QString SourceTable() const override { return sourceTable_; }
    QString SourceField() const override { return sourceField_; }
    Variant Value() const override { context_->Raise(errInvalidOperation); }
    void SetValue(const Variant&) override { readOnly(); }

protected:
    [[noreturn]] void readOnly() const { context_->Raise(errInvalidOperation); }
    // Whether the field can be written (adds dbUpdatableField).
    virtual bool updatable() const { return false; }

    ContextPtr context_;
    TFieldDesc desc_;
    int16_t ordinal_;
    QString sourceTable_, sourceField_;
};

// A field made by CreateField: every property can be set until it is appended.
class TFreeField final : public TFieldBase {
public:
    using TFieldBase::TFieldBase;
    int32_t Attributes() const override { return desc_.Attributes; }
    void SetName(const QString& name) override { desc_.Name = name; }
    void SetType(int16_t type) override { desc_.Type = type; }
    void SetSize(int32_t size) override { desc_.Size = size; }
    void SetAttributes(int32_t attributes) override { desc_.Attributes = attributes; }
    void SetRequired(bool required) override { desc_.Required = required; }
    void SetAllowZeroLength(bool allow) override { desc_.AllowZeroLength = allow; }
    void SetDefaultValue(const Variant& value) override { desc_.DefaultValue = VarToStr(value); }
};

// A field of a table of the database: setting a property changes the table.
class TTableField final : public TFieldBase {
public:
    TTableField(CorePtr core, QString table, TFieldDesc desc, int16_t ordinal, bool linked);
    void SetName(const QString& name) override;
    void SetAttributes(int32_t attributes) override;
    void SetRequired(bool required) override;
    void SetAllowZeroLength(bool allow) override;
    void SetDefaultValue(const Variant& value) override;

protected:
    bool updatable() const override { return !desc_.AutoIncrement(); }

private:
    void requireLocal() const;
    void writeEntry();

    CorePtr core_;
    QString table_;
    bool linked_;
};

// A field of a recordset: its Value is the current record's.
class TRecordsetField final : public TFieldBase {
public:
    TRecordsetField(std::weak_ptr<TRecordset> recordset, ContextPtr context, int column, const QString& sourceTable,
                    const QString& sourceField, TFieldDesc desc, bool writable);
    Variant Value() const override;
    void SetValue(const Variant& value) override;

protected:
    bool updatable() const override { return writable_; }

private:
    // The recordset while it lives: nothing a call on it does lets it go (one thread), so that
    // reading a value costs no count of its owners.
    TRecordset& recordset() const;

    std::weak_ptr<TRecordset> recordset_;
    TRecordset* live_;
    int column_;
    bool writable_;
};

// The field description of a field object (a free one, or any other), for appending it.
TFieldDesc DescOf(const dao::Field& field);
// A field description checked for appending: a valid name and type (3125, 3259), the size of
// its type.
TFieldDesc CheckedField(TEngineContext& context, TFieldDesc desc);

// ---- indexes -----------------------------------------------------------------------------------

class TIndex final : public dao::Index {
public:
    // A new index (appended false) or one of a table.
    TIndex(ContextPtr context, TIndexDesc desc, bool appended);

    TIndexDesc Desc() const;

    QString Name() const override { return desc_.Name; }
    void SetName(const QString& name) override;
    bool Primary() const override { return desc_.Primary; }
    void SetPrimary(bool primary) override;
    bool Unique() const override { return desc_.Unique; }
    void SetUnique(bool unique) override;
    bool Required() const override { return desc_.Required; }
    void SetRequired(bool required) override;
    bool IgnoreNulls() const override { return desc_.IgnoreNulls; }
    void SetIgnoreNulls(bool ignore) override;
    bool Foreign() const override { return false; }
    std::shared_ptr<dao::Fields> IndexFields() const override;
    dao::FieldPtr CreateField(const QString& name) override;

private:
    void requireNew() const;

    ContextPtr context_;
    TIndexDesc desc_;
    bool appended_;
    std::shared_ptr<QList<dao::FieldPtr>> fields_;  // a new index's fields
};

// ---- table definitions -------------------------------------------------------------------------

class TTableDef final : public dao::TableDef, public std::enable_shared_from_this<TTableDef> {
public:
    // A new table definition.
    TTableDef(ContextPtr context, QString name, int32_t attributes, QString sourceTableName, QString connect);
    // A table of the database.
    TTableDef(CorePtr core, QString name);

    // Creates the table (or the link) in the database; the definition then stands for it.
    void AppendTo(const CorePtr& core);
    bool IsAppended() const { return core_ != nullptr; }

    QString Name() const override { return name_; }
    void SetName(const QString& name) override;
    int32_t Attributes() const override;
    void SetAttributes(int32_t attributes) override;
    QString Connect() const override;
    void SetConnect(const QString& connect) override;
    QString SourceTableName() const override;
    void SetSourceTableName(const QString& name) override;
    void RefreshLink() override;
    bool Updatable() const override;
    int32_t RecordCount() const override;
    QString ValidationRule() const override { return {}; }
    std::shared_ptr<dao::Fields> TableFields() const override;
    std::shared_ptr<dao::Indexes> TableIndexes() const override;
    dao::FieldPtr CreateField(const QString& name, int16_t type, int32_t size) override;
    dao::IndexPtr CreateIndex(const QString& name) override;
    dao::RecordsetPtr OpenRecordset(int16_t type, int32_t options) override;

private:
    // An appended table as the database has it; without `load`, a table linked to an outside
    // source is not loaded for it (its fields may be missing).
    TTableDesc desc(bool load = true) const;
    void requireAppended() const;
    void appendField(const dao::FieldPtr& field);
    void deleteField(const QString& name);
    void appendIndex(const dao::IndexPtr& index);
    void deleteIndex(const QString& name);

    ContextPtr context_;
    CorePtr core_;  // null until appended
    QString name_;
    int32_t attributes_ = 0;
    QString connect_, sourceTableName_;  // a new definition's; an appended link's changes until RefreshLink
    std::shared_ptr<QList<dao::FieldPtr>> fields_ = std::make_shared<QList<dao::FieldPtr>>();
    std::shared_ptr<QList<dao::IndexPtr>> indexes_ = std::make_shared<QList<dao::IndexPtr>>();
};

// ---- query definitions and parameters ----------------------------------------------------------

class TParameter final : public dao::Parameter {
public:
    TParameter(QString name, int16_t type, std::shared_ptr<TParameterValues> values)
        : name_(std::move(name)), type_(type), values_(std::move(values)) {}
    QString Name() const override { return name_; }
    int16_t Type() const override { return type_; }
    Variant Value() const override { return values_->value(name_.toUpper()); }
    void SetValue(const Variant& value) override { values_->insert(name_.toUpper(), value.Deref()); }

private:
    QString name_;
    int16_t type_;
    std::shared_ptr<TParameterValues> values_;
};

class TQueryDef final : public dao::QueryDef {
public:
    // saved: a query of the database; otherwise a temporary one (or one to append).
    TQueryDef(CorePtr core, QString name, QString sql, QString connect, bool saved);

    // Saves a query that is not saved yet under its name (3012 when the name is taken).
    void Save();

    QString Name() const override { return name_; }
    void SetName(const QString& name) override;
    QString SQL() const override { return sql_; }
    void SetSQL(const QString& sql) override;
    QString Connect() const override { return connect_; }
    void SetConnect(const QString& connect) override;
    int16_t Type() const override;
    bool ReturnsRecords() const override { return Type() == 0; }
    int32_t RecordsAffected() const override { return recordsAffected_; }
    std::shared_ptr<dao::Parameters> QueryParameters() const override;
    std::shared_ptr<dao::Fields> QueryFields() const override;
    dao::RecordsetPtr OpenRecordset(int16_t type, int32_t options) override;
    void Execute(int32_t options) override;
    void Close() override {}

private:
    void write();
    void requireLocal() const;

    CorePtr core_;
    QString name_, sql_, connect_;
    bool saved_;
    int32_t recordsAffected_ = 0;
    std::shared_ptr<TParameterValues> values_ = std::make_shared<TParameterValues>();
};

// ---- database ----------------------------------------------------------------------------------

class TDatabase final : public dao::Database {
public:
    // closed: told when the database is closed (its workspace forgets it).
    TDatabase(CorePtr core, std::function<void(const TDatabase*)> closed);
    const CorePtr& Core() const { return core_; }

    QString Name() const override { return core_->Name(); }
    QString Connect() const override { return core_->ConnectText(); }
    QString Version() const override { return core_->Version(); }
    int32_t CollatingOrder() const override { return core_->CollatingOrder(); }
    int16_t QueryTimeout() const override { return core_->QueryTimeout(); }
    void SetQueryTimeout(int16_t seconds) override { core_->SetQueryTimeout(seconds); }
    bool Updatable() const override { return !core_->ReadOnly(); }
    int32_t RecordsAffected() const override { return core_->RecordsAffected(); }
    bool Transactions() const override { return true; }

    std::shared_ptr<dao::TableDefs> DbTableDefs() const override;
    std::shared_ptr<dao::QueryDefs> DbQueryDefs() const override;
    dao::TableDefPtr CreateTableDef(const QString& name, int32_t attributes, const QString& sourceTableName,
                                    const QString& connect) override;
    dao::QueryDefPtr CreateQueryDef(const QString& name, const QString& sql) override;
    QList<TLinkRefusal> LinkTables(const QString& connect, const QList<std::pair<QString, QString>>& links) override;
    std::optional<QStringList> SourceTables(const QString& connect) override;
    dao::RecordsetPtr OpenRecordset(const QString& source, int16_t type, int32_t options) override;
    void Execute(const QString& sql, int32_t options) override;
    void Close() override;

private:
    CorePtr core_;
    std::function<void(const TDatabase*)> closed_;
};

}  // namespace plat::jet

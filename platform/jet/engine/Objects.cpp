/*
 * Implements fields, indexes, table definitions, query definitions and the database object over a
 * shared database core. An object is either free, made in memory with setters that change only
 * local state, or bound to the core after AppendTo or Save. A bound object checks each change,
 * then calls BeforeWrite, writes inside Transact and finishes with SchemaChanged. Collections are
 * TCollection objects built from lambdas that list, append and delete, and bound ones build their
 * items from the core's current table description. Every connect text passes through
 * KeepLinkPassword before it is stored.
 */
#include "platform/jet/engine/Objects.h"

#include "platform/jet/engine/Backends.h"
#include "platform/jet/engine/LinkLogins.h"
#include "platform/jet/engine/Recordset.h"
#include "platform/jet/engine/Values.h"

#include <QRegularExpression>

using namespace dao;

namespace plat::jet {
namespace {

// These bits follow from a field's type and writability. They are stripped from every stored
// attribute set and worked out again by TFieldBase::Attributes, so a caller cannot set them.
constexpr int32_t PropertyBits = dbFixedField | dbVariableField | dbUpdatableField;
// A link's attribute bits are cleared from the attributes given for it before Link or
// WriteLinkedTable receives the description.
constexpr int32_t LinkBits = dbAttachedTable | dbAttachedODBC;

// With the defaults this makes a text field of size 0 with no attributes, which is the field that
// TIndex::CreateField hands out.
TFieldDesc fieldDesc(const QString& name, int16_t type = dbText, int32_t size = 0, int32_t attributes = 0) {
    TFieldDesc desc;
    desc.Name = name;
    desc.Type = type;
    desc.Size = size;
    desc.Attributes = attributes;
    return desc;
}

// Each field's descending flag is read from dbDescending in its attributes. SqliteName and the
// last member are left empty.
TIndexDesc indexDescOf(const Index& index) {
    TIndexDesc desc{index.Name(), {}, index.Primary(), index.Unique(), index.Required(), index.IgnoreNulls(), {}};
    const std::shared_ptr<Fields> fields = index.IndexFields();
    for (int i = 0; i < fields->Count(); ++i) {
        const FieldPtr f = fields->Item(i);
        desc.Fields.append({f->Name(), (f->Attributes() & dbDescending) != 0});
    }
    return desc;
}

// An index checked for adding to a table: a valid name, fields of the table, no second index of
// the name (3284) and no second primary key (3283).
TIndexDesc checkedIndex(TEngineContext& context, TIndexDesc index, const TTableDesc& table) {
    // The name is checked before the fields, so a bad name is reported even when the fields are
    // wrong too.
    CheckName(context, index.Name);
    if (index.Fields.isEmpty())
        context.Raise(errNothingDefined);
    // Each field is replaced by the table's own spelling of its name, so the stored index names
    // the column exactly as the table does. A field the table lacks raises errItemNotFound.
    for (TIndexField& f : index.Fields) {
        const TFieldDesc* field = table.Field(f.Name);
        if (!field)
            context.Raise(errItemNotFound);
        f.Name = field->Name;
    }
    for (const TIndexDesc& existing : table.Indexes) {
        // The name clash is tested without regard to case. A new primary key clashes with any
        // primary key already there, whatever its name.
        if (existing.Name.compare(index.Name, Qt::CaseInsensitive) == 0)
            context.Raise(errIndexExists);
        if (index.Primary && existing.Primary)
            context.Raise(errPrimaryKeyExists);
    }
    // A primary key is always made unique and required, whatever the caller set.
    if (index.Primary)
        index.Unique = index.Required = true;
    // The SqliteName carried by the index object is cleared, so CreateTable and CreateIndex never
    // receive one from the caller.
    index.SqliteName.clear();
    return index;
}

template <class T>
std::shared_ptr<T> findByName(const QList<std::shared_ptr<T>>& items, const QString& name) {
    // This is a linear search that ignores case: the first match is returned, or null when there
    // is none.
    for (const std::shared_ptr<T>& item : items)
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

// A list of new objects (fields of a new table or index, its indexes): names must be unique.
template <class T>
std::shared_ptr<Collection<T>> newObjects(const ContextPtr& context,
                                          const std::shared_ptr<QList<std::shared_ptr<T>>>& items,
                                          int32_t duplicateError) {
    // The lambdas share `items`, so a new object appended here shows in the next listing and in
    // the owner's pending list (fields_ or indexes_). An empty name raises errNothingDefined, a
    // name already present in any case raises duplicateError, and deleting a missing name raises
    // errItemNotFound.
    return std::make_shared<TCollection<T>>(
        context, [items] { return *items; },
        [context, items, duplicateError](const std::shared_ptr<T>& item) {
            if (item->Name().isEmpty())
                context->Raise(errNothingDefined);
            if (findByName(*items, item->Name()))
                context->Raise(duplicateError);
            items->append(item);
        },
        [context, items](const QString& name) {
            const std::shared_ptr<T> item = findByName(*items, name);
            if (!item)
                context->Raise(errItemNotFound);
            items->removeOne(item);
        });
}

}  // namespace

// ---- fields -------------------------------------------------------------------------------------

int32_t TFieldBase::Attributes() const {
    // Text and binary types report a variable field and every other type a fixed one, whatever the
    // stored bits say. For example, a dbText field stored with dbFixedField still reports
    // dbVariableField. The updatable bit follows updatable().
    const bool variable =
        IsTextType(desc_.Type) || desc_.Type == dbBinary || desc_.Type == dbVarBinary || desc_.Type == dbLongBinary;
    return (desc_.Attributes & ~PropertyBits) | (variable ? dbVariableField : dbFixedField) |
           (updatable() ? dbUpdatableField : 0);
}

TTableField::TTableField(CorePtr core, QString table, TFieldDesc desc, int16_t ordinal, bool linked)
    : TFieldBase(core->SharedContext(), std::move(desc), ordinal, table, {}),
      core_(std::move(core)),
      table_(std::move(table)),
      linked_(linked) {
    // The field names itself as its own source column. `linked` makes every setter below raise
    // errLinkedTable.
    sourceField_ = desc_.Name;
}

void TTableField::requireLocal() const {
    if (linked_)
        context_->Raise(errLinkedTable);
}

void TTableField::writeEntry() {
    // Setters that change only the field's entry, and not the shape of the table, share this order
    // of steps.
    core_->BeforeWrite();
    core_->Transact([&] { WriteFieldEntry(core_->Db(), table_, desc_); });
    core_->SchemaChanged();
}

void TTableField::SetName(const QString& name) {
    requireLocal();
    CheckName(*context_, name);
    // The table is read again from the core, so the name clash is tested against the columns as
    // they are now.
    const std::optional<TTableDesc> table = core_->Table(table_);
    if (!table)
        context_->Raise(errObjectInvalid);
    // A match that is this field itself is let through, so renaming "Name" to "NAME" only changes
    // the case.
    if (const TFieldDesc* other = table->Field(name);
        other && other->Name.compare(desc_.Name, Qt::CaseInsensitive) != 0)
        context_->Raise(errFieldDefinedTwice);
    core_->BeforeWrite();
    core_->Transact([&] { RenameField(core_->Db(), *table, desc_.Name, name); });
    core_->SchemaChanged();
    // The local names change only after the rename has been written, so a failed write leaves the
    // object as it was.
    desc_.Name = sourceField_ = name;
}

void TTableField::SetAttributes(int32_t attributes) {
    requireLocal();
    // Turning autoincrement on or off goes to readOnly(). Other attribute changes are written to
    // the entry with the computed bits removed.
    if ((attributes ^ desc_.Attributes) & dbAutoIncrField)
        readOnly();
    desc_.Attributes = attributes & ~PropertyBits;
    writeEntry();
}

void TTableField::SetRequired(bool required) {
    requireLocal();
    // When the value is unchanged it returns early, which saves a rebuild of the whole table.
    if (required == desc_.Required)
        return;
    const std::optional<TTableDesc> table = core_->Table(table_);
    if (!table)
        context_->Raise(errObjectInvalid);
    TTableDesc changed = *table;
    changed.Field(desc_.Name)->Required = required;
    core_->BeforeWrite();
    // Required changes the table itself, so the table is rebuilt from the old and new descriptions
    // instead of only writing the entry.
    core_->Transact([&] { RebuildTable(core_->Db(), *table, changed); });
    core_->SchemaChanged();
    desc_.Required = required;
}

void TTableField::SetAllowZeroLength(bool allow) {
    requireLocal();
    desc_.AllowZeroLength = allow;
    writeEntry();
}

void TTableField::SetDefaultValue(const Variant& value) {
    requireLocal();
    // The default value is kept as text through VarToStr.
    desc_.DefaultValue = VarToStr(value);
    writeEntry();
}

TRecordsetField::TRecordsetField(std::weak_ptr<TRecordset> recordset, ContextPtr context, int column,
                                 const QString& sourceTable, const QString& sourceField, TFieldDesc desc, bool writable)
    : TFieldBase(std::move(context), std::move(desc), static_cast<int16_t>(column), sourceTable, sourceField),
      recordset_(std::move(recordset)),
      live_(recordset_.lock().get()),
      column_(column),
      writable_(writable) {}

TRecordset& TRecordsetField::recordset() const {
    if (recordset_.expired())
        context_->Raise(errObjectInvalid);
    return *live_;
}

// Both the value and its change go through the recordset by column number, so the field itself
// holds no value.
Variant TRecordsetField::Value() const { return recordset().FieldValue(column_); }

void TRecordsetField::SetValue(const Variant& value) { recordset().SetFieldValue(column_, value); }

TFieldDesc DescOf(const Field& field) {
    // The attributes come from Attributes(), so they may include the computed bits. CheckedField
    // strips those bits again.
    return {field.Name(),
            field.Type(),
            field.Size(),
            field.Attributes(),
            field.Required(),
            field.AllowZeroLength(),
            VarToStr(field.DefaultValue())};
}

// Sized types keep their size, or take DefaultSize when the size is 0 or less. Every other type
// takes FixedSize whatever was given, so a dbLong asked for with size 10 gets FixedSize(dbLong).
// Autoincrement is allowed on dbLong only and is never required.
TFieldDesc CheckedField(TEngineContext& context, TFieldDesc desc) {
    CheckName(context, desc.Name);
    desc.Attributes &= ~PropertyBits;
    if (!IsValidDaoType(desc.Type) || (desc.AutoIncrement() && desc.Type != dbLong))
        context.Raise(errInvalidFieldType);
    desc.Size = IsSizedType(desc.Type) ? (desc.Size > 0 ? desc.Size : DefaultSize(desc.Type)) : FixedSize(desc.Type);
    if (desc.AutoIncrement())
        desc.Required = false;
    return desc;
}

// ---- indexes ------------------------------------------------------------------------------------

TIndex::TIndex(ContextPtr context, TIndexDesc desc, bool appended)
    : context_(std::move(context)),
      desc_(std::move(desc)),
      appended_(appended),
      fields_(std::make_shared<QList<FieldPtr>>()) {}

TIndexDesc TIndex::Desc() const {
    TIndexDesc desc = desc_;
    // A new index takes its fields from the editable fields_ list. An appended one keeps the
    // fields of its stored description.
    if (!appended_) {
        desc.Fields.clear();
        for (const FieldPtr& f : *fields_)
            desc.Fields.append({f->Name(), (f->Attributes() & dbDescending) != 0});
    }
    return desc;
}

void TIndex::requireNew() const {
    // Only an index not yet appended can change: every setter of an appended index raises
    // errInvalidOperation.
    if (appended_)
        context_->Raise(errInvalidOperation);
}

void TIndex::SetName(const QString& name) {
    requireNew();
    desc_.Name = name;
}

void TIndex::SetPrimary(bool primary) {
    requireNew();
    desc_.Primary = primary;
}

void TIndex::SetUnique(bool unique) {
    requireNew();
    desc_.Unique = unique;
}

void TIndex::SetRequired(bool required) {
    requireNew();
    desc_.Required = required;
}

void TIndex::SetIgnoreNulls(bool ignore) {
    requireNew();
    desc_.IgnoreNulls = ignore;
}

std::shared_ptr<Fields> TIndex::IndexFields() const {
    // A new index exposes its editable list with a duplicate check. An appended one exposes a
    // read-only list of free text fields made from its stored names, which carry dbDescending
    // where the index does.
    if (!appended_)
        return newObjects<Field>(context_, fields_, errFieldDefinedTwice);
    QList<FieldPtr> fields;
    for (const TIndexField& f : desc_.Fields)
        fields << std::make_shared<TFreeField>(context_, fieldDesc(f.Name, dbText, 0, f.Descending ? dbDescending : 0),
                                               static_cast<int16_t>(fields.size()));
    return std::make_shared<TCollection<Field>>(context_, [fields] { return fields; });
}

FieldPtr TIndex::CreateField(const QString& name) { return std::make_shared<TFreeField>(context_, fieldDesc(name)); }

// ---- table definitions --------------------------------------------------------------------------

TTableDef::TTableDef(ContextPtr context, QString name, int32_t attributes, QString sourceTableName, QString connect)
    : context_(std::move(context)),
      name_(std::move(name)),
      attributes_(attributes),
      connect_(std::move(connect)),
      sourceTableName_(std::move(sourceTableName)) {}

// A bound definition keeps only its name. Everything else is read through desc() on each call.
TTableDef::TTableDef(CorePtr core, QString name)
    : context_(core->SharedContext()), core_(std::move(core)), name_(std::move(name)) {}

void TTableDef::requireAppended() const {
    if (!core_)
        context_->Raise(errInvalidOperation);
}

TTableDesc TTableDef::desc(bool load) const {
    requireAppended();
    // `load` picks the full description (Table) over the bare entry (TableEntry). Catalogue tables
    // get dbSystemObject added on every read.
    std::optional<TTableDesc> desc = load ? core_->Table(name_) : core_->TableEntry(name_);
    if (!desc)
        context_->Raise(errObjectInvalid);
    if (CatalogueTables().contains(desc->Name, Qt::CaseInsensitive))
        desc->Attributes |= dbSystemObject;
    return *desc;
}

void TTableDef::AppendTo(const CorePtr& core) {
    if (core_)
        context_->Raise(errCannotAppend);
    TEngineContext& context = core->Context();
    CheckName(context, name_);
    core->CheckNameFree(name_, false);
    // A non-empty connect makes a link; otherwise a local table is created.
    if (!connect_.isEmpty()) {
        TTableDesc link;
        link.Name = name_;
        link.Attributes = attributes_ & ~LinkBits;
        link.Connect = connect_;
        // The source table name defaults to the link's own name.
        link.SourceTableName = sourceTableName_.isEmpty() ? name_ : sourceTableName_;
        // The link is made before anything is written. If keeping the password or writing the
        // entry throws, the link is undone and the error passes on.
        core->Link(link);
        try {
            link.Connect = KeepLinkPassword(context, connect_);
            core->Transact([&] { WriteLinkedTable(core->Db(), link); });
        } catch (...) {
            core->Unlink(name_);
            throw;
        }
    } else {
        // A local table needs at least one field. Indexes are checked only after every field is in
        // `table`, so an index may name any field of the new table.
        if (fields_->isEmpty())
            context.Raise(errNothingDefined);
        TTableDesc table;
        table.Name = name_;
        table.Attributes = attributes_;
        for (const FieldPtr& f : *fields_) {
            const TFieldDesc field = CheckedField(context, DescOf(*f));
            if (table.Field(field.Name))
                context.Raise(errFieldDefinedTwice);
            table.Fields.append(field);
        }
        for (const IndexPtr& index : *indexes_)
            table.Indexes.append(checkedIndex(context, indexDescOf(*index), table));
        core->BeforeWrite();
        core->Transact([&] { CreateTable(core->Db(), table); });
    }
    core->SchemaChanged();
    // Once bound, the pending connect, source name, fields and indexes are emptied, so the getters
    // read from the core from then on.
    core_ = core;
    connect_.clear();
    sourceTableName_.clear();
    fields_->clear();
    indexes_->clear();
}

void TTableDef::SetName(const QString& name) {
    // A free definition only records the new name; it is checked when appended.
    if (!core_) {
        name_ = name;
        return;
    }
    CheckName(*context_, name);
    // The tables of an outside source opened as the database keep their names.
    if (core_->IsSourceTable(name_))
        context_->Raise(errReadOnly);
    // A change of case alone skips CheckNameFree, which would otherwise find the table's own name.
    if (name.compare(name_, Qt::CaseInsensitive) != 0)
        core_->CheckNameFree(name, false);
    const TTableDesc table = desc(false);
    core_->BeforeWrite();
    if (table.IsLinked()) {
        TTableDesc link = table;
        link.Name = name;
        link.Attributes &= ~LinkBits;
        // A link is renamed by deleting its entry and writing it again in one transaction, with
        // the link bits cleared.
        core_->Transact([&] {
            DeleteLinkedTable(core_->Db(), table.Name);
            WriteLinkedTable(core_->Db(), link);
        });
        core_->Unlink(table.Name);  // linked again under the new name when next used
    } else {
        core_->Transact([&] { RenameTable(core_->Db(), table.Name, name); });
    }
    core_->SchemaChanged();
    name_ = name;
}

// A bound table reads its attributes from the stored entry each time. SetAttributes works only
// before the table is appended.
int32_t TTableDef::Attributes() const { return core_ ? desc(false).Attributes : attributes_; }

void TTableDef::SetAttributes(int32_t attributes) {
    if (core_)
        context_->Raise(errInvalidOperation);
    attributes_ = attributes;
}

QString TTableDef::Connect() const {
    // A connect set through SetConnect is returned until RefreshLink clears it. After that the
    // stored text is returned, and that text holds no password.
    if (!core_ || !connect_.isEmpty())
        return connect_;
    return desc(false).Connect;
}

void TTableDef::SetConnect(const QString& connect) {
    // The connect may be set on a free definition or on a linked one. On a link it takes effect
    // only at RefreshLink.
    if (core_ && !desc(false).IsLinked())
        context_->Raise(errInvalidOperation);
    connect_ = connect;
}

QString TTableDef::SourceTableName() const {
    if (!core_ || !sourceTableName_.isEmpty())
        return sourceTableName_;
    return desc(false).SourceTableName;
}

void TTableDef::SetSourceTableName(const QString& name) {
    if (core_ && !desc(false).IsLinked())
        context_->Raise(errInvalidOperation);
    sourceTableName_ = name;
}

void TTableDef::RefreshLink() {
    const TTableDesc table = desc(false);
    if (!table.IsLinked())
        context_->Raise(errInvalidOperation);
    TTableDesc link = table;
    link.Attributes &= ~LinkBits;
    // The pending connect and source name are used when set, and the stored ones otherwise. The
    // link is made before the entry is written, and the pending values are cleared only after the
    // write has succeeded.
    link.Connect = Connect();
    link.SourceTableName = SourceTableName();
    core_->Link(link);
    link.Connect = KeepLinkPassword(*context_, link.Connect);
    core_->Transact([&] { WriteLinkedTable(core_->Db(), link); });
    core_->SchemaChanged();
    connect_.clear();
    sourceTableName_.clear();
}

bool TTableDef::Updatable() const { return !core_ || !core_->ReadOnly(); }

int32_t TTableDef::RecordCount() const {
    // A link reports -1 without querying. A local table counts the rows of the schema and table
    // its source resolves to.
    if (desc(false).IsLinked())
        return -1;
    const TTableSource source = core_->Source(name_);  // a source's table is read first
    const TStored count = core_->Db().Scalar("SELECT count(*) FROM " + QualifiedName(source.Schema, source.Table));
    return static_cast<int32_t>(std::get<int64_t>(count));
}

std::shared_ptr<Fields> TTableDef::TableFields() const {
    // A free definition hands out its editable pending list.
    if (!core_)
        return newObjects<Field>(context_, fields_, errFieldDefinedTwice);
    // The lambdas hold a shared pointer to the definition, so the collection keeps it alive. The
    // const is cast away because appendField and deleteField change the schema.
    auto self = std::const_pointer_cast<TTableDef>(shared_from_this());
    return std::make_shared<TCollection<Field>>(
        context_,
        [self] {
            // Fields are made again from the full description, numbered by position, and are
            // read-only when the table is a link.
            const TTableDesc table = self->desc();
            QList<FieldPtr> fields;
            for (const TFieldDesc& f : table.Fields)
                fields << std::make_shared<TTableField>(self->core_, table.Name, f, static_cast<int16_t>(fields.size()),
                                                        table.IsLinked());
            return fields;
        },
        [self](const FieldPtr& field) { self->appendField(field); },
        [self](const QString& name) { self->deleteField(name); });
}

std::shared_ptr<Indexes> TTableDef::TableIndexes() const {
    if (!core_)
        return newObjects<Index>(context_, indexes_, errIndexExists);
    auto self = std::const_pointer_cast<TTableDef>(shared_from_this());
    return std::make_shared<TCollection<Index>>(
        context_,
        [self] {
            QList<IndexPtr> indexes;
            for (const TIndexDesc& index : self->desc().Indexes)
                indexes << std::make_shared<TIndex>(self->context_, index, true);
            return indexes;
        },
        [self](const IndexPtr& index) { self->appendIndex(index); },
        [self](const QString& name) { self->deleteIndex(name); });
}

void TTableDef::appendField(const FieldPtr& field) {
    // Each schema change reads the table again, refuses links, checks the new object against the
    // current columns and only then writes.
    const TTableDesc table = desc();
    if (table.IsLinked())
        context_->Raise(errLinkedTable);
    const TFieldDesc added = CheckedField(*context_, DescOf(*field));
    if (table.Field(added.Name))
        context_->Raise(errFieldDefinedTwice);
    core_->BeforeWrite();
    core_->Transact([&] { AddField(core_->Db(), table, added); });
    core_->SchemaChanged();
}

void TTableDef::deleteField(const QString& name) {
    const TTableDesc table = desc();
    if (table.IsLinked())
        context_->Raise(errLinkedTable);
    const TFieldDesc* field = table.Field(name);
    if (!field)
        context_->Raise(errItemNotFound);
    core_->BeforeWrite();
    core_->Transact([&] { DropField(core_->Db(), table, field->Name); });
    core_->SchemaChanged();
}

void TTableDef::appendIndex(const IndexPtr& index) {
    const TTableDesc table = desc();
    if (table.IsLinked())
        context_->Raise(errLinkedTable);
    const TIndexDesc added = checkedIndex(*context_, indexDescOf(*index), table);
    core_->BeforeWrite();
    core_->Transact([&] { plat::jet::CreateIndex(core_->Db(), table, added); });
    core_->SchemaChanged();
}

void TTableDef::deleteIndex(const QString& name) {
    const TTableDesc table = desc();
    if (table.IsLinked())
        context_->Raise(errLinkedTable);
    // The index name is matched without regard to case. The first match is dropped and the method
    // returns; when nothing matches it raises errItemNotFound.
    for (const TIndexDesc& index : table.Indexes) {
        if (index.Name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        core_->BeforeWrite();
        core_->Transact([&] { DropIndex(core_->Db(), table, index); });
        core_->SchemaChanged();
        return;
    }
    context_->Raise(errItemNotFound);
}

FieldPtr TTableDef::CreateField(const QString& name, int16_t type, int32_t size) {
    return std::make_shared<TFreeField>(context_, fieldDesc(name, type, size));
}

IndexPtr TTableDef::CreateIndex(const QString& name) {
    TIndexDesc index;
    index.Name = name;
    // A new index is made unappended, so its properties stay editable until it is added to a
    // table.
    return std::make_shared<TIndex>(context_, index, false);
}

RecordsetPtr TTableDef::OpenRecordset(int16_t type, int32_t options) {
    requireAppended();
    return TRecordset::OpenTable(core_, name_, type, options);
}

// ---- query definitions --------------------------------------------------------------------------

TQueryDef::TQueryDef(CorePtr core, QString name, QString sql, QString connect, bool saved)
    : core_(std::move(core)),
      name_(std::move(name)),
      sql_(std::move(sql)),
      connect_(std::move(connect)),
      saved_(saved) {}

void TQueryDef::write() {
    // The password is removed again on every write, so a saved query never stores it. Save, SetSQL
    // and SetConnect all write through here once the query is saved.
    core_->BeforeWrite();
    const QString kept = KeepLinkPassword(core_->Context(), connect_);
    core_->Transact([&] { WriteSavedQuery(core_->Db(), {name_, sql_, kept}); });
    core_->SchemaChanged();
}

void TQueryDef::Save() {
    if (saved_)
        core_->Context().Raise(errCannotAppend);
    CheckName(core_->Context(), name_);
    core_->CheckNameFree(name_, true);
    // The translation's result is thrown away; the call is here only for its check of the text.
    core_->Translate(sql_);
    write();
    saved_ = true;
}

void TQueryDef::SetName(const QString& name) {
    if (!saved_) {
        name_ = name;
        return;
    }
    CheckName(core_->Context(), name);
    if (name.compare(name_, Qt::CaseInsensitive) != 0)
        core_->CheckNameFree(name, true);
    // A saved query is renamed by deleting it and writing it again under the new name in one
    // transaction.
    core_->BeforeWrite();
    const QString kept = KeepLinkPassword(core_->Context(), connect_);
    core_->Transact([&] {
        DeleteSavedQuery(core_->Db(), name_);
        WriteSavedQuery(core_->Db(), {name, sql_, kept});
    });
    core_->SchemaChanged();
    name_ = name;
}

void TQueryDef::SetSQL(const QString& sql) {
    // An empty text is not translated on an unsaved query. A saved query's text is always
    // translated.
    if (saved_ || !sql.isEmpty())
        core_->Translate(sql);
    sql_ = sql;
    if (saved_)
        write();
}

void TQueryDef::SetConnect(const QString& connect) {
    connect_ = connect;
    if (saved_)
        write();
}

int16_t TQueryDef::Type() const {
    // Kinds not listed leave the type at 0. The five schema statements all share one value.
    int16_t type = 0;
    core_->Context().Ignoring([&] {
        switch (core_->Translate(sql_).Kind) {
            case jetsql::StatementKind::Delete:
                type = 32;
                break;
            case jetsql::StatementKind::Update:
                type = 48;
                break;
            case jetsql::StatementKind::Insert:
                type = 64;
                break;
            case jetsql::StatementKind::MakeTable:
                type = 80;
                break;
            case jetsql::StatementKind::CreateTable:
            case jetsql::StatementKind::AlterTable:
            case jetsql::StatementKind::DropTable:
            case jetsql::StatementKind::CreateIndex:
            case jetsql::StatementKind::DropIndex:
                type = 96;
                break;
            default:
                break;
        }
    });
    return type;
}

std::shared_ptr<Parameters> TQueryDef::QueryParameters() const {
    const jetsql::Translation t = core_->Translate(sql_);
    QList<ParameterPtr> parameters;
    // There is one parameter per name used. Its type comes from the declaration that matches
    // without regard to case, with the last one winning, or is text when none matches. All
    // parameters share values_.
    for (const QString& name : t.ParameterNames) {
        int16_t type = dbText;
        for (const jetsql::DeclaredParameter& d : t.Declared)
            if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
                type = d.DaoType;
        parameters << std::make_shared<TParameter>(name, type, values_);
    }
    return std::make_shared<TCollection<Parameter>>(core_->SharedContext(), [parameters] { return parameters; });
}

std::shared_ptr<Fields> TQueryDef::QueryFields() const {
    const jetsql::Translation t = core_->Translate(sql_);
    QList<FieldPtr> fields;
    // Only a select is described; any other statement gives an empty collection. Parameter
    // bindings are passed as empty stored values and literals as their stored value.
    if (t.Kind == jetsql::StatementKind::Select) {
        TRow binds;
        for (const jetsql::Binding& b : t.Bindings)
            binds << (b.IsParameter ? TStored() : StoredOf(b.Value));
        for (const TColumn& c : DescribeColumns(*core_, t.Sql, binds, false, {}, t.ColumnTypes))
            fields << std::make_shared<TFieldBase>(core_->SharedContext(), c.Desc, static_cast<int16_t>(fields.size()),
                                                   c.SourceTable, c.SourceField);
    }
    return std::make_shared<TCollection<Field>>(core_->SharedContext(), [fields] { return fields; });
}

// Queries run against the database; a query for another source (pass-through) cannot run here.
void TQueryDef::requireLocal() const {
    // The stored password is put back before the connect text is judged. A connect that is not
    // Access is opened and then refused with errNotSupported.
    const TConnect connect = TConnect::Parse(LinkConnectWithPassword(connect_));
    if (connect.IsAccess())
        return;
    OpenExternalSource(core_->Context(), connect, connect.Value("DATABASE"));
    core_->Context().Raise(errNotSupported, QStringLiteral("Pass-through queries are not supported."));
}

RecordsetPtr TQueryDef::OpenRecordset(int16_t type, int32_t options) {
    requireLocal();
    // The recordset is named after the query, or after its text when the query has no name.
    return TRecordset::OpenSelect(core_, name_.isEmpty() ? sql_ : name_, sql_, *values_, type, options);
}

void TQueryDef::Execute(int32_t) {
    requireLocal();
    recordsAffected_ = core_->Execute(sql_, *values_);
}

// ---- database -----------------------------------------------------------------------------------

TDatabase::TDatabase(CorePtr core, std::function<void(const TDatabase*)> closed)
    : core_(std::move(core)), closed_(std::move(closed)) {}

std::shared_ptr<TableDefs> TDatabase::DbTableDefs() const {
    const CorePtr core = core_;
    return std::make_shared<TCollection<TableDef>>(
        core->SharedContext(),
        [core] {
            QList<TableDefPtr> tables;
            // Each listing makes a fresh bound definition for every table name.
            for (const QString& name : core->TableNames())
                tables << std::make_shared<TTableDef>(core, name);
            return tables;
        },
        [core](const TableDefPtr& table) {
            // Only definitions made by this engine can be appended; any other kind raises
            // errInvalidOperation.
            const auto definition = std::dynamic_pointer_cast<TTableDef>(table);
            if (!definition)
                core->Context().Raise(errInvalidOperation);
            definition->AppendTo(core);
        },
        [core](const QString& name) {
            const std::optional<TTableDesc> table = core->TableEntry(name);
            if (!table)
                core->Context().Raise(errItemNotFound);
            // The tables of an outside source opened as the database stay.
            if (core->IsSourceTable(table->Name))
                core->Context().Raise(errReadOnly);
            core->BeforeWrite();
            // A link loses its entry and is unlinked; a local table is dropped.
            if (table->IsLinked()) {
                core->Transact([&] { DeleteLinkedTable(core->Db(), table->Name); });
                core->Unlink(table->Name);
            } else {
                core->Transact([&] { DropTable(core->Db(), table->Name); });
            }
            core->SchemaChanged();
        },
        [core] { return core->StructureVersion(); });
}

std::shared_ptr<QueryDefs> TDatabase::DbQueryDefs() const {
    const CorePtr core = core_;
    return std::make_shared<TCollection<QueryDef>>(
        core->SharedContext(),
        [core] {
            QList<QueryDefPtr> queries;
            for (const TSavedQuery& q : core->Queries())
                queries << std::make_shared<TQueryDef>(core, q.Name, q.Sql, q.Connect, true);
            return queries;
        },
        [core](const QueryDefPtr& query) {
            const auto definition = std::dynamic_pointer_cast<TQueryDef>(query);
            if (!definition)
                core->Context().Raise(errInvalidOperation);
            definition->Save();
        },
        [core](const QString& name) {
            const std::optional<TSavedQuery> query = core->Query(name);
            if (!query)
                core->Context().Raise(errItemNotFound);
            core->BeforeWrite();
            core->Transact([&] { DeleteSavedQuery(core->Db(), query->Name); });
            core->SchemaChanged();
        });
}

TableDefPtr TDatabase::CreateTableDef(const QString& name, int32_t attributes, const QString& sourceTableName,
                                      const QString& connect) {
    // Db() is called only for its check.
    core_->Db();  // a closed database makes nothing
    return std::make_shared<TTableDef>(core_->SharedContext(), name, attributes, sourceTableName, connect);
}

QueryDefPtr TDatabase::CreateQueryDef(const QString& name, const QString& sql) {
    if (!sql.isEmpty())
        core_->Translate(sql);
    auto query = std::make_shared<TQueryDef>(core_, name, sql, QString(), false);
    // A named query is saved at once. An unnamed one stays temporary and is never written.
    if (!name.isEmpty())
        query->Save();
    return query;
}

QList<dao::Database::TLinkRefusal> TDatabase::LinkTables(const QString& connect,
                                                        const QList<std::pair<QString, QString>>& links) {
    // The core's answer is used when it gives one; otherwise the base class handles the links.
    if (std::optional<QList<TLinkRefusal>> refused = core_->LinkTables(connect, links))
        return *refused;
    return dao::Database::LinkTables(connect, links);
}

std::optional<QStringList> TDatabase::SourceTables(const QString& connect) { return core_->SourceTables(connect); }

RecordsetPtr TDatabase::OpenRecordset(const QString& source, int16_t type, int32_t options) {
    static const QRegularExpression statement(
        QStringLiteral("^\\s*(SELECT|PARAMETERS|TRANSFORM|INSERT|UPDATE|DELETE|CREATE|ALTER|DROP)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // The call guard is held for the whole open.
    const TDatabaseCore::TCall call(*core_);
    const QString name = source.trimmed();
    // Saved query names are looked up first, then the trimmed text is tested as a table name.
    // "Select Customers" opens that table when it exists, and "SELECT * FROM T" opens as a
    // statement whose recordset is named by its own text.
    if (const std::optional<TSavedQuery> query = core_->Query(name))
        return TRecordset::OpenSelect(core_, query->Name, query->Sql, {}, type, options);
    // A table's name may begin with a word of SQL ("Select Customers"): the names are looked up
    // before the text is taken for a statement. What is no statement names a table (3078 when
    // there is none).
    if (!statement.match(source).hasMatch() || core_->IsSourceTable(name) ||
        core_->TableNames().contains(name, Qt::CaseInsensitive))
        return TRecordset::OpenTable(core_, name, type, options);
    return TRecordset::OpenSelect(core_, source, source, {}, type, options);
}

void TDatabase::Execute(const QString& sql, int32_t) {
    const TDatabaseCore::TCall call(*core_);
    // A text that names a saved query runs that query's SQL; any other text runs as given.
    const std::optional<TSavedQuery> query = core_->Query(sql.trimmed());
    core_->Execute(query ? query->Sql : sql);
}

void TDatabase::Close() {
    core_->Close();
    // The callback receives this database only after the core has closed.
    if (closed_)
        closed_(this);
}

}  // namespace plat::jet

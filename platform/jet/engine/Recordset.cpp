#include "platform/jet/engine/Recordset.h"

#include "platform/jet/engine/Backends.h"
#include "platform/jet/engine/Objects.h"
#include "platform/jet/engine/Values.h"

#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <limits>

using namespace dao;

namespace plat::jet {
namespace {

constexpr int64_t Window = 50;  // rows whose values are read together: a screen of a grid
// A server's table gives rows a block at a time, each statement a round trip: the windows of
// rows read on forward grow, to this many.
constexpr int64_t ServerWindow = 4096;
// A local walk's windows grow too: each read of one takes the file's lock and asks whether
// another user committed, which a walk of a large table would otherwise do every Window rows.
constexpr int64_t LocalWindow = 1024;
// A window grows only while its rows stay within this many bytes: rows of long memos or
// pictures are read a few at a time, however large the window's row count may grow.
constexpr qsizetype WindowBytes = qsizetype(8) << 20;
// Keys read at first: the first window's, and one more, so that moving past the window's last
// row needs no second read; each later chunk as many as read so far.
constexpr int64_t FirstKeyChunk = Window + 1;
constexpr int64_t LastKeyChunk = 65536;
const QString Key = QStringLiteral("\"__bm\"");
// The place of a key not yet read in a key list with gaps.
constexpr int64_t Unread = TKeyList::Unread;

QByteArray encode(int64_t value) {
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

bool decode(const QByteArray& bytes, int64_t& value) {
    if (bytes.size() != 8)
        return false;
    value = qFromLittleEndian<int64_t>(bytes.constData());
    return true;
}

QString marks(qsizetype count) {
    QStringList list;
    list.fill(QStringLiteral("?"), count);
    return list.join(", ");
}

// Calls `visit` with the place of each character of translated SQL that stands at its top
// level: outside literals, quoted names and parentheses.
template <class Visit>
void forEachTopLevel(const QString& sql, Visit visit) {
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '[') {
            quote = ']';
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0) {
            visit(i);
        }
    }
}

// The terms of a translated ORDER BY, split at its top-level commas.
QStringList orderTerms(const QString& orderBy) {
    QStringList terms;
    qsizetype start = 0;
    forEachTopLevel(orderBy, [&](qsizetype i) {
        if (orderBy[i] == ',') {
            terms << orderBy.mid(start, i - start).trimmed();
            start = i + 1;
        }
    });
    terms << orderBy.mid(start).trimmed();
    return terms;
}

// Where the last clause that a word opens at the top level of a translated statement begins;
// -1 when there is none.
qsizetype lastTopLevelWord(const QString& sql, QLatin1String word) {
    const auto isNamePart = [](QChar c) { return c.isLetterOrNumber() || c == '_'; };
    qsizetype found = -1;
    forEachTopLevel(sql, [&](qsizetype i) {
        if ((i == 0 || !isNamePart(sql[i - 1])) &&
            QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0 &&
            (i + word.size() >= sql.size() || !isNamePart(sql[i + word.size()])))
            found = i;
    });
    return found;
}

// A statement whose rows come in one sequence whatever plan SQLite picks for it: its own order
// (if it has one) goes first and `ties` breaks what that leaves equal. Windows, counts and finds
// are separate statements; unordered, each plan (a table scan here, an index there) would
// give the rows in an order of its own. ownOrder: whether the statement had an order.
QString orderedFully(const QString& sql, const QString& ties, bool& ownOrder) {
    QString statement = sql.trimmed();
    while (statement.endsWith(';'))
        statement = statement.chopped(1).trimmed();
    const qsizetype order = lastTopLevelWord(statement, QLatin1String("ORDER"));
    qsizetype limit = lastTopLevelWord(statement, QLatin1String("LIMIT"));
    if (limit < order)
        limit = -1;
    ownOrder = order >= 0;
    const QString added = ownOrder ? ", " + ties : " ORDER BY " + ties;
    if (limit < 0)
        return statement + added;
    return statement.left(limit).trimmed() + added + ' ' + statement.mid(limit);
}

// Ties of rows without a key: every column, compared byte for byte, so that only rows equal in
// every value (which no one can tell apart) may change places.
QString allColumns(qsizetype count) {
    QStringList terms;
    for (qsizetype i = 1; i <= count; ++i)
        terms << QStringLiteral("%1 COLLATE BINARY").arg(i);
    return terms.join(QStringLiteral(", "));
}

bool descending(const QString& term) { return term.endsWith(QLatin1String(" DESC")); }
QString expressionOf(const QString& term) { return descending(term) ? term.chopped(5) : term; }

// A criteria text with its text literals ('...' or "...") taken out: its shape, with a mark
// where each literal stood, and the literals' texts. False for criteria whose literals the
// translation changes or reads (a Like pattern, a #date#) and for names it cannot tell apart.
bool criteriaShape(const QString& criteria, QString& shape, QStringList& texts) {
    // Copied a run at a time: a search by key shapes the criteria of every record it finds.
    const QStringView all(criteria);
    shape.reserve(criteria.size());
    qsizetype run = 0;  // where the characters not yet copied begin
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c == '[') {
            const qsizetype end = all.indexOf(']', i);
            if (end < 0)
                return false;
            i = end;
        } else if (c == '\'' || c == '"') {
            shape += all.mid(run, i + 1 - run);
            QString text(QLatin1String(""));
            qsizetype from = i + 1;  // the start of the text not yet taken
            for (++i;; ++i) {
                if (i >= all.size())
                    return false;
                if (all[i] == c) {
                    if (i + 1 >= all.size() || all[i + 1] != c)
                        break;
                    text += all.mid(from, i + 1 - from);  // a doubled quote stands for one
                    from = ++i + 1;
                }
            }
            text += all.mid(from, i - from);
            shape += QChar(1);
            shape += c;
            run = i + 1;
            texts << text;
        } else if (c == '#' || c == '`' || c == QChar(1)) {
            return false;
        }
    }
    shape += all.mid(run);
    // The word Like outside names and literals, looked for by its letters: a case-insensitive
    // search of the whole shape would cost more than the shaping.
    const QStringView rest(shape);
    for (qsizetype i = 0; i + 4 <= rest.size(); ++i)
        if ((rest[i].unicode() | 0x20) == 'l' && rest.mid(i, 4).compare(QLatin1String("like"), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// The type of a computed column, from a value it gives.
TFieldDesc typeOfValue(const TFieldDesc& column, const TStored& value) {
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?$"));
    TFieldDesc desc = column;
    if (const auto* i = std::get_if<int64_t>(&value))
        desc.Type = *i == static_cast<int32_t>(*i) ? dbLong : dbBigInt;
    else if (std::holds_alternative<double>(value))
        desc.Type = dbDouble;
    else if (std::holds_alternative<QByteArray>(value))
        desc.Type = dbLongBinary;
    else if (const auto* s = std::get_if<QString>(&value); s && date.match(*s).hasMatch())
        desc.Type = dbDate;
    else
        desc.Type = dbText;
    desc.Size = IsSizedType(desc.Type) ? DefaultSize(desc.Type) : FixedSize(desc.Type);
    return desc;
}

}  // namespace

QList<TColumn> DescribeColumns(TDatabaseCore& core, const QString& sql, const TRow& binds, bool keyed,
                               const QString& writeTable, const QHash<QString, int16_t>& types) {
    QList<TColumn> columns;
    QList<int> computed;
    TQuery query(core.Db(), sql, binds);
    QHash<QString, std::optional<TTableDesc>> origins;
    for (int i = keyed ? 1 : 0; i < query.ColumnCount(); ++i) {
        TColumn column;
        const QString schema = query.OriginSchema(i), table = query.OriginTable(i);
        if (!table.isEmpty()) {
            const QString key = schema + '\n' + table.toUpper();
            if (!origins.contains(key))
                origins.insert(key, schema == "main" ? core.Table(table) : ReadTable(core.Db(), schema, table));
            if (const std::optional<TTableDesc>& origin = origins[key])
                if (const TFieldDesc* field = origin->Field(query.OriginColumn(i))) {
                    column.Desc = *field;
                    column.SourceTable = origin->Name;
                    column.SourceField = field->Name;
                    if (!writeTable.isEmpty() &&
                        QualifiedName(schema, table).compare(writeTable, Qt::CaseInsensitive) == 0) {
                        column.ReadColumn = field->Name;
                        if (!field->AutoIncrement())
                            column.WriteColumn = field->Name;
                    }
                }
        }
        if (column.SourceField.isEmpty()) {
            if (const QString declared = query.DeclaredType(i); !declared.isEmpty()) {
                const TDeclaredType type = ReadDeclaredType(declared);
                column.Desc.Type = type.Type;
                column.Desc.Size = type.Size;
            } else {
                computed << columns.size();
            }
        }
        column.Desc.Name = query.ColumnName(i);
        columns << column;
    }
    // Computed columns take the type of their first value.
    const bool hasRow = !computed.isEmpty() && query.Next();
    for (int c : computed) {
        columns[c].Desc = typeOfValue(columns[c].Desc, hasRow ? query.Value(c + (keyed ? 1 : 0)) : TStored());
        if (const int16_t type = types.value(columns[c].Desc.Name.toUpper()); type != 0) {
            columns[c].Desc.Type = type;
            columns[c].Desc.Size = FixedSize(type);
        }
    }
    return columns;
}

// ---- opening ------------------------------------------------------------------------------------

TRecordset::TRecordset(CorePtr core, TSelect select, int16_t type, int32_t options)
    : core_(std::move(core)), select_(std::move(select)), type_(type), options_(options) {
    updatable_ = !select_.WriteTable.isEmpty();
}

TRecordset::~TRecordset() {
    if (!closed_)
        core_->Unregister(this);
}

std::shared_ptr<TRecordset> TRecordset::create(const CorePtr& core, TSelect select, int16_t type, int32_t options,
                                               const TRecordset* like) {
    // Snapshots and read-only recordsets write nothing.
    const bool canWrite =
        (type == dbOpenTable || type == dbOpenDynaset || type == dbOpenDynamic) && !(options & dbReadOnly);
    const bool atServer = select.Writer && select.Writer->ReadsAtSource();
    if (!canWrite) {
        select.WriteTable.clear();
        select.Writer.reset();
    }
    std::shared_ptr<TRecordset> recordset(new TRecordset(core, std::move(select), type, options));
    // A forward-only recordset never comes back: its windows grow as a server's do, so that
    // reading it through takes few statements.
    const bool forwardOnly = type == dbOpenForwardOnly || (options & dbForwardOnly);
    recordset->windowRows_ = atServer || forwardOnly ? ServerWindow : LocalWindow;
    recordset->atServer_ = atServer;
    if (like) {
        recordset->columns_ = like->columns_;
        recordset->structureVersion_ = like->structureVersion_;
        if (recordset->select_.WriteTable.isEmpty())
            for (TColumn& c : recordset->columns_)
                c.WriteColumn.clear();
    } else {
        recordset->structureVersion_ = core->StructureVersion();
        // Columns that all come from tables are the same for every open of the statement until
        // the structure changes; a computed column's type comes from the rows.
        const TSelect& s = recordset->select_;
        const QString statement = QStringLiteral("%1\n%2\n%3").arg(int(s.Keyed)).arg(s.WriteTable, s.Sql);
        if (const std::shared_ptr<const QList<TColumn>> described = core->DescribedColumns(statement)) {
            recordset->columns_ = *described;
        } else {
            recordset->columns_ = DescribeColumns(*core, s.Sql, s.Binds, s.Keyed, s.WriteTable, s.ColumnTypes);
            if (std::all_of(recordset->columns_.cbegin(), recordset->columns_.cend(),
                            [](const TColumn& c) { return !c.SourceField.isEmpty(); }))
                core->KeepDescribedColumns(statement, recordset->structureVersion_, recordset->columns_);
        }
    }
    QList<FieldPtr> fields;
    for (int i = 0; i < recordset->columns_.size(); ++i) {
        const TColumn& c = recordset->columns_[i];
        fields << std::make_shared<TRecordsetField>(recordset, core->SharedContext(), i, c.SourceTable, c.SourceField,
                                                    c.Desc, !c.WriteColumn.isEmpty());
    }
    recordset->fields_ = std::make_shared<TCollection<Field>>(core->SharedContext(), [fields] { return fields; });
    core->Register(recordset.get());
    return recordset;
}

RecordsetPtr TRecordset::OpenTable(const CorePtr& core, const QString& name, int16_t type, int32_t options) {
    const TTableSource source = core->Source(name);
    TSelect select;
    select.Name = source.Desc.Name;
    select.Keyed = source.Desc.HasRowid;
    select.NaturalOrder = select.Keyed;
    if (select.Keyed)
        select.Order = QStringList{Key};
    select.Sql = select.Keyed
                     ? QStringLiteral("SELECT rowid AS %1, * FROM %2 ORDER BY rowid").arg(Key, source.Qualified())
                     : QStringLiteral("SELECT * FROM %1").arg(source.Qualified());
    if (select.Keyed)
        select.CountSql = QStringLiteral("SELECT rowid AS %1, * FROM %2").arg(Key, source.Qualified());
    if (select.Keyed && source.Writable) {
        select.WriteTable = source.Qualified();
        select.Writer = source.Writer;
        select.WriterTable = source.Desc.Name;
    }
    // A linked table opens as a dynaset, as the engine's do.
    if (type == dbOpenTable && source.Desc.IsLinked())
        type = dbOpenDynaset;
    if (type == dbOpenTable)
        select.TableName = source.Desc.Name;
    const std::shared_ptr<TRecordset> recordset = create(core, select, type, options);
    recordset->moveTo(0);
    return recordset;
}

RecordsetPtr TRecordset::OpenSelect(const CorePtr& core, const QString& name, const QString& jetSql,
                                    const TParameterValues& parameters, int16_t type, int32_t options) {
    if (type == dbOpenTable)
        core->Context().Raise(errInvalidOperation);
    const jetsql::Translation t = core->Translate(jetSql);
    if (t.Kind != jetsql::StatementKind::Select)
        core->Context().Raise(errInvalidOperation);
    TSelect select;
    select.Name = name;
    select.Binds = core->Bind(t, parameters);
    select.Sql = t.Sql;
    select.ColumnTypes = t.ColumnTypes;
    // A SELECT of one local table reads and writes its rows by rowid; so does one of a server's
    // table, whose rows are named by their keys.
    const std::optional<TTableDesc> table = t.SourceTable.isEmpty() ? std::nullopt : core->Table(t.SourceTable);
    const auto atServer = [&] {
        const TTableSource source = core->Source(table->Name);
        return source.Writer && source.Writer->ReadsAtSource();
    };
    if (table && table->HasRowid && (!table->IsLinked() || atServer()) &&
        t.Sql.startsWith("SELECT ", Qt::CaseInsensitive)) {
        select.Keyed = true;
        select.Sql = QStringLiteral("SELECT rowid AS %1, %2").arg(Key, t.Sql.mid(7));
        // The key breaks the ties of the statement's order; without one, the rows come in the
        // key's order, as a table's do.
        select.CountSql = select.Sql;
        bool ownOrder = false;
        select.Sql = orderedFully(select.Sql, Key, ownOrder);
        select.NaturalOrder = !ownOrder;
        if (!ownOrder)
            select.Order = QStringList{Key};
        if (const TTableSource source = core->Source(table->Name); source.Writable) {
            select.WriteTable = source.Qualified();
            select.Writer = source.Writer;
            select.WriterTable = source.Desc.Name;
        }
    }
    select.OneTable = !select.Keyed && table;
    const std::shared_ptr<TRecordset> recordset = create(core, select, type, options);
    recordset->orderRowsWithoutKey();
    recordset->moveTo(0);
    return recordset;
}

void TRecordset::orderRowsWithoutKey() {
    if (select_.Keyed)
        return;
    if (select_.CountSql.isEmpty())
        select_.CountSql = select_.Sql;
    // One table's rows keep the order they have there; joins and groups are ordered in full.
    if (select_.OneTable && lastTopLevelWord(select_.Sql, QLatin1String("ORDER")) < 0)
        return;
    bool ownOrder = false;
    select_.Sql = orderedFully(select_.Sql, allColumns(columns_.size()), ownOrder);
}

// ---- rows ---------------------------------------------------------------------------------------

void TRecordset::fetchKeys() const {
    const int64_t chunk =
        std::clamp<int64_t>(static_cast<int64_t>(keys_.size()) - runStart_, FirstKeyChunk, LastKeyChunk);
    // The first chunk holds the first window: its rows come with their keys.
    const bool first = keysFromQuery_ == 0;
    const QString columns = first ? QStringLiteral("*") : Key;
    TRow binds = select_.Binds;
    QString sql;
    if (select_.NaturalOrder) {
        // Ordered by the key: the next chunk follows the last key, however the rows changed.
        sql = QStringLiteral("SELECT %1 FROM (%2) WHERE %3 > ? ORDER BY %3 LIMIT ?").arg(columns, select_.Sql, Key);
        binds << (keysFromQuery_ ? lastQueryKey_ : std::numeric_limits<int64_t>::min()) << chunk;
    } else {
        // In the statement's own order (ties broken by the key), a chunk follows the rows before
        // it by their count, while no one changed the rows in between: this connection's writes
        // take every key first (PrepareForWrite); after another's, the rows before may be others,
        // so the keys are read again in one pass, and those not read yet join the end.
        const TDatabaseCore::TCommitStamp stamp = core_->OthersCommitStamp();
        if (!first && keysStamp_ && !(*keysStamp_ == stamp)) {
            TQuery all(core_->Db(), QStringLiteral("SELECT %1 FROM (%2)").arg(Key, select_.Sql), select_.Binds);
            while (all.Next()) {
                const int64_t key = std::get<int64_t>(all.Value(0));
                ++rowsRead_;
                if (keys_.lastIndexOf(key, 0) < 0)
                    keys_.push_back(key);
            }
            keysFromQuery_ = static_cast<int64_t>(keys_.size());
            keysComplete_ = true;
            return;
        }
        keysStamp_ = stamp;
        sql = QStringLiteral("SELECT %1 FROM (%2) LIMIT ? OFFSET ?").arg(columns, select_.Sql);
        binds << chunk << keysFromQuery_;
    }
    TQuery query(core_->Db(), sql, binds);
    QList<std::optional<TRow>> rows;
    int64_t read = 0;
    while (query.Next()) {
        lastQueryKey_ = std::get<int64_t>(query.Value(0));
        keys_.push_back(lastQueryKey_);
        if (first && read < Window)
            rows << rowOf(query);
        ++read;
    }
    rowsRead_ += read;
    keysFromQuery_ += read;
    keysComplete_ = read < chunk;
    if (first)
        keepWindow(0, std::move(rows), false);
}

void TRecordset::keepWindow(int64_t start, QList<std::optional<TRow>> rows, bool alone) const {
    window_ = std::move(rows);
    windowStart_ = start;
    windowGeneration_ = core_->Generation();
    windowAlone_ = alone;
    // Rows that may be edited: what others had saved when they were read.
    if (!select_.WriteTable.isEmpty() && !atServer_)
        windowStamp_ = core_->OthersCommitStamp();
    // A forward-only recordset does not come back: the keys before its window go.
    if (select_.Keyed && (type_ == dbOpenForwardOnly || (options_ & dbForwardOnly)))
        keys_.forget(start);
}

void TRecordset::fillKeys(int64_t from, int64_t to) const {
    // A list without gaps is not walked: every write of a recordset asks for this.
    if (keys_.unread() == 0)
        return;
    to = std::min<int64_t>(to, static_cast<int64_t>(keys_.size()));
    for (int64_t a = std::max<int64_t>(from, 0); a < to; ++a) {
        if (keys_[a] != Unread)
            continue;
        int64_t b = a;
        while (b < to && keys_[b] == Unread)
            ++b;
        // Gaps are left only while the rows are as they were when the keys around were read.
        TQuery query(core_->Db(), QStringLiteral("SELECT %1 FROM (%2) LIMIT ? OFFSET ?").arg(Key, select_.Sql),
                     TRow(select_.Binds) << (b - a) << a);
        int64_t p = a;
        while (p < b && query.Next())
            keys_.set(p++, std::get<int64_t>(query.Value(0)));
        rowsRead_ += p - a;
        if (p < b) {
            // Fewer rows than places: the list ends there.
            keys_.resize(p);
            keysComplete_ = true;
            keysFromQuery_ = p;
            lastQueryKey_ = p ? keys_.back() : 0;
            return;
        }
        a = b;
    }
}

bool TRecordset::exists(int64_t position) const {
    if (position < 0)
        return false;
    if (select_.Keyed) {
        while (static_cast<int64_t>(keys_.size()) <= position && !keysComplete_) {
            // A walk that has read every key it knows reads the next keys with their rows.
            if (walksOn() && position == static_cast<int64_t>(keys_.size()) && !window_.isEmpty() &&
                windowGeneration_ == core_->Generation() && windowStart_ + int64_t(window_.size()) == position)
                rowAt(position);
            else
                fetchKeys();
        }
        return position < static_cast<int64_t>(keys_.size());
    }
    if (knownCount_ >= 0 && position >= knownCount_)
        return false;
    return rowAt(position) != nullptr;
}

// About how many bytes the rows of a window hold.
static qsizetype bytesOf(const QList<std::optional<TRow>>& rows) {
    qsizetype bytes = 0;
    for (const std::optional<TRow>& row : rows)
        if (row)
            for (const TStored& value : *row) {
                if (const auto* text = std::get_if<QString>(&value))
                    bytes += text->size() * 2;
                else if (const auto* data = std::get_if<QByteArray>(&value))
                    bytes += data->size();
                else
                    bytes += 8;
            }
    return bytes;
}

const std::optional<TRow>* TRecordset::rowAt(int64_t position) const {
    const bool current = !window_.isEmpty() && windowGeneration_ == core_->Generation();
    // A keyed window ends with its keys' rows (the first one has the first key chunk's).
    const int64_t windowEnd = windowStart_ + (select_.Keyed ? int64_t(window_.size()) : Window);
    if (!current || position < windowStart_ || position >= windowEnd) {
        // Reading on forward from the window's end goes on from there, with a window up to twice
        // as large.
        const bool onward = current && select_.Keyed && position == windowEnd;
        // A local row visited away from the rows read, or again after a write (a find's row, the
        // current row of an edit loop), is read alone: a batch that finds and edits row after row
        // visits one row each time. A visit near that row reads its window, one on forward a
        // window twice as large, so that a screen of a grid still takes a few statements.
        const bool nearAlone = current && windowAlone_ && std::abs(position - windowStart_) < Window;
        const bool alone = select_.Keyed && !atServer_ && !onward && !nearAlone;
        int64_t size = onward  ? std::clamp<int64_t>(2 * window_.size(), atServer_ ? Window : 2, windowRows_)
                       : alone ? 1
                               : Window;
        if (onward)
            if (const qsizetype bytes = bytesOf(window_); bytes > WindowBytes / 2)
                size = std::max<int64_t>(1, std::min<int64_t>(size, WindowBytes * int64_t(window_.size()) / bytes));
        const int64_t start = onward || alone ? position : position - position % size;
        const int64_t known = static_cast<int64_t>(keys_.size());
        // Emptied first, so that a failed read leaves no window behind; a walk reads its next
        // rows into the lists of the rows it leaves.
        QList<std::optional<TRow>> rows = std::exchange(window_, {});
        if (onward && readOnward(start, size, rows)) {
            // read with their keys
        } else if (select_.Keyed) {
            rows.clear();
            // A forward-only walk reads the keys it already knows by their range first (the
            // first chunk reads one key past its window), then reads on with them (readOnward).
            if (onward && walksOn() && !keysComplete_ && known > start)
                size = std::min(size, known - start);
            exists(start + size - 1);
            fillKeys(start, start + size);
            const int64_t end = std::min<int64_t>(start + size, static_cast<int64_t>(keys_.size()));
            // A key without a row is a row deleted since it was read: its place stays empty.
            rows.resize(std::max<int64_t>(end - start, 0));
            if (end > start) {
                QHash<int64_t, qsizetype> places;
                places.reserve(end - start);
                for (int64_t p = start; p < end; ++p)
                    places.insert(keys_[p], p - start);
                // Rows in key order are read as the range of their keys (a row added within it
                // since is passed over below), others key by key.
                TRow binds = select_.Binds;
                QString condition;
                if (select_.NaturalOrder) {
                    int64_t low = keys_[start], high = low;
                    for (int64_t p = start + 1; p < end; ++p) {
                        low = std::min(low, keys_[p]);
                        high = std::max(high, keys_[p]);
                    }
                    condition = Key + QStringLiteral(" BETWEEN ? AND ?");
                    binds << low << high;
                } else {
                    for (int64_t p = start; p < end; ++p)
                        binds << keys_[p];
                    condition = QStringLiteral("%1 IN (%2)").arg(Key, marks(end - start));
                }
                TQuery query(core_->Db(), QStringLiteral("SELECT * FROM (%1) WHERE %2").arg(select_.Sql, condition),
                             binds);
                qsizetype found = 0;
                while (query.Next()) {
                    const auto place = places.constFind(std::get<int64_t>(query.Value(0)));
                    TRow row = rowOf(query);
                    if (place != places.cend() && !rows[*place]) {
                        rows[*place] = std::move(row);
                        ++found;
                    }
                    ++rowsRead_;
                }
                if (found < rows.size())
                    readUnfiltered(start, rows);
            }
        } else {
            rows.clear();
            TQuery query(core_->Db(), QStringLiteral("SELECT * FROM (%1) LIMIT ? OFFSET ?").arg(select_.Sql),
                         TRow(select_.Binds) << Window << start);
            while (query.Next())
                rows << rowOf(query);
            rowsRead_ += rows.size();
            if (rows.size() < Window)
                knownCount_ = start + rows.size();
        }
        keepWindow(start, std::move(rows), alone);
    }
    const int64_t index = position - windowStart_;
    return index < window_.size() ? &window_[index] : nullptr;
}

bool TRecordset::readOnward(int64_t start, int64_t size, QList<std::optional<TRow>>& rows) const {
    // A walk in key order that has read the keys up to its window reads the window's rows with
    // their keys, as a key chunk would read the keys alone: one statement and one pass, not a
    // key chunk and then the range of its keys. A forward-only walk has read the keys before the
    // window. A server's walk has also read the key of the window's first row (the one read
    // ahead), and reads as many rows in all as the window's size, so that a server cursor gives
    // whole blocks of them: the last one only as the key read ahead of the next window.
    if (!select_.Keyed || !select_.NaturalOrder || keysComplete_ || keysFromQuery_ == 0)
        return false;
    const int64_t known = static_cast<int64_t>(keys_.size());
    const bool after = walksOn() && start == known && start > 0 && keys_[start - 1] == lastQueryKey_;
    const bool from = atServer_ && keys_.unread() == 0 && start == known - 1 && keys_[start] == lastQueryKey_;
    if (!after && !from)
        return false;
    TQuery query(core_->Db(),
                 QStringLiteral("SELECT * FROM (%1) WHERE %2 %3 ? ORDER BY %2 LIMIT ?")
                     .arg(select_.Sql, Key, after ? QStringLiteral(">") : QStringLiteral(">=")),
                 TRow(select_.Binds) << lastQueryKey_ << size);
    const int64_t keep = from ? size - 1 : size;
    qsizetype kept = 0;
    // Into the lists of the rows the window leaves, without an allocation for each row.
    const auto place = [&]() -> std::optional<TRow>& {
        if (kept == rows.size())
            rows.emplace_back();
        return rows[kept++];
    };
    const auto keepRow = [&] {
        std::optional<TRow>& row = place();
        if (!row)
            row.emplace();
        readRow(query, *row);
    };
    int64_t results = 0;
    while (query.Next()) {
        const int64_t key = std::get<int64_t>(query.Value(0));
        const bool first = results++ == 0;
        if (from && first) {
            if (key == keys_[start]) {
                keepRow();
                continue;
            }
            // The first row is gone when another key comes first: its place stays, read as deleted.
            place().reset();
        }
        keys_.push_back(key);
        lastQueryKey_ = key;
        ++keysFromQuery_;
        if (kept < keep)
            keepRow();
    }
    if (from && kept == 0)
        place().reset();
    rows.resize(kept);
    rowsRead_ += results;
    keysComplete_ = results < size;
    if (from && !rows.front())
        readUnfiltered(start, rows);
    return true;
}

void TRecordset::readUnfiltered(int64_t start, QList<std::optional<TRow>>& rows) const {
    // A dynaset keeps the rows it found: a row changed since so that it no longer meets the
    // statement's conditions is still read by its key, from its table, until Requery. Only a row
    // gone from the table is a deleted one. Computed columns cannot be read that way; such
    // rows then read as deleted.
    if (select_.WriteTable.isEmpty())
        return;
    QStringList columns;
    for (const TColumn& c : columns_) {
        if (c.ReadColumn.isEmpty())
            return;
        columns << QuoteName(c.ReadColumn);
    }
    TRow binds;
    QHash<int64_t, qsizetype> places;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!rows[i]) {
            binds << keys_[start + i];
            places.insert(keys_[start + i], i);
        }
    TQuery query(core_->Db(),
                 QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid IN (%3)")
                     .arg(columns.join(QStringLiteral(", ")), select_.WriteTable, marks(binds.size())),
                 binds);
    while (query.Next()) {
        const auto place = places.constFind(std::get<int64_t>(query.Value(0)));
        if (place != places.cend())
            rows[*place] = rowOf(query);
        ++rowsRead_;
    }
}

TRow TRecordset::rowOf(const TQuery& query) const {
    TRow row;
    readRow(query, row);
    return row;
}

void TRecordset::readRow(const TQuery& query, TRow& row) const {
    // Another connection may have changed the table's fields since they were described.
    const int key = select_.Keyed ? 1 : 0;
    if (query.ColumnCount() != columns_.size() + key)
        context().Raise(errObjectInvalid,
                        QStringLiteral("The fields of '%1' changed since it was opened.").arg(select_.Name));
    query.ReadRow(row, key);
}

const TRow& TRecordset::currentRow() const {
    requireCurrent();
    if (foundKey_) {
        // Read again after a write of this connection, as a window is.
        if (foundGeneration_ != core_->Generation()) {
            TQuery query(core_->Db(), QStringLiteral("SELECT * FROM (%1) WHERE %2 = ?").arg(select_.Sql, Key),
                         TRow(select_.Binds) << *foundKey_);
            if (!query.Next())
                context().Raise(errRecordDeleted);
            foundRow_ = rowOf(query);
            foundGeneration_ = core_->Generation();
            ++rowsRead_;
        }
        return foundRow_;
    }
    const std::optional<TRow>* row = currentDeleted_ ? nullptr : rowAt(position_);
    if (!row || !*row)
        context().Raise(errRecordDeleted);
    return **row;
}

int64_t TRecordset::completeCount() const {
    if (!select_.Keyed)
        return RecordCount();
    while (!keysComplete_)
        fetchKeys();
    return static_cast<int64_t>(keys_.size());
}

int64_t TRecordset::positionOfKey(int64_t key) const {
    // A walk through the rows by bookmark asks for the row after the current one, or for the
    // current one again: those are looked at first, so that the walk never searches.
    for (const int64_t near : {position_ + 1, position_})
        if (near >= 0 && near < static_cast<int64_t>(keys_.size()) && keys_[near] == key)
            return near;
    // Searched from the end: a row just added stands there and is looked up at once.
    int64_t searched = 0;  // keys at the front already searched
    for (;;) {
        if (const int64_t p = keys_.lastIndexOf(key, searched); p >= 0)
            return p;
        if (keysComplete_)
            return -1;
        // A row not read yet is placed by the order rather than by reading every key before it.
        if (ordered())
            return placeKey(key);
        searched = keys_.size();
        fetchKeys();
    }
}

void TRecordset::placeFound() const {
    if (!foundKey_)
        return;
    const int64_t key = *foundKey_;
    position_ = -1;
    const int64_t position = positionOfKey(key);
    if (position >= 0) {
        position_ = position;
    } else {
        // Gone since it was found (every key is read now): it stands deleted where it stood, before
        // the first row after it.
        int64_t after = 0;
        while (after < static_cast<int64_t>(keys_.size()) && keys_[after] < key)
            ++after;
        position_ = after;
        currentDeleted_ = true;
    }
    foundKey_.reset();
}

void TRecordset::reset() {
    foundKey_.reset();
    keys_.clear();
    runStart_ = 0;
    writtenSinceRead_ = false;
    keysComplete_ = false;
    keysFromQuery_ = lastQueryKey_ = 0;
    keysStamp_.reset();
    knownCount_ = windowStart_ = -1;
    window_.clear();
    windowAlone_ = false;
    windowStamp_.reset();
    count_.reset();
    editMode_ = dbEditNone;
    currentDeleted_ = false;
}

void TRecordset::PrepareForWrite() {
    if (closed_ || !select_.Keyed)
        return;
    writtenSinceRead_ = true;
    // Gaps are read while positions still are the ones they were left for.
    fillKeys(0, static_cast<int64_t>(keys_.size()));
    if (!select_.NaturalOrder)
        while (!keysComplete_)
            fetchKeys();
}

void TRecordset::CheckOpen() const { context().CheckValid(!closed_ && core_->IsOpen()); }

const QSet<QString>& TRecordset::fieldNames() const {
    // The columns never change: every find and filter names them through the same set.
    if (!upperFieldNames_) {
        upperFieldNames_.emplace();
        for (const TColumn& c : columns_)
            upperFieldNames_->insert(c.Desc.Name.toUpper());
    }
    return *upperFieldNames_;
}

FieldPtr TRecordset::FieldByName(const QString& name) const {
    CheckOpen();
    return fields_->Item(name);
}

Variant TRecordset::FieldValue(int column) {
    CheckOpen();
    const int16_t type = columns_.at(column).Desc.Type;
    if (editMode_ != dbEditNone)
        return ToVariant(buffer_[column], type);
    return ToVariant(currentRow()[column], type);
}

void TRecordset::SetFieldValue(int column, const Variant& value) {
    CheckOpen();
    if (editMode_ == dbEditNone)
        context().Raise(errUpdateWithoutEdit);
    const TColumn& c = columns_[column];
    if (c.WriteColumn.isEmpty())
        context().Raise(errFieldNotUpdatable);
    TStored stored = ToStored(context(), value, c.Desc.Type, c.Desc.Size);
    // A server keeps a decimal's every digit; a file keeps a whole number of 64 bits or a
    // double, and SQLite would store a longer decimal's text rounded to one of those.
    if ((c.Desc.Type == dbDecimal || c.Desc.Type == dbNumeric) && !atServer_ && std::holds_alternative<QString>(stored))
        context().Raise(errNumericOverflow);
    buffer_[column] = std::move(stored);
    changed_[column] = true;
}

// ---- position -----------------------------------------------------------------------------------

void TRecordset::moveTo(int64_t position) {
    foundKey_.reset();
    editMode_ = dbEditNone;
    currentDeleted_ = false;
    if (position >= 0 && exists(position)) {
        position_ = position;
        bof_ = eof_ = false;
        return;
    }
    const bool empty = !exists(0);
    if (position < 0) {
        position_ = -1;
        bof_ = true;
        eof_ = empty;
    } else {
        position_ = select_.Keyed ? static_cast<int64_t>(keys_.size()) : knownCount_;
        bof_ = empty;
        eof_ = true;
    }
}

void TRecordset::requireCurrent() const {
    if (bof_ || eof_)
        context().Raise(errNoCurrentRecord);
}

void TRecordset::requireUpdatable() const {
    if (!updatable_)
        context().Raise(errReadOnly);
}

bool TRecordset::Bof() const {
    CheckOpen();
    return bof_;
}

bool TRecordset::Eof() const {
    CheckOpen();
    return eof_;
}

int32_t TRecordset::RecordCount() const {
    CheckOpen();
    if (select_.Keyed && keysComplete_)
        return static_cast<int32_t>(keys_.size());
    if (!select_.Keyed && knownCount_ >= 0)
        return static_cast<int32_t>(knownCount_);
    if (!count_ || countGeneration_ != core_->Generation()) {
        count_ = std::get<int64_t>(
            core_->Db().Scalar(QStringLiteral("SELECT count(*) FROM (%1)")
                                   .arg(select_.CountSql.isEmpty() ? select_.Sql : select_.CountSql),
                               select_.Binds));
        countGeneration_ = core_->Generation();
    }
    return static_cast<int32_t>(*count_);
}

int32_t TRecordset::AbsolutePosition() const {
    CheckOpen();
    placeFound();
    return bof_ || eof_ || currentDeleted_ ? -1 : static_cast<int32_t>(position_);
}

void TRecordset::SetAbsolutePosition(int32_t position) {
    CheckOpen();
    if (!exists(position))
        context().Raise(errInvalidArgument);
    moveTo(position);
}

void TRecordset::MoveFirst() {
    CheckOpen();
    if (!exists(0))
        context().Raise(errNoCurrentRecord);
    moveTo(0);
}

void TRecordset::MoveLast() {
    CheckOpen();
    // The last row by the order, placed by counting: the keys before it are left unread.
    const bool noMatch = noMatch_;
    const bool found = seekFind(QStringLiteral("1"), {}, std::nullopt, false);
    const bool empty = noMatch_;
    noMatch_ = noMatch;
    if (found) {
        if (empty)
            context().Raise(errNoCurrentRecord);
        return;
    }
    const int64_t count = completeCount();
    if (count == 0)
        context().Raise(errNoCurrentRecord);
    moveTo(count - 1);
}

void TRecordset::MoveNext() {
    CheckOpen();
    if (eof_)
        context().Raise(errNoCurrentRecord);
    placeFound();
    moveTo(currentDeleted_ ? position_ : position_ + 1);
}

void TRecordset::MovePrevious() {
    CheckOpen();
    if (bof_)
        context().Raise(errNoCurrentRecord);
    placeFound();
    moveTo(position_ - 1);
}

void TRecordset::Move(int32_t rows) {
    CheckOpen();
    requireCurrent();
    if (rows == 0)
        return;
    placeFound();
    // After a Delete the following row already stands at the current position.
    const int64_t target = position_ + rows - (currentDeleted_ && rows > 0 ? 1 : 0);
    moveTo(std::max<int64_t>(target, -1));
}

QByteArray TRecordset::Bookmark() const {
    currentRow();
    if (foundKey_)
        return encode(*foundKey_);
    return encode(select_.Keyed ? keys_[position_] : position_);
}

void TRecordset::SetBookmark(const QByteArray& bookmark) {
    CheckOpen();
    int64_t value = 0;
    if (!decode(bookmark, value))
        context().Raise(errBadBookmark);
    const int64_t position = select_.Keyed ? positionOfKey(value) : value;
    if (!exists(position))
        context().Raise(errBadBookmark);
    moveTo(position);
}

// ---- changes ------------------------------------------------------------------------------------

void TRecordset::AddNew() {
    CheckOpen();
    requireUpdatable();
    buffer_ = TRow(columns_.size());
    changed_ = QList<bool>(columns_.size(), false);
    // Default values of the fields, as the table defines them.
    for (int i = 0; i < columns_.size(); ++i) {
        const TColumn& c = columns_[i];
        if (c.WriteColumn.isEmpty() || c.Desc.DefaultValue.isEmpty())
            continue;
        context().Ignoring([&] {
            // Translated at the first row added: the columns never change. Evaluated for each
            // row, as a default such as Now() is.
            auto it = defaults_.constFind(i);
            if (it == defaults_.cend()) {
                const jetsql::Translation t = core_->TranslateExpression(c.Desc.DefaultValue, {});
                it = defaults_.insert(i, {"SELECT " + t.Sql, core_->Bind(t)});
            }
            const TStored value = core_->Db().Scalar(it->first, it->second);
            buffer_[i] = ToStored(context(), ToVariant(value, c.Desc.Type), c.Desc.Type, c.Desc.Size);
            changed_[i] = true;
        });
    }
    editMode_ = dbEditAdd;
}

void TRecordset::Edit() {
    CheckOpen();
    requireUpdatable();
    placeFound();
    // The edit starts from the row as it is now: another user may have saved it since it was read.
    if (windowStamp_ && !(*windowStamp_ == core_->OthersCommitStamp()))
        window_.clear();
    buffer_ = currentRow();
    read_ = buffer_;
    changed_ = QList<bool>(columns_.size(), false);
    editMode_ = dbEditInProgress;
}

void TRecordset::Update() {
    CheckOpen();
    if (editMode_ == dbEditNone)
        context().Raise(errUpdateWithoutEdit);
    // A row added with every field set binds the edit buffer as it stands.
    const bool whole = editMode_ == dbEditAdd && !changed_.contains(false);
    TRow values;
    if (!whole) {
        values.reserve(columns_.size() + 1);  // and the key of a changed row
        for (int i = 0; i < columns_.size(); ++i)
            if (changed_[i])
                values << buffer_[i];
    }
    // Rows written one after another with the same columns share their statement's text, rows
    // added and rows changed each their own (a batch that updates some rows and adds others).
    TWrite& write = writes_[editMode_ == dbEditAdd ? 1 : 0];
    if (write.Sql.isEmpty() || write.Columns != changed_) {
        QStringList columns;
        for (int i = 0; i < columns_.size(); ++i)
            if (changed_[i])
                columns << QuoteName(columns_[i].WriteColumn);
        if (editMode_ == dbEditAdd)
            write.Sql = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(select_.WriteTable)
                                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(select_.WriteTable, columns.join(", "), marks(columns.size()));
        else if (!columns.isEmpty())
            write.Sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                            .arg(select_.WriteTable, columns.join(" = ?, "), rowMatch(changed_));
        else
            write.Sql.clear();
        write.Columns = changed_;
    }
    const QString& writeSql = write.Sql;
    core_->BeforeWrite();
    if (!atServer_)
        core_->GuardKeys(select_.WriterTable);
    if (select_.Writer && select_.Writer->ReadsAtSource()) {
        updateAtSource();
    } else if (editMode_ == dbEditAdd) {
        int64_t key = 0;
        writeThrough([&] {
            core_->Db().Exec(writeSql, whole ? buffer_ : values);
            key = core_->Db().LastInsertRowid();
            if (!select_.Writer)
                return;
            // The source names the new row; the copy keeps it under that key.
            const int64_t sourceKey = select_.Writer->Append(storedRow(key));
            if (sourceKey != key)
                core_->Db().Exec(QStringLiteral("UPDATE %1 SET rowid = ? WHERE rowid = ?").arg(select_.WriteTable),
                                 {sourceKey, key});
            key = sourceKey;
        });
        lastModified_ = encode(key);
        // Added rows join the end of the recordset; an unfinished key list meets them later.
        if (keysComplete_)
            keys_.push_back(key);
    } else {
        const int64_t key = keys_[position_];
        if (!values.isEmpty())
            atSource([&] {
                writeThrough([&] {
                    core_->Db().Exec(writeSql, values << key << matchValues(changed_, read_));
                    // An outside file's writer judges its own rows (a copy read again refuses).
                    if (core_->Db().Changes() == 0 && !select_.Writer)
                        refuseLostRow(key, read_);
                    if (select_.Writer)
                        select_.Writer->Update(key, storedRow(key));
                });
            });
        lastModified_ = encode(key);
    }
    editMode_ = dbEditNone;
}

QList<int> TRecordset::keyColumns() const {
    if (!keyColumns_) {
        keyColumns_.emplace();
        const std::optional<TTableDesc> table = core_->Table(select_.WriterTable);
        if (const TIndexDesc* pk = table ? table->PrimaryKey() : nullptr)
            for (const TIndexField& f : pk->Fields)
                for (int i = 0; i < columns_.size(); ++i)
                    if (columns_[i].ReadColumn.compare(f.Name, Qt::CaseInsensitive) == 0)
                        *keyColumns_ << i;
    }
    return *keyColumns_;
}

QString TRecordset::rowMatch(const QList<bool>& columns) const {
    // Byte for byte: a text another user changed only in case is a change too.
    QStringList terms{QStringLiteral("rowid = ?")};
    const QList<int> keys = keyColumns();
    for (int i = 0; i < columns_.size(); ++i)
        if ((i < columns.size() && columns[i]) || keys.contains(i))
            terms << QStringLiteral("%1 IS ? COLLATE BINARY").arg(QuoteName(columns_[i].ReadColumn));
    return terms.join(QStringLiteral(" AND "));
}

TRow TRecordset::matchValues(const QList<bool>& columns, const TRow& read) const {
    TRow values;
    const QList<int> keys = keyColumns();
    for (int i = 0; i < columns_.size(); ++i)
        if ((i < columns.size() && columns[i]) || keys.contains(i))
            values << read[i];
    return values;
}

void TRecordset::refuseLostRow(int64_t key, const TRow& read) const {
    // The row of the key is gone, or holds another row's key (the number was given to a row
    // added since): the row read was deleted. Otherwise another user saved it in between.
    TRow binds{key};
    binds += matchValues({}, read);
    const TStored same = core_->Db().Scalar(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(select_.WriteTable, rowMatch({})), binds);
    context().Raise(IsNull(same) ? errRecordDeleted : errWriteConflict);
}

void TRecordset::CancelUpdate() {
    CheckOpen();
    if (editMode_ == dbEditNone)
        context().Raise(errUpdateWithoutEdit);
    editMode_ = dbEditNone;
}

void TRecordset::Delete() {
    CheckOpen();
    requireUpdatable();
    placeFound();
    // The row as read, before the write makes the rows be read again.
    const TRow row = currentRow();
    core_->BeforeWrite();
    const int64_t key = keys_[position_];
    if (select_.Writer && select_.Writer->ReadsAtSource()) {
        QList<TCellChange> read;
        for (int i = 0; i < columns_.size(); ++i)
            if (!columns_[i].WriteColumn.isEmpty())
                read << TCellChange{columns_[i].WriteColumn, row[i], {}};
        atSource([&] { select_.Writer->Remove(key, read); });
    } else {
        // Matched as an update is: by its number and its key, so that a row another user
        // deleted (or one added since under its number) is never deleted in its place.
        writeThrough([&] {
            core_->Db().Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(select_.WriteTable, rowMatch({})),
                             TRow{key} + matchValues({}, row));
            if (core_->Db().Changes() == 0 && !select_.Writer)
                context().Raise(errRecordDeleted);
            if (select_.Writer)
                select_.Writer->Delete(key);
        });
    }
    keys_.erase(position_);
    currentDeleted_ = true;
    editMode_ = dbEditNone;
}

void TRecordset::updateAtSource() {
    QList<TCellChange> cells;
    for (int i = 0; i < columns_.size(); ++i)
        if (changed_[i])
            cells << TCellChange{columns_[i].WriteColumn, editMode_ == dbEditAdd ? TStored() : read_[i], buffer_[i]};
    if (editMode_ == dbEditAdd) {
        const int64_t key = select_.Writer->Insert(cells);
        lastModified_ = encode(key);
        // Added rows join the end of the recordset; an unfinished key list meets them later.
        if (keysComplete_)
            keys_.push_back(key);
        return;
    }
    atSource([&] {
        // A changed key names the row anew.
        keys_.set(position_, select_.Writer->Change(keys_[position_], cells));
        lastModified_ = encode(keys_[position_]);
    });
}

void TRecordset::atSource(const std::function<void()>& change) {
    try {
        change();
    } catch (const EDaoError& failure) {
        if (failure.Number() != errWriteConflict)
            throw;
        // The row is read again: the fields show the other user's values, and the edit's own
        // changes where the user made some, to save again or cancel.
        window_.clear();
        context().Ignoring([&] {
            const std::optional<TRow>* row = rowAt(position_);
            if (!row || !*row)
                return;
            read_ = **row;
            if (editMode_ == dbEditInProgress)
                for (int i = 0; i < columns_.size(); ++i)
                    if (!changed_[i])
                        buffer_[i] = read_[i];
        });
        throw;
    }
}

TRow TRecordset::storedRow(int64_t key) const {
    TQuery query(core_->Db(), QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(select_.WriteTable), {key});
    query.Next();
    return query.Row();
}

void TRecordset::writeThrough(const std::function<void()>& change) {
    if (select_.Writer)
        core_->Transact(change);
    else
        change();
}

// ---- finding ------------------------------------------------------------------------------------

std::optional<TRow> TRecordset::orderValues(int64_t key) const {
    QStringList expressions;
    for (const QString& term : select_.Order)
        expressions << expressionOf(term);
    TQuery query(core_->Db(),
                 QStringLiteral("SELECT %1 FROM (%2) WHERE %3 = ?").arg(expressions.join(", "), select_.Sql, Key),
                 TRow(select_.Binds) << key);
    if (!query.Next())
        return std::nullopt;
    ++rowsRead_;
    return query.Row();
}

QString TRecordset::orderCondition(const TRow& values, bool before, TRow& binds) const {
    // Nulls come first in an ascending order and last in a descending one, as SQLite orders them.
    QStringList alternatives, equal;
    TRow equalBinds;
    for (int i = 0; i < select_.Order.size(); ++i) {
        const QString e = expressionOf(select_.Order[i]);
        const bool lower = before != descending(select_.Order[i]);
        // The key is never Null: compared plainly, it is a range SQLite seeks.
        const bool key = e == Key;
        alternatives << (equal.isEmpty() ? QString() : equal.join(" AND ") + " AND ") +
                            (key     ? QStringLiteral("%1 %2 ?").arg(e, lower ? "<" : ">")
                             : lower ? QStringLiteral("(? IS NOT NULL AND (%1 IS NULL OR %1 < ?))").arg(e)
                                     : QStringLiteral("(%1 IS NOT NULL AND (? IS NULL OR %1 > ?))").arg(e));
        binds += equalBinds;
        binds << values[i];
        if (!key)
            binds << values[i];
        equal << e + " IS ?";
        equalBinds << values[i];
    }
    return "(" + alternatives.join(" OR ") + ")";
}

QString TRecordset::orderBy(bool forward) const {
    QStringList order;
    for (const QString& term : select_.Order)
        order << (forward ? term : descending(term) ? expressionOf(term) : term + " DESC");
    return order.join(", ");
}

int64_t TRecordset::placeKey(int64_t key) const {
    const std::optional<TRow> values = orderValues(key);
    if (!values)
        return -1;
    TRow binds = select_.Binds;
    const QString before = orderCondition(*values, true, binds);
    // Counted through a LIMIT, so that SQLite reads the keys alone (an index's order reads its
    // index) rather than every row of the statement.
    const int64_t position = std::get<int64_t>(core_->Db().Scalar(
        QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM (%2) WHERE %3 LIMIT -1)").arg(Key, select_.Sql, before),
        binds));
    const int64_t start = position - position % Window;
    if (position >= static_cast<int64_t>(keys_.size())) {
        // A far row: its window and the next key are read, the places before it stay gaps.
        const int64_t end = start + Window + 1;
        if (!keysComplete_ && end > static_cast<int64_t>(keys_.size())) {
            keys_.resize(end);
            // Read from the row itself, before and after it in the order, so that SQLite seeks
            // them rather than stepping over every row before.
            const auto keysBeside = [&](bool preceding, int64_t count) {
                TRow sideBinds = select_.Binds;
                const QString condition = orderCondition(*values, true, sideBinds);
                TQuery query(core_->Db(),
                             QStringLiteral("SELECT %1 FROM (%2) WHERE %3%4 ORDER BY %5 LIMIT ?")
                                 .arg(Key, select_.Sql, preceding ? "" : "NOT ", condition, orderBy(!preceding)),
                             sideBinds << count);
                std::vector<int64_t> keys;
                while (query.Next())
                    keys.push_back(std::get<int64_t>(query.Value(0)));
                rowsRead_ += static_cast<int64_t>(keys.size());
                return keys;
            };
            int64_t low = position;
            while (low > start && keys_[low - 1] == Unread)
                --low;
            const std::vector<int64_t> preceding = keysBeside(true, position - low);
            for (size_t i = 0; i < preceding.size(); ++i)
                keys_.set(position - 1 - static_cast<int64_t>(i), preceding[i]);
            const std::vector<int64_t> from = keysBeside(false, end - position);
            for (size_t i = 0; i < from.size(); ++i)
                keys_.set(position + static_cast<int64_t>(i), from[i]);
            if (static_cast<int64_t>(from.size()) < end - position) {
                keys_.resize(position + static_cast<int64_t>(from.size()));
                keysComplete_ = true;
            }
            if (!keysComplete_) {
                keysFromQuery_ = static_cast<int64_t>(keys_.size());
                lastQueryKey_ = keys_.back();
                runStart_ = start;
            }
        }
    } else {
        fillKeys(start, start + Window);
    }
    return position < static_cast<int64_t>(keys_.size()) && keys_[position] == key ? position : -1;
}

bool TRecordset::seekFind(const QString& condition, const TRow& conditionBinds, std::optional<int64_t> anchor,
                          bool forward) {
    if (!ordered())
        return false;
    TRow binds = select_.Binds;
    QString where = "(" + condition + ")";
    if (anchor) {
        fillKeys(*anchor, *anchor + 1);
        const std::optional<TRow> values = orderValues(keys_[*anchor]);
        if (!values)
            return false;
        where = orderCondition(*values, !forward, binds) + " AND " + where;
    }
    binds += conditionBinds;
    const TStored key =
        core_->Db().Scalar(QStringLiteral("SELECT %1 FROM (%2) WHERE %3 ORDER BY %4 LIMIT 1")
                               .arg(Key, select_.Sql, where, orderBy(forward)),
                           binds);
    if (IsNull(key)) {
        noMatch_ = true;
        return true;
    }
    ++rowsRead_;
    const int64_t position = placeKey(std::get<int64_t>(key));
    if (position < 0)
        return false;
    moveTo(position);
    noMatch_ = false;
    return true;
}

bool TRecordset::matchFind(const QString& condition, const TRow& conditionBinds, int64_t start, bool forward) {
    // Written rows stand where they were written, not where the order puts them, so the order
    // cannot place a match (seekFind); its key can, once every key is read. Rows that a server
    // keeps are left to the walk by positions.
    if (!select_.Keyed || atServer_ || !writtenSinceRead_)
        return false;
    constexpr int Few = 16;
    // The next find of the same criteria, with nothing written between (here or by another
    // connection), takes the same rows.
    TMatches& last = lastMatches_;
    const TDatabaseCore::TCommitStamp others = core_->OthersCommitStamp();
    if (!last.Valid || last.Generation != core_->Generation() || last.Others != others ||
        last.Condition != condition || last.Binds != conditionBinds) {
        // The rows come with their keys: the one found is visited next (a batch that finds and
        // edits row after row), and would be read again by itself.
        if (last.Condition != condition) {
            last.Condition = condition;
            last.Sql = QStringLiteral("SELECT * FROM (%1) WHERE (%2) LIMIT %3").arg(select_.Sql, condition).arg(Few + 1);
        }
        last.Valid = false;
        last.Keys.clear();
        last.Rows.clear();
        TQuery query(core_->Db(), last.Sql, TRow(select_.Binds) + conditionBinds);
        while (query.Next()) {
            last.Keys << std::get<int64_t>(query.Value(0));
            last.Rows << rowOf(query);
        }
        rowsRead_ += last.Keys.size();
        last.Binds = conditionBinds;
        last.Generation = core_->Generation();
        last.Others = others;
        last.Valid = true;
    }
    const QList<int64_t>& matches = last.Keys;
    if (matches.size() > Few)
        return false;
    if (matches.isEmpty())
        return true;  // noMatch_ stands
    // The walk would read every key before the match as well.
    fillKeys(0, completeCount());
    std::optional<int64_t> best;
    qsizetype bestMatch = 0;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const int64_t p = keys_.lastIndexOf(matches[i], 0);
        if (p < 0)
            continue;  // a row another recordset added: not one of these positions
        if ((forward ? p >= start : p <= start) && (!best || (forward ? p < *best : p > *best))) {
            best = p;
            bestMatch = i;
        }
    }
    if (best) {
        moveTo(*best);
        keepWindow(*best, {last.Rows[bestMatch]}, true);
        noMatch_ = false;
    }
    return true;
}

void TRecordset::find(const QString& criteria, int64_t start, bool forward) {
    CheckOpen();
    // The fields never change, so criteria of the last find's shape keep its translation with
    // their own texts bound: a batch that finds row after row by key translates once.
    QString shape;
    QStringList texts;
    if (lastCriteria_ && lastCriteria_->Criteria == criteria) {
        // the same criteria again (a FindNext)
    } else if (const bool shaped = criteriaShape(criteria, shape, texts);
               lastCriteria_ && shaped && !lastCriteria_->Shape.isNull() && lastCriteria_->Shape == shape) {
        lastCriteria_->Criteria = criteria;
        for (qsizetype i = 0; i < texts.size(); ++i)
            lastCriteria_->Binds[lastCriteria_->TextBinds[i]] = texts[i];
    } else {
        lastCriteria_.reset();
        const jetsql::Translation t = core_->TranslateExpression(criteria, fieldNames());
        if (!t.ParameterNames.isEmpty())
            context().Raise(errUnknownName,
                            QStringLiteral("The database engine does not recognize '%1' as a valid field name or "
                                           "expression.")
                                .arg(t.ParameterNames.first()));
        TCriteria translated{criteria, QString(), t.Sql, core_->Bind(t), {}};
        // The shape serves when each text literal became one value bound as it stands, in order.
        for (qsizetype i = 0; i < translated.Binds.size(); ++i)
            if (std::holds_alternative<QString>(translated.Binds[i]))
                translated.TextBinds << static_cast<int>(i);
        bool asWritten = shaped && translated.TextBinds.size() == texts.size();
        for (qsizetype i = 0; asWritten && i < texts.size(); ++i)
            asWritten = std::get<QString>(translated.Binds[translated.TextBinds[i]]) == texts[i];
        if (asWritten)
            translated.Shape = shape;
        lastCriteria_ = std::move(translated);
    }
    const QString& condition = lastCriteria_->Sql;
    const TRow& criteriaBinds = lastCriteria_->Binds;
    noMatch_ = true;
    // A row next to the start is where the order takes up the search; none: from an end.
    std::optional<int64_t> anchor;
    if (forward ? start > 0 : start != std::numeric_limits<int64_t>::max() && exists(start + 1))
        anchor = forward ? start - 1 : start + 1;
    if (seekFind(condition, criteriaBinds, anchor, forward))
        return;
    if (start == std::numeric_limits<int64_t>::max())
        start = completeCount() - 1;
    if (matchFind(condition, criteriaBinds, start, forward))
        return;
    // A server's rows that match are few, as a rule: the server names them at once, and the
    // walk's keys place them, where testing the positions would ask the server a window at a time.
    if (select_.Keyed && atServer_) {
        constexpr int64_t Many = 4096;
        QSet<int64_t> matching;
        TQuery query(core_->Db(), QStringLiteral("SELECT %1 FROM (%2) WHERE (%3) LIMIT %4").arg(Key, select_.Sql, condition).arg(Many + 1),
                     TRow(select_.Binds) + criteriaBinds);
        while (query.Next())
            matching.insert(std::get<int64_t>(query.Value(0)));
        rowsRead_ += matching.size();
        if (matching.size() <= Many && forward && start == 0 && findUnplaced(matching))
            return;
        if (matching.size() <= Many) {
            for (int64_t from = start; !matching.isEmpty() && from >= 0 && exists(from);
                 from += forward ? Many : -Many) {
                const int64_t low = forward ? from : std::max<int64_t>(0, from - Many + 1);
                const int64_t wanted = forward ? from + Many - 1 : from;
                exists(wanted);
                const int64_t high = std::min<int64_t>(wanted, static_cast<int64_t>(keys_.size()) - 1);
                fillKeys(low, high + 1);
                for (int64_t i = 0; i <= high - low; ++i) {
                    const int64_t p = forward ? low + i : high - i;
                    if (p < static_cast<int64_t>(keys_.size()) && matching.contains(keys_[p])) {
                        moveTo(p);
                        noMatch_ = false;
                        return;
                    }
                }
                if (!forward && low == 0)
                    break;
            }
            return;
        }
    }
    // Positions are tested a chunk at a time, inside SQLite.
    for (int64_t from = start; from >= 0 && exists(from); from += forward ? Window : -Window) {
        const int64_t low = forward ? from : std::max<int64_t>(0, from - Window + 1);
        int64_t high = forward ? from + Window - 1 : from;
        exists(high);
        QList<bool> matches;
        if (select_.Keyed) {
            high = std::min<int64_t>(high, static_cast<int64_t>(keys_.size()) - 1);
            fillKeys(low, high + 1);
            high = std::min<int64_t>(high, static_cast<int64_t>(keys_.size()) - 1);
            TRow binds = select_.Binds;
            for (int64_t p = low; p <= high; ++p)
                binds << keys_[p];
            binds += criteriaBinds;
            QSet<int64_t> found;
            TQuery query(core_->Db(),
                         QStringLiteral("SELECT %1 FROM (%2) WHERE %1 IN (%3) AND (%4)")
                             .arg(Key, select_.Sql, marks(high - low + 1), condition),
                         binds);
            while (query.Next())
                found.insert(std::get<int64_t>(query.Value(0)));
            for (int64_t p = low; p <= high; ++p)
                matches << found.contains(keys_[p]);
        } else {
            TQuery query(core_->Db(),
                         QStringLiteral("SELECT CASE WHEN (%1) THEN 1 ELSE 0 END FROM (%2) LIMIT ? OFFSET ?")
                             .arg(condition, select_.Sql),
                         TRow(criteriaBinds) + select_.Binds + TRow{high - low + 1, low});
            while (query.Next())
                matches << (std::get<int64_t>(query.Value(0)) != 0);
        }
        for (int64_t i = 0; i <= high - low; ++i) {
            const int64_t p = forward ? low + i : high - i;
            if (p - low >= matches.size() || !matches[p - low])
                continue;
            moveTo(p);
            noMatch_ = false;
            return;
        }
        if (!forward && low == 0)
            break;
    }
}

bool TRecordset::findUnplaced(const QSet<int64_t>& matching) {
    // Rows ordered by their key come in the walk as their keys grow: the first match is the
    // least key the walk has or will read. A key the walk passed without reading is a row added
    // since, which this recordset does not have; rows it wrote itself stand where written.
    if (!select_.NaturalOrder || writtenSinceRead_ || keys_.unread() != 0)
        return false;
    QList<int64_t> keys(matching.cbegin(), matching.cend());
    std::sort(keys.begin(), keys.end());
    for (const int64_t key : keys) {
        if (keysFromQuery_ > 0 && (keysComplete_ || key <= lastQueryKey_)) {
            if (const int64_t p = keys_.lastIndexOf(key, 0); p >= 0) {
                moveTo(p);
                noMatch_ = false;
                return true;
            }
            continue;
        }
        TQuery query(core_->Db(), QStringLiteral("SELECT * FROM (%1) WHERE %2 = ?").arg(select_.Sql, Key),
                     TRow(select_.Binds) << key);
        if (!query.Next())
            continue;  // deleted since the server named it
        ++rowsRead_;
        foundRow_ = rowOf(query);
        moveTo(-1);
        foundKey_ = key;
        foundGeneration_ = core_->Generation();
        bof_ = eof_ = false;
        noMatch_ = false;
        return true;
    }
    // No match the walk will read.
    return true;
}

void TRecordset::FindFirst(const QString& criteria) { find(criteria, 0, true); }

// From the end: the last position, counted only when the order cannot find the row itself.
void TRecordset::FindLast(const QString& criteria) { find(criteria, std::numeric_limits<int64_t>::max(), false); }

void TRecordset::FindNext(const QString& criteria) {
    CheckOpen();
    if (eof_) {
        noMatch_ = true;
        return;
    }
    placeFound();
    find(criteria, bof_ ? 0 : currentDeleted_ ? position_ : position_ + 1, true);
}

void TRecordset::FindPrevious(const QString& criteria) {
    CheckOpen();
    if (bof_) {
        noMatch_ = true;
        return;
    }
    placeFound();
    find(criteria, eof_ ? std::numeric_limits<int64_t>::max() : position_ - 1, false);
}

// ---- indexes ------------------------------------------------------------------------------------

void TRecordset::SetIndexName(const QString& index) {
    CheckOpen();
    if (type_ != dbOpenTable)
        context().Raise(errNotSupported);
    const TTableSource source = core_->Source(select_.TableName);
    QString order = QStringLiteral("rowid");
    QStringList terms;
    QString name;
    if (!index.isEmpty()) {
        const auto it = std::find_if(source.Desc.Indexes.begin(), source.Desc.Indexes.end(), [&](const TIndexDesc& i) {
            return i.Name.compare(index, Qt::CaseInsensitive) == 0;
        });
        if (it == source.Desc.Indexes.end())
            context().Raise(errNotAnIndex, QStringLiteral("'%1' is not an index in this table.").arg(index));
        QStringList fields;
        for (const TIndexField& f : it->Fields)
            fields << QuoteName(f.Name) + (f.Descending ? " DESC" : "");
        terms = fields;
        order = fields.join(", ") + ", rowid";
        name = it->Name;
    }
    select_.Sql = QStringLiteral("SELECT rowid AS %1, * FROM %2 ORDER BY %3").arg(Key, source.Qualified(), order);
    select_.CountSql = QStringLiteral("SELECT rowid AS %1, * FROM %2").arg(Key, source.Qualified());
    select_.NaturalOrder = name.isEmpty();
    select_.Order = terms << Key;
    index_ = name;
    reset();
    moveTo(0);
}

void TRecordset::Seek(const QString& comparison, const QList<Variant>& keys) {
    CheckOpen();
    if (type_ != dbOpenTable)
        context().Raise(errNotSupported);
    if (index_.isEmpty())
        context().Raise(errNoCurrentIndex);
    const QString op = comparison.trimmed();
    if (!QStringList{"=", ">=", ">", "<=", "<"}.contains(op))
        context().Raise(errInvalidArgument);
    const TTableSource source = core_->Source(select_.TableName);
    const TIndexDesc* index = nullptr;
    for (const TIndexDesc& i : source.Desc.Indexes)
        if (i.Name.compare(index_, Qt::CaseInsensitive) == 0)
            index = &i;
    if (!index || keys.isEmpty() || keys.size() > index->Fields.size())
        context().Raise(errInvalidArgument);
    QStringList columns, order;
    TRow binds = select_.Binds;
    // "<" and "<=" find the last row before the keys, the others the first from them.
    const bool last = op.startsWith('<');
    for (int i = 0; i < index->Fields.size(); ++i) {
        const TFieldDesc* field = source.Desc.Field(index->Fields[i].Name);
        order << QuoteName(field->Name) + (index->Fields[i].Descending != last ? " DESC" : "");
        if (i < keys.size()) {
            columns << QuoteName(field->Name);
            binds << ToStored(context(), keys[i], field->Type, std::numeric_limits<int32_t>::max());
        }
    }
    const QString condition = op == "="
                                  ? columns.join(" = ? AND ") + " = ?"
                                  : QStringLiteral("(%1) %2 (%3)").arg(columns.join(", "), op, marks(columns.size()));
    const TStored key = core_->Db().Scalar(QStringLiteral("SELECT %1 FROM (%2) WHERE %3 ORDER BY %4, %1%5 LIMIT 1")
                                               .arg(Key, select_.Sql, condition, order.join(", "), last ? " DESC" : ""),
                                           binds);
    noMatch_ = IsNull(key);
    if (!noMatch_) {
        const int64_t position = ordered() ? placeKey(std::get<int64_t>(key)) : -1;
        moveTo(position >= 0 ? position : positionOfKey(std::get<int64_t>(key)));
    }
}

// ---- recordsets from this one -------------------------------------------------------------------

RecordsetPtr TRecordset::OpenRecordset(int16_t type, int32_t options) {
    CheckOpen();
    TSelect child = select_;
    child.TableName.clear();
    QString where, order;
    bool orderBound = false;  // the order has values of its own among the binds
    if (!filter_.isEmpty()) {
        const jetsql::Translation t = core_->TranslateExpression(filter_, fieldNames());
        where = " WHERE (" + t.Sql + ")";
        child.Binds += core_->Bind(t);
    }
    if (!sort_.isEmpty()) {
        const jetsql::Translation t = core_->TranslateOrderBy(sort_, fieldNames());
        order = " ORDER BY " + t.Sql + (select_.Keyed ? ", " + Key : QString());
        child.Binds += core_->Bind(t);
        orderBound = !t.Bindings.isEmpty();
        // The row key breaks ties, so that every row has one place in the order.
        child.Order.clear();
        if (select_.Keyed && t.Bindings.isEmpty())
            child.Order = orderTerms(t.Sql) << Key;
    } else if (select_.NaturalOrder) {
        order = " ORDER BY " + Key;
    }
    child.Sql = QStringLiteral("SELECT * FROM (%1)%2%3").arg(select_.Sql, where, order);
    child.CountSql = orderBound ? QString()
                                : QStringLiteral("SELECT * FROM (%1)%2")
                                      .arg(select_.CountSql.isEmpty() ? select_.Sql : select_.CountSql, where);
    child.NaturalOrder = select_.NaturalOrder && sort_.isEmpty();
    // The rows have this recordset's columns while the structure is as it was described.
    const bool described = core_->StructureVersion() == structureVersion_;
    const std::shared_ptr<TRecordset> recordset =
        create(core_, child, type == dbOpenTable ? int16_t(dbOpenDynaset) : type, options, described ? this : nullptr);
    recordset->orderRowsWithoutKey();
    recordset->moveTo(0);
    return recordset;
}

RecordsetPtr TRecordset::Clone() {
    CheckOpen();
    const std::shared_ptr<TRecordset> clone = create(core_, select_, type_, options_, this);
    clone->keys_ = keys_;
    clone->runStart_ = runStart_;
    clone->writtenSinceRead_ = writtenSinceRead_;
    clone->keysComplete_ = keysComplete_;
    clone->keysFromQuery_ = keysFromQuery_;
    clone->lastQueryKey_ = lastQueryKey_;
    clone->keysStamp_ = keysStamp_;
    clone->knownCount_ = knownCount_;
    clone->windowStart_ = windowStart_;
    clone->window_ = window_;
    clone->windowGeneration_ = windowGeneration_;
    clone->windowAlone_ = windowAlone_;
    clone->windowStamp_ = windowStamp_;
    clone->count_ = count_;
    clone->countGeneration_ = countGeneration_;
    clone->moveTo(-1);
    return clone;
}

void TRecordset::Requery() {
    CheckOpen();
    // Outside files changed on disk are read again, and changes go through the new copy's writer.
    core_->ReadChangedTables(select_.Sql);
    if (select_.Writer)
        if (std::shared_ptr<TExternalWriter> writer = core_->Source(select_.WriterTable).Writer)
            select_.Writer = std::move(writer);
    reset();
    moveTo(0);
}

void TRecordset::Close() {
    if (closed_)
        return;
    closed_ = true;
    core_->Unregister(this);
    reset();
}

}  // namespace plat::jet

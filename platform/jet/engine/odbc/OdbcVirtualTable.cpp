#include "platform/jet/engine/odbc/OdbcVirtualTable.h"

#include "platform/jet/engine/Values.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <sqlite3.h>

namespace plat::jet {

int64_t TOdbcTableShape::RowidOf(const TRow& key) {
    QByteArray text;
    QDataStream out(&text, QIODevice::WriteOnly);
    for (const TStored& value : key) {
        out << qint8(value.index());
        if (const auto* i = std::get_if<int64_t>(&value))
            out << qint64(*i);
        else if (const auto* d = std::get_if<double>(&value))
            out << *d;
        else if (const auto* s = std::get_if<QString>(&value))
            out << *s;
        else if (const auto* b = std::get_if<QByteArray>(&value))
            out << *b;
    }
    if (const auto it = rowids_.constFind(text); it != rowids_.cend())
        return *it;
    keys_.push_back(key);
    rowids_.insert(text, int64_t(keys_.size()));
    return int64_t(keys_.size());
}

std::optional<TRow> TOdbcTableShape::KeyOf(int64_t rowid) const {
    if (IntegerKey())
        return TRow{rowid};
    if (rowid < 1 || rowid > int64_t(keys_.size()))
        return std::nullopt;
    return keys_[rowid - 1];
}

namespace {

using ConnectionPtr = std::shared_ptr<const TOdbcConnection>;
using ShapePtr = std::shared_ptr<TOdbcTableShape>;

// What a table's module serves.
struct TServed {
    ConnectionPtr Connection;
    ShapePtr Shape;
};

struct TTable : sqlite3_vtab {
    TServed Served;
};

struct TCursor : sqlite3_vtab_cursor {
    std::unique_ptr<TOdbcRows> Rows;
    QList<int> Places;  // each column's place in the rows read; -1 for one not read
    TRow Row;
    bool Eof = true;
    int64_t Rowid = 0;
};

TTable& tableOf(sqlite3_vtab* table) { return *static_cast<TTable*>(table); }
TCursor& cursorOf(sqlite3_vtab_cursor* cursor) { return *static_cast<TCursor*>(cursor); }

// Runs a call of SQLite's; a failure becomes the table's error message, kept to be raised again.
template <typename F>
int guarded(sqlite3_vtab* table, F&& work) {
    try {
        work();
        return SQLITE_OK;
    } catch (const plat::Exception& failure) {
        sqlite3_free(table->zErrMsg);
        table->zErrMsg = sqlite3_mprintf("%s", KeepCallbackFailure(std::current_exception(), failure.Message()).constData());
        return SQLITE_ERROR;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

int connect(sqlite3* db, void* served, int, const char* const*, sqlite3_vtab** result, char** error) {
    const TServed& from = *static_cast<TServed*>(served);
    QStringList columns;
    for (qsizetype i = 0; i < from.Shape->Fields.size(); ++i) {
        const TFieldDesc& field = from.Shape->Fields[i];
        const QString collation = IsTextType(field.Type)                                    ? QStringLiteral(" COLLATE NOCASE")
                                  : from.Shape->Columns[i].Cell == TOdbcCell::Decimal ? QStringLiteral(" COLLATE DECIMAL")
                                                                                        : QString();
        columns << QuoteName(field.Name) + ' ' + DeclaredTypeOf(field.Type, field.Size, false) + collation;
    }
    const QByteArray declared = QStringLiteral("CREATE TABLE x (%1)").arg(columns.join(", ")).toUtf8();
    if (const int rc = sqlite3_declare_vtab(db, declared.constData()); rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* table = new TTable{};
    table->Served = from;
    *result = table;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* table) {
    delete &tableOf(table);
    return SQLITE_OK;
}

// How the server may take a condition on a column, by the column's kind: only where it tells
// the same rows as SQLite over the values the engine reads.
enum TTaking { takeNull = 1, takeEqual = 2, takeRange = 4, takeLike = 8 };

int takingOf(const TOdbcTableShape& shape, int column) {
    // The rows of a table without a key are numbered by their place in the whole table: every
    // statement reads all of it, in the server's order.
    if (shape.KeyColumns.isEmpty())
        return 0;
    if (column < 0)
        return shape.IntegerKey() ? takeNull | takeEqual | takeRange : takeEqual;
    const TOdbcColumn& c = shape.Columns[column];
    switch (c.Cell) {
        case TOdbcCell::Integer:
            return takeNull | takeEqual | takeRange;
        case TOdbcCell::Real:
            // A single-precision value read as a double is not the value the server compares.
            return c.SqlType == SQL_REAL ? takeNull : takeNull | takeEqual | takeRange;
        case TOdbcCell::Decimal:
            return takeNull | takeEqual | takeRange;
        case TOdbcCell::Text:
            // Texts are equal or alike as the server compares them, as the engine compares the
            // texts of every server table; their order is the server's collation's, though, and
            // is left to SQLite.
            return takeNull | takeEqual | takeLike;
        case TOdbcCell::Date:
            // Times and timestamps are compared as the engine reads them, to the second.
            return takeNull | takeEqual | takeRange;
        default:
            return takeNull;
    }
}

int takingOfOperator(unsigned char op) {
    switch (op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
        case SQLITE_INDEX_CONSTRAINT_IS:
            return takeEqual;
        case SQLITE_INDEX_CONSTRAINT_GT:
        case SQLITE_INDEX_CONSTRAINT_GE:
        case SQLITE_INDEX_CONSTRAINT_LT:
        case SQLITE_INDEX_CONSTRAINT_LE:
            return takeRange;
        case SQLITE_INDEX_CONSTRAINT_ISNULL:
        case SQLITE_INDEX_CONSTRAINT_ISNOTNULL:
            return takeNull;
        case SQLITE_INDEX_CONSTRAINT_LIKE:
            return takeLike;
        default:
            return 0;
    }
}

// Whether the server sorts a column as SQLite does: integers without Nulls (whose place differs).
// The rows of a table without a key come in the order of their places, their rowids.
bool sortsAlike(const TOdbcTableShape& shape, int column, bool descending) {
    if (shape.KeyColumns.isEmpty())
        return column < 0 && !descending;
    if (column < 0)
        return shape.IntegerKey();
    return shape.Columns[column].Cell == TOdbcCell::Integer && !shape.Nullable[column];
}

// The plan handed from bestIndex to filter, as text: "column operator in-list" for each
// condition taken (in the order of filter's values), then "|" and "column descending" for each
// term of the order, then "|" and the columns used.

int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    const TOdbcTableShape& shape = *tableOf(vtab).Served.Shape;
    QStringList conditions;
    double rows = 1e6;
    bool unique = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        const int column = constraint.iColumn;
        const int taking = takingOfOperator(constraint.op);
        if (!constraint.usable || taking == 0 || !(takingOf(shape, column) & taking))
            continue;
        // An IN list comes whole, to go to the server as one.
        const bool in = constraint.op == SQLITE_INDEX_CONSTRAINT_EQ && sqlite3_vtab_in(info, i, -1);
        if (in)
            sqlite3_vtab_in(info, i, 1);
        info->aConstraintUsage[i].argvIndex = int(conditions.size()) + 1;
        conditions << QStringLiteral("%1 %2 %3").arg(column).arg(int(constraint.op)).arg(in ? 1 : 0);
        // A guess for SQLite's choice of plans (the server makes its own).
        const bool key = column < 0 || (shape.KeyColumns.size() == 1 && shape.KeyColumns[0] == column);
        if (taking == takeEqual && key) {
            rows = std::min(rows, in ? 10.0 : 1.0);
            unique = unique || !in;
        } else if (taking == takeEqual || taking == takeLike) {
            rows = std::min(rows, 100.0);
        } else {
            rows = std::min(rows, 1e5);
        }
    }
    QStringList order;
    bool sorted = info->nOrderBy > 0;
    for (int i = 0; i < info->nOrderBy && sorted; ++i) {
        const int column = info->aOrderBy[i].iColumn;
        sorted = sortsAlike(shape, column, info->aOrderBy[i].desc);
        // A table without a key gives its rows in their order as they are.
        if (column >= 0 || !shape.KeyColumns.isEmpty())
            order << QStringLiteral("%1 %2").arg(column).arg(info->aOrderBy[i].desc ? 1 : 0);
    }
    if (!sorted)
        order.clear();
    info->orderByConsumed = sorted;
    const QByteArray plan = (conditions.join(';') + '|' + order.join(';') + '|' +
                             QString::number(quint64(info->colUsed)))
                                .toUtf8();
    info->idxStr = sqlite3_mprintf("%s", plan.constData());
    info->needToFreeIdxStr = 1;
    info->estimatedRows = sqlite3_int64(rows);
    info->estimatedCost = rows * 10 + 1000;
    if (unique)
        info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    return SQLITE_OK;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** result) {
    *result = new TCursor{};
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cursor) {
    delete &cursorOf(cursor);
    return SQLITE_OK;
}

TStored storedOf(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return int64_t(sqlite3_value_int64(value));
        case SQLITE_FLOAT:
            return sqlite3_value_double(value);
        case SQLITE_TEXT:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                     sqlite3_value_bytes(value));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
        default:
            return {};
    }
}

// The server's conditions of a filter, with their values; Nothing when no row can match.
struct TServerQuery {
    QStringList Conditions;
    QList<TOdbcValue> Values;
    bool Nothing = false;
};

// The values of an IN list taken all at once, or the one value.
QList<TStored> valuesOf(sqlite3_value* value, bool in) {
    QList<TStored> values;
    if (!in) {
        values << storedOf(value);
        return values;
    }
    sqlite3_value* item = nullptr;
    for (int rc = sqlite3_vtab_in_first(value, &item); rc == SQLITE_OK && item; rc = sqlite3_vtab_in_next(value, &item))
        values << storedOf(item);
    return values;
}

// Conditions on the rowid of a table whose key the engine numbers: the keys of the rowids given
// out, each as the key columns' values.
void addRowidCondition(const TOdbcTableShape& shape, const QList<TStored>& rowids, TServerQuery& query) {
    QStringList alternatives;
    QList<TOdbcValue> values;
    for (const TStored& rowid : rowids) {
        const auto* number = std::get_if<int64_t>(&rowid);
        const std::optional<TRow> key = number ? shape.KeyOf(*number) : std::nullopt;
        if (!key)
            continue;
        QStringList parts;
        for (qsizetype i = 0; i < shape.KeyColumns.size(); ++i) {
            const int column = shape.KeyColumns[i];
            parts << shape.Names[column] + QStringLiteral(" = ?");
            values << TOdbcValue{key->at(i), shape.Columns[column]};
        }
        alternatives << '(' + parts.join(QStringLiteral(" AND ")) + ')';
    }
    if (alternatives.isEmpty()) {
        query.Nothing = true;
        return;
    }
    query.Conditions << '(' + alternatives.join(QStringLiteral(" OR ")) + ')';
    query.Values += values;
}

// A LIKE pattern's fixed start followed by "%"; empty when it has none the server takes as
// SQLite does (no escape character of its own). SQLite checks the rest of the pattern.
QString likePrefix(const QString& pattern) {
    qsizetype end = 0;
    while (end < pattern.size() && pattern[end] != '%' && pattern[end] != '_')
        ++end;
    const QString prefix = pattern.left(end);
    if (prefix.isEmpty() || prefix.contains('\\'))
        return {};
    return prefix + '%';
}

// A condition on a column, where the server takes it; SQLite checks it again either way.
void addCondition(const TOdbcTableShape& shape, int column, int op, bool in, sqlite3_value* argument,
                  TServerQuery& query) {
    if (column < 0) {
        if (!shape.IntegerKey()) {
            addRowidCondition(shape, valuesOf(argument, in), query);
            return;
        }
        column = shape.KeyColumns[0];
    }
    const QString& name = shape.Names[column];
    const TOdbcColumn& type = shape.Columns[column];
    switch (op) {
        case SQLITE_INDEX_CONSTRAINT_ISNULL:
            query.Conditions << name + QStringLiteral(" IS NULL");
            return;
        case SQLITE_INDEX_CONSTRAINT_ISNOTNULL:
            query.Conditions << name + QStringLiteral(" IS NOT NULL");
            return;
        case SQLITE_INDEX_CONSTRAINT_LIKE: {
            const TStored pattern = storedOf(argument);
            const auto* text = std::get_if<QString>(&pattern);
            if (const QString prefix = text ? likePrefix(*text) : QString(); !prefix.isEmpty()) {
                query.Conditions << name + QStringLiteral(" LIKE ?");
                query.Values << TOdbcValue{prefix, type};
            }
            return;
        }
        default:
            break;
    }
    const QList<TStored> values = valuesOf(argument, in);
    if (op == SQLITE_INDEX_CONSTRAINT_IS && values.size() == 1 && IsNull(values[0])) {
        query.Conditions << name + QStringLiteral(" IS NULL");
        return;
    }
    QList<TStored> taken;
    for (const TStored& value : values)
        // A Null matches nothing (an IN list's Null nothing more).
        if (!IsNull(value))
            taken << value;
    if (taken.isEmpty()) {
        query.Nothing = true;
        return;
    }
    const bool equal = in || op == SQLITE_INDEX_CONSTRAINT_EQ || op == SQLITE_INDEX_CONSTRAINT_IS;
    if (taken.size() == 1) {
        AddComparison(type, name, equal ? SQLITE_INDEX_CONSTRAINT_EQ : op, taken[0], query.Conditions, query.Values);
        return;
    }
    // A list goes as one IN where each of its values is one parameter of the column's type.
    if (!IsPlainEquality(type))
        return;
    QStringList conditions;
    QList<TOdbcValue> parameters;
    for (const TStored& value : taken)
        if (!AddComparison(type, name, SQLITE_INDEX_CONSTRAINT_EQ, value, conditions, parameters))
            return;
    query.Conditions << QStringLiteral("%1 IN (%2)").arg(name, QStringList(parameters.size(), "?").join(", "));
    query.Values += parameters;
}

void readNext(TCursor& cursor, TOdbcTableShape& shape) {
    cursor.Eof = !cursor.Rows || !cursor.Rows->Next(cursor.Row);
    if (cursor.Eof)
        return;
    if (shape.KeyColumns.isEmpty()) {
        ++cursor.Rowid;
        return;
    }
    if (shape.IntegerKey()) {
        const TStored& key = cursor.Row[cursor.Places[shape.KeyColumns[0]]];
        cursor.Rowid = std::holds_alternative<int64_t>(key) ? std::get<int64_t>(key) : 0;
        return;
    }
    TRow key;
    for (const int column : shape.KeyColumns)
        key << cursor.Row[cursor.Places[column]];
    cursor.Rowid = shape.RowidOf(key);
}

int filter(sqlite3_vtab_cursor* vcursor, int, const char* plan, int argc, sqlite3_value** argv) {
    TCursor& cursor = cursorOf(vcursor);
    const TServed& served = tableOf(vcursor->pVtab).Served;
    TOdbcTableShape& shape = *served.Shape;
    return guarded(vcursor->pVtab, [&] {
        cursor.Rows.reset();
        cursor.Eof = true;
        cursor.Rowid = 0;
        const QStringList parts = QString::fromUtf8(plan).split('|');
        TServerQuery query;
        const QStringList conditions = parts.value(0).split(';', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < conditions.size() && i < argc; ++i) {
            const QStringList condition = conditions[i].split(' ');
            addCondition(shape, condition.value(0).toInt(), condition.value(1).toInt(), condition.value(2) == "1",
                         argv[i], query);
        }
        if (query.Nothing)
            return;
        QStringList order;
        for (const QString& term : parts.value(1).split(';', Qt::SkipEmptyParts)) {
            const int column = term.section(' ', 0, 0).toInt();
            order << shape.Names[column < 0 ? shape.KeyColumns[0] : column] +
                         (term.section(' ', 1, 1) == "1" ? QStringLiteral(" DESC") : QString());
        }
        // The columns the statement uses and the key; at least one column.
        const quint64 used = parts.value(2).toULongLong();
        QList<bool> read(shape.Columns.size(), false);
        for (qsizetype i = 0; i < read.size(); ++i)
            read[i] = (used & (quint64(1) << std::min<qsizetype>(i, 63))) != 0;
        for (const int column : shape.KeyColumns)
            read[column] = true;
        if (!read.contains(true))
            read[0] = true;
        QStringList names;
        QList<TOdbcColumn> columns;
        cursor.Places = QList<int>(shape.Columns.size(), -1);
        for (qsizetype i = 0; i < read.size(); ++i)
            if (read[i]) {
                cursor.Places[i] = int(names.size());
                names << shape.Names[i];
                columns << shape.Columns[i];
            }
        QString from = shape.Quoted;
        if (!query.Conditions.isEmpty())
            from += QStringLiteral(" WHERE ") + query.Conditions.join(QStringLiteral(" AND "));
        if (!order.isEmpty())
            from += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        cursor.Rows = std::make_unique<TOdbcRows>(served.Connection, names, columns, from, query.Values);
        readNext(cursor, shape);
    });
}

int next(sqlite3_vtab_cursor* vcursor) {
    return guarded(vcursor->pVtab,
                   [&] { readNext(cursorOf(vcursor), *tableOf(vcursor->pVtab).Served.Shape); });
}

int eof(sqlite3_vtab_cursor* cursor) { return cursorOf(cursor).Eof; }

int column(sqlite3_vtab_cursor* vcursor, sqlite3_context* context, int column) {
    const TCursor& cursor = cursorOf(vcursor);
    const int place = column < cursor.Places.size() ? cursor.Places[column] : -1;
    const TStored& value = place < 0 ? TStored() : cursor.Row[place];
    if (const auto* i = std::get_if<int64_t>(&value))
        sqlite3_result_int64(context, *i);
    else if (const auto* d = std::get_if<double>(&value))
        sqlite3_result_double(context, *d);
    else if (const auto* s = std::get_if<QString>(&value))
        ResultText(context, *s);
    else if (const auto* b = std::get_if<QByteArray>(&value))
        sqlite3_result_blob64(context, b->constData(), sqlite3_uint64(b->size()), SQLITE_TRANSIENT);
    else
        sqlite3_result_null(context);
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* result) {
    *result = cursorOf(cursor).Rowid;
    return SQLITE_OK;
}

const sqlite3_module Module = [] {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
}();

}  // namespace

namespace {

bool isTimed(SQLSMALLINT sqlType) {
    return sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TIMESTAMP || sqlType == SQL_TYPE_TIME ||
           sqlType == SQL_TIME;
}

bool isTime(SQLSMALLINT sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME; }

// The value's second in the engine's form, and the next one; nullopt for a text of another shape.
// A time's next second past midnight is none (empty).
std::optional<std::pair<QString, QString>> secondOf(const TStored& value, bool time) {
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    const auto* text = std::get_if<QString>(&value);
    if (!text || !shape.match(*text).hasMatch() || (time && !text->startsWith(QLatin1String("1899-12-30 "))))
        return std::nullopt;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // Counted in UTC, where every second exists once.
    QDateTime second = QDateTime::fromString(*text, format);
    second.setTimeZone(QTimeZone::utc());
    if (!second.isValid())
        return std::nullopt;
    const QDateTime next = second.addSecs(1);
    return std::make_pair(*text, time && next.date() != second.date() ? QString() : next.toString(format));
}

}  // namespace

bool IsPlainEquality(const TOdbcColumn& column) {
    switch (column.Cell) {
        case TOdbcCell::Date:
            return !isTimed(column.SqlType);
        case TOdbcCell::Decimal:
            // A double is compared as a double (below), which is no value of the column's type.
            return false;
        default:
            return true;
    }
}

bool AddComparison(const TOdbcColumn& column, const QString& name, int op, const TStored& value,
                   QStringList& conditions, QList<TOdbcValue>& values) {
    if (IsNull(value))
        return false;
    const char* comparison = op == SQLITE_INDEX_CONSTRAINT_GT   ? " > "
                             : op == SQLITE_INDEX_CONSTRAINT_GE ? " >= "
                             : op == SQLITE_INDEX_CONSTRAINT_LT ? " < "
                             : op == SQLITE_INDEX_CONSTRAINT_LE ? " <= "
                                                                : " = ";
    const auto add = [&](const QString& operand, const char* how, const TOdbcValue& parameter) {
        conditions << operand + QLatin1String(how) + '?';
        values << parameter;
        return true;
    };
    switch (column.Cell) {
        case TOdbcCell::Integer: {
            if (std::holds_alternative<int64_t>(value))
                return add(name, comparison, {value, column});
            // SQLite compares an integer column with a text of an integer as with the integer.
            bool whole = false;
            const auto* text = std::get_if<QString>(&value);
            const qlonglong number = text ? text->toLongLong(&whole) : 0;
            if (whole && QString::number(number) == *text)
                return add(name, comparison, {int64_t(number), column});
            return false;
        }
        case TOdbcCell::Real: {
            if (!std::holds_alternative<int64_t>(value) && !std::holds_alternative<double>(value))
                return false;
            const double number =
                std::holds_alternative<int64_t>(value) ? double(std::get<int64_t>(value)) : std::get<double>(value);
            // As the shortest text that reads back as the same double: a decimal column compares
            // 0.1 with 0.1, not with the double nearest to it; a single-precision one reads it
            // as its own nearest value.
            TOdbcColumn asText = column;
            asText.Cell = TOdbcCell::Text;
            return add(name, comparison, {QString::number(number, 'g', QLocale::FloatingPointShortest), asText});
        }
        case TOdbcCell::Decimal: {
            // SQLite compares a decimal's text with a double as two doubles; the server does too.
            if (const auto* real = std::get_if<double>(&value)) {
                const TOdbcColumn asDouble{SQL_DOUBLE, 15, 0, TOdbcCell::Real};
                return add(QStringLiteral("CAST(%1 AS DOUBLE PRECISION)").arg(name), comparison, {*real, asDouble});
            }
            // Whole numbers and the texts of decimals read are compared exactly.
            if (const auto* number = std::get_if<int64_t>(&value))
                return add(name, comparison, {QString::number(*number), column});
            const auto* text = std::get_if<QString>(&value);
            const std::optional<QString> decimal = text ? DecimalText(*text) : std::nullopt;
            return decimal && add(name, comparison, {*decimal, column});
        }
        case TOdbcCell::Date: {
            if (!isTimed(column.SqlType)) {
                // A day at midnight, as the engine keeps a date.
                static const QRegularExpression midnight(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d 00:00:00$"));
                const auto* text = std::get_if<QString>(&value);
                return text && midnight.match(*text).hasMatch() && add(name, comparison, {value, column});
            }
            // The engine reads times and timestamps to the second: a value read is every instant
            // of its second.
            const auto second = secondOf(value, isTime(column.SqlType));
            if (!second)
                return false;
            const TOdbcValue from{second->first, column}, to{second->second, column};
            const bool open = second->second.isEmpty();
            switch (op) {
                case SQLITE_INDEX_CONSTRAINT_GT:
                    return !open && add(name, " >= ", to);
                case SQLITE_INDEX_CONSTRAINT_GE:
                    return add(name, " >= ", from);
                case SQLITE_INDEX_CONSTRAINT_LT:
                    return add(name, " < ", from);
                case SQLITE_INDEX_CONSTRAINT_LE:
                    return !open && add(name, " < ", to);
                default:
                    add(name, " >= ", from);
                    return open || add(name, " < ", to);
            }
        }
        default:
            // Texts, GUIDs, bytes and Booleans are equal or not.
            return op == SQLITE_INDEX_CONSTRAINT_EQ && add(name, " = ", {value, column});
    }
}

void ServeOdbcTable(TSqlite& db, std::shared_ptr<const TOdbcConnection> connection,
                    std::shared_ptr<TOdbcTableShape> shape, const QString& schema, const QString& name) {
    // A module of its own for each table: the module's data is what the table serves.
    static int64_t modules = 0;
    const QByteArray module = QByteArray("jet_odbc_") + QByteArray::number(++modules);
    if (sqlite3_create_module_v2(db.Handle(), module.constData(), &Module,
                                 new TServed{std::move(connection), std::move(shape)},
                                 [](void* served) { delete static_cast<TServed*>(served); }) != SQLITE_OK)
        db.RaiseLast(SQLITE_ERROR);
    db.Exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING %2").arg(QualifiedName(schema, name), QString::fromUtf8(module)));
}

}  // namespace plat::jet

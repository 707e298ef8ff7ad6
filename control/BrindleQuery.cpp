// Query placeholders: ACT! field values in query parameters and saved query texts.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"

#include <QHash>

using namespace plat;

namespace {

// A placeholder is the text between these two markers, for example "<<Name>>".
const QString kOpen = QStringLiteral("<<");
const QString kClose = QStringLiteral(">>");

}  // namespace

// Returns false and leaves the value as it is when it does not begin with "<<" or the ACT!
// database will not open.
bool TBrindle::ResolveQueryParam(QString& value) {
    if (!value.startsWith(kOpen) || !OpenACTDatabase(true))
        return false;
    // Every marker becomes a blank before trimming, so "<<Phone>>" gives "Phone".
    const QString name = QString(value).replace(kOpen, QLatin1String(" ")).replace(kClose, QLatin1String(" ")).trimmed();
    if (bACT2005) {
        constexpr DISPID kGetContactData = 1;
        // "table.column", or "schema.table.column": the schema is dropped.
        const QString column = ACTFieldToColumn(0, name);
        // "s.t.c" keeps {"t", "c"}; a column without a dot leaves the second part empty, since
        // value() returns an empty string past the end.
        QStringList parts = column.split('.');
        if (parts.size() > 2)
            parts = {parts[parts.size() - 2], parts.last()};
        value = VarToStr(ACTNet.Invoke(kGetContactData, DISPATCH_METHOD,
                                       {Variant(QString()), Variant(parts.value(0)), Variant(parts.value(1))}));
        return true;
    }
    // A RecordType of 1 reads Contact records, any other reads Group records, first moved to the
    // current ID of the contact view.
    const OleVariant records = ACTDatabase.Get(RecordType == 1 ? QStringLiteral("Contact") : QStringLiteral("Group"));
    CurrentRecordID = VarToStr(ContactViewObj.Call(QStringLiteral("GetCurrentID")));
    records.Call(QStringLiteral("GoTo"), CurrentRecordID);
    const int id = records.Get(QStringLiteral("Fields")).Call(QStringLiteral("FieldID"), name).ToInt();
    // An unknown field sets the value to "NULL" but returns false.
    if (id < 0) {
        value = QStringLiteral("NULL");
        return false;
    }
    value = VarToStr(records.Call(QStringLiteral("Data"), id));
    return true;
}

// One pass over the text: each placeholder is resolved once and its value written as one
// text literal; the values themselves are never searched for placeholders.
bool TBrindle::TranslateQuerySQL(QString& sql) {
    // Caches each placeholder's literal, so a repeated placeholder is resolved only once.
    QHash<QString, QString> literals;
    QString result;
    int from = 0;
    bool replaced = false;
    for (;;) {
        const int open = static_cast<int>(sql.indexOf(kOpen, from));
        // An opener with no closer after it ends the scan, and the rest of the text is kept as
        // written.
        const int close = open < 0 ? -1 : static_cast<int>(sql.indexOf(kClose, open + kOpen.size()));
        if (close < 0)
            break;
        const QString placeholder = sql.mid(open, close + kClose.size() - open);
        auto literal = literals.constFind(placeholder);
        if (literal == literals.constEnd()) {
            QString value = placeholder;
            bool resolved = false;
            // A resolution that throws counts as unresolved.
            try {
                resolved = ResolveQueryParam(value);
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT TranslateQuerySQL: ") + ExceptionMessage());
            }
            // Inner quotes are doubled, so a"b becomes "a""b"; an unresolved placeholder becomes
            // "".
            literal = literals.insert(placeholder, resolved ? '"' + value.replace('"', QLatin1String("\"\"")) + '"'
                                                            : QStringLiteral("\"\""));
        }
        result += QStringView(sql).mid(from, open - from);
        result += *literal;
        from = close + static_cast<int>(kClose.size());
        replaced = true;
    }
    // Text after the last placeholder is appended; with no placeholder the SQL stays untouched and
    // false is returned.
    if (replaced)
        sql = result + sql.mid(from);
    return replaced;
}

// The resolved flag is true when any value was filled. On an exception the loop stops, and only
// the values done so far are returned.
QStringList TBrindle::ResolvedQueryParams(const TStringList& values, bool& resolved, QList<bool>* asText) {
    resolved = false;
    QStringList result;
    if (asText)
        asText->clear();
    try {
        for (int i = 0; i < values.Count(); ++i) {
            QString value = values[i];
            const bool filled = ResolveQueryParam(value);
            resolved = filled || resolved;
            result << value;
            if (asText)
                *asText << filled;
        }
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT TranslateQueryParams: ") + ExceptionMessage());
    }
    return result;
}

bool TBrindle::TranslateQueryParams() {
    if (QueryParams.Count() == 0)
        return false;
    bool resolved = false;
    QList<bool> asText;
    const QStringList values = ResolvedQueryParams(QueryParams, resolved, &asText);
    // Every value goes to the table, unresolved ones included; asText tells which came from an
    // ACT! field.
    KADTable->SetQueryDefParameters(values, asText);
    return resolved;
}

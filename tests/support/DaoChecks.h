#pragma once
// What tests of the engine's DAO face check alike: the engine error a call raises and the
// values of a field over a recordset's rows.
#include "platform/com/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "platform/jet/Dao.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

// The number and text of the engine error a call raises (0 and "" when it raises none).
struct Failure {
    int32_t Number = 0;
    QString Text;
};

inline Failure FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const dao::EDaoError& e) {
        return {e.Number(), e.Message()};
    }
    return {};
}

// The values of one field over the rows of a recordset, from the current row on, as text
// ("" for Null).
inline QStringList Column(const dao::RecordsetPtr& recordset, const QString& field) {
    QStringList values;
    for (; !recordset->Eof(); recordset->MoveNext())
        values << plat::VarToStr(recordset->FieldByName(field)->Value());
    return values;
}

// The rows of a recordset from the current row on, each as its values' texts joined by "|"
// ("" for Null).
inline QStringList RowTexts(const dao::RecordsetPtr& recordset) {
    QStringList rows;
    for (; !recordset->Eof(); recordset->MoveNext()) {
        QStringList cells;
        for (int i = 0; i < recordset->RecordFields()->Count(); ++i)
            cells << plat::VarToStr(recordset->RecordFields()->Item(i)->Value());
        rows << cells.join('|');
    }
    return rows;
}

// A row of a table, by field name, each value as text ("<null>" for Null).
using TRow = QMap<QString, QString>;

// A database file opened read-only by an engine of its own (the 3.6 engine must be installed),
// so that nothing the program under test holds open shows through. A connect text ("Text;")
// opens a database of another format, its path a folder where the format says so.
inline dao::DatabasePtr OpenOwnDatabase(const QString& path, const QString& connect = {}) {
    using namespace plat;
    void* object = nullptr;
    if (CoCreateInstance(CLSIDFromProgID("DAO.DBEngine.36"), dao::IID_DBEngine, &object) != S_OK)
        throw Exception(QStringLiteral("The 3.6 engine is not installed"));
    const auto engine = ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
    return engine->OpenDatabase(path, Variant(false), true, connect);
}

// The rows of a table, read from the file by an engine of its own.
inline QList<TRow> TableRows(const QString& path, const QString& table, const QString& connect = {}) {
    using namespace plat;
    const dao::DatabasePtr database = OpenOwnDatabase(path, connect);
    QList<TRow> rows;
    const dao::RecordsetPtr set = database->OpenRecordset(table, connect.isEmpty() ? dao::dbOpenTable : dao::dbOpenDynaset);
    for (; !set->Eof(); set->MoveNext()) {
        TRow row;
        const auto fields = set->RecordFields();
        for (int i = 0; i < fields->Count(); ++i) {
            const Variant value = fields->Item(i)->Value();
            row.insert(fields->Item(i)->Name(), VarIsNull(value) ? QStringLiteral("<null>") : VarToStr(value));
        }
        rows << row;
    }
    set->Close();
    database->Close();
    return rows;
}

// The names of a database file's own tables, read by an engine of their own.
inline QStringList TableNames(const QString& path) {
    const dao::DatabasePtr database = OpenOwnDatabase(path);
    QStringList names;
    const auto defs = database->DbTableDefs();
    for (int i = 0; i < defs->Count(); ++i)
        if (!defs->Item(i)->Name().startsWith(QLatin1String("MSys")))
            names << defs->Item(i)->Name();
    database->Close();
    return names;
}

}  // namespace testsupport

#pragma once
// What the format tests share: writable folders of text and dBase files with the engine, the
// engine error of a call and a stored value as text.
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "platform/jet/engine/Values.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <functional>

namespace isamtest {

inline const QByteArray OrdersCsv = "ID,Name,Amount\r\n1,\"Ann\",10\r\n2,\"Bob\",20\r\n3,\"Cy\",30\r\n";

// Writes home's "text/orders.csv" (OrdersCsv) and copies the dBase fixture's people.dbf and
// people.dbt into "dbase"; returns the engine, installed.
inline plat::ComPtr<dao::DBEngine> WritableFolders(const testsupport::TempHome& home) {
    QDir().mkpath(home.file("text"));
    QDir().mkpath(home.file("dbase"));
    QFile out(home.file("text/orders.csv"));
    out.open(QIODevice::WriteOnly);
    out.write(OrdersCsv);
    out.close();
    for (const QString name : {"people.dbf", "people.dbt"})
        QFile::copy(BRINDLE_FIXTURES "/isam/dbase/" + name, home.file("dbase/" + name));
    plat::InstallJetEngine();
    void* p = nullptr;
    plat::OleCheck(plat::CoCreateInstance(plat::CLSIDFromProgID("DAO.DBEngine.36"), dao::IID_DBEngine, &p));
    return plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(p));
}

// The table of a folder in a database of the workspace: the folder opened as a database, or an
// "Access" database in home linking it under its own name.
inline dao::DatabasePtr OpenOrLink(const dao::WorkspacePtr& ws, const testsupport::TempHome& home,
                                   const QString& folder, const QString& connect, const QString& table, bool linked) {
    if (!linked)
        return ws->OpenDatabase(home.file(folder), false, false, connect);
    const dao::DatabasePtr db = ws->CreateDatabase(home.file("links.mdb"), dao::dbLangGeneral, dao::dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef(table, 0, table, connect + "DATABASE=" + home.file(folder)));
    return db;
}

// The engine's error number that the call raised; 0 when it raised none.
inline int32_t ErrorOf(const std::function<void()>& call) { return testsupport::FailureOf(call).Number; }

// A stored value as the tests compare it: numbers in their shortest form, bytes in hex.
inline QString Show(const plat::jet::TStored& value) {
    if (const auto* integer = std::get_if<int64_t>(&value))
        return QString::number(*integer);
    if (const auto* number = std::get_if<double>(&value))
        return QString::number(*number, 'g', 15);
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* bytes = std::get_if<QByteArray>(&value))
        return "0x" + bytes->toHex();
    return QStringLiteral("<null>");
}

// A row as the tests compare it: its values shown and joined by "|", after any leading texts.
inline QString Line(const plat::jet::TRow& row, QStringList values = {}) {
    for (const plat::jet::TStored& value : row)
        values << Show(value);
    return values.join('|');
}

// The bytes of a file; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace isamtest

// Every format the export writes, as a user exports the orders in view in the host program: the
// files opened by LibreOffice and read back alike, the ".mdb" table and the table made on a
// PostgreSQL server read back through the engine.
#include "tests/acthost/host/ServerScriptFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <iostream>

namespace {

using namespace hostscript;

// The rows of a table as the engine reads them: each row its values as text in the table's
// field order ("<null>" for Null), the rows sorted. The field names are left out: a ".dbf"
// keeps ten characters of a name.
QList<QStringList> Values(const QString& path, const QString& connect, const QString& table) {
    const dao::DatabasePtr database = testsupport::OpenOwnDatabase(path, connect);
    const dao::RecordsetPtr rows = database->OpenRecordset(table, dao::dbOpenSnapshot);
    QList<QStringList> result;
    for (; !rows->Eof(); rows->MoveNext()) {
        QStringList row;
        const auto fields = rows->RecordFields();
        for (int i = 0; i < fields->Count(); ++i) {
            const plat::Variant value = fields->Item(i)->Value();
            row << (plat::VarIsNull(value) ? QStringLiteral("<null>") : plat::VarToStr(value));
        }
        result << row;
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The server is used where PostgreSQL is installed; the other formats are tested without it.
class ExportFormatsScript : public ServerScriptFixture {
protected:
    void SetUp() override { ScriptFixture::SetUp(); }

    // The orders the control shows: those of the contact it follows.
    QList<QStringList> Shown() const {
        QList<QStringList> shown;
        const QList<QStringList> all = Values(Linked(), {}, act::kDemoLinkedTable);
        for (const QStringList& row : all)
            if (row.contains(kChrisEmail))
                shown << row;
        return shown;
    }

    // The file opened by LibreOffice and saved as a workbook, read back through the engine;
    // empty with the reason in `failure` when LibreOffice could not open it.
    QList<QStringList> AsLibreOfficeReadsIt(const QString& file, const QString& filter, QString& failure) const {
        const QString out = home_.file("lo-out/" + QFileInfo(file).suffix());
        QStringList arguments = {"-env:UserInstallation=file://" + home_.file("lo"), "--headless"};
        if (!filter.isEmpty())
            arguments << "--infilter=" + filter;
        arguments << "--convert-to" << "xlsx" << "--outdir" << out << file;
        QProcess convert;
        convert.start(QStandardPaths::findExecutable("soffice"), arguments);
        const QString book = out + '/' + QFileInfo(file).completeBaseName() + ".xlsx";
        if (!convert.waitForFinished(180000) || !QFile::exists(book)) {
            failure = convert.readAllStandardError() + convert.readAllStandardOutput();
            return {};
        }
        const QString connect = QStringLiteral("Excel 12.0;HDR=YES");
        const auto sheets = testsupport::OpenOwnDatabase(book, connect)->DbTableDefs();
        if (sheets->Count() == 0) {
            failure = "no sheet in " + book;
            return {};
        }
        return Values(book, connect, sheets->Item(0)->Name());
    }
};

TEST_P(ExportFormatsScript, EveryWritableFormatHoldsTheRowsInView) {
    const QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
    const QList<QStringList> shown = Shown();
    ASSERT_FALSE(shown.isEmpty());
    QDir(home_.path()).mkpath("out");
    const struct {
        const char* Format;
        const char* File;   // in out/
        const char* Sheet;  // the sheet's name; none for a file of one table
        const char* Filter;  // LibreOffice's import filter, where it does not tell by itself
    } files[] = {
        {"Text", "orders.csv", nullptr, "CSV:44,34,76,1"},
        {"dBase 5.0", "orders.dbf", nullptr, nullptr},  // LibreOffice reads it with its base drivers
        {"Excel 8.0", "orders.xls", "Orders", nullptr},
        {"Excel 12.0", "orders.xlsx", "Orders", nullptr},
        {"HTML Import", "orders.html", nullptr, "HTML (StarCalc)"},
    };
    // One run exports the rows in view to every format.
    QString script;
    int exports = 0;
    const auto exportLines = [&](const QString& format, const QString& target, const QString& name) {
        ++exports;
        script += "click Export1\nexpect window Export\nchoose FormatList " + format + "\ntype TargetEdit " +
                  target + '\n';
        if (!name.isEmpty())
            script += "type NameEdit " + name + '\n';
        script += "click OKBtn\nwait idle\n";
    };
    for (const auto& f : files)
        exportLines(f.Format, home_.file(QStringLiteral("out/") + f.File), f.Sheet ? f.Sheet : "");
    exportLines("Access", home_.file("out/orders.mdb"), "Orders");
    const bool server = odbctest::TPostgresServer::Installed();
    if (server) {
        ASSERT_TRUE(Server::ready);
        odbctest::RunSql(kShopServer, {"DROP TABLE IF EXISTS \"Exported\""});
        exportLines("ODBC", kShopLogin, "Exported");
    }
    EXPECT_RUNS(script);
    // Each export dialog was answered and nothing else was said.
    EXPECT_EQ(UiLog(), QString("dialog\tExport\t\tOK\n").repeated(exports));

    for (const auto& f : files) {
        SCOPED_TRACE(f.Format);
        QString failure;
        EXPECT_EQ(AsLibreOfficeReadsIt(home_.file(QStringLiteral("out/") + f.File), f.Filter ? f.Filter : "", failure),
                  shown)
            << failure.toStdString();
    }
    EXPECT_EQ(Values(home_.file("out/orders.mdb"), {}, "Orders"), shown);
    if (server)
        EXPECT_EQ(Values(QString(), kShopLogin, "Exported"), shown);
    else
        std::cout << "PostgreSQL is not installed: the ODBC export is not tried\n";
}

INSTANTIATE_TEST_SUITE_P(Generations, ExportFormatsScript,
                         ::testing::Values(act::Generation::Act2005, act::Generation::Act6), GenerationName);

}  // namespace

// The linked table's rows into ACT! as a user (or a trigger) starts the exchange: the host
// program runs a script over its demo in either ACT! generation, and the ACT! database and
// the control's log are read afterwards.
#include "tests/acthost/host/ScriptFixture.h"

#include <QDirIterator>
#include <QFile>

namespace {

using namespace hostscript;

class ImportScript : public ScriptFixture {};

// ":TRIGGER" runs the exchange from the table into ACT! unattended: the rows' companies reach
// the contacts their e-mail names, whatever they hold, and the log counts the run.
TEST_P(ImportScript, TriggerWritesTheTableIntoACT) {
    const QString hostile = QString::fromUtf8("O'Brien \"x\"; <<Company>> Ó Briain");
    Execute({QStringLiteral("UPDATE Orders SET Company = '%1' WHERE Email = '%2'")
                 .arg(QString(hostile).replace('\'', QLatin1String("''")), kChrisEmail)});
    for (const auto& [key, value] : {std::pair{"ACTMaster", "0"}, {"bWarnBackup", "0"}, {"bAutoAppend", "0"},
                                     {"bAllAccess", "1"}, {"bSelectedUpdate", "0"}, {"bSingleAccessUpdate", "0"},
                                     {"bImportOnly", "0"}, {"bAutoUpdate", "1"}})
        SetSetup(key, value);
    WriteSettingsFile(".aal", {"E-mail -> Email"});
    WriteSettingsFile(".aam", {"Company <- Company"});
    EXPECT_RUNS("caption :TRIGGER\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nwait idle\n");
    EXPECT_EQ(Chris("COMPANYNAME"), hostile);
    QDirIterator found(home_.path(), {"VantorLog.txt"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    QFile file(found.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    EXPECT_TRUE(text.contains("Sync Results: Update ACT From Access Complete!")) << text.toStdString();
    EXPECT_TRUE(text.contains("0\t ACT records failed")) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Generations, ImportScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         GenerationName);

}  // namespace

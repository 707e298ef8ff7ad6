/*
 * Helpers and fixture methods that drive the host program through a script file and then read what
 * it leaves behind: the linked orders table, dumped grids, the UI and control logs, and the ACT!
 * store. SetUp's "quit" run creates the demo. It then records the settings folder, the order count
 * and the highest demo order number. Added, WriteSettingsFile and SetSetup rely on that state, so
 * they must run after SetUp. Every run writes script.txt, starts the program and waits up to 180
 * seconds for it.
 */
#include "tests/acthost/host/ScriptFixture.h"

#include "platform/inifiles/Profile.h"
#include "platform/jet/JetInstall.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

namespace hostscript {

void ScriptFixture::SetUp() {
    plat::InstallJetEngine({QStringLiteral("3.6")}, false);
    // The bare first run creates the demo and its files; if it fails, stderr becomes the message.
    ASSERT_EQ(Run("quit\n"), 0) << error_.toStdString();
    QDirIterator files(home_.path(), {"OrdersTBL_CONTACT.aam"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext());
    // section('/', 0, -2) cuts at the last slash, so "a/b/OrdersTBL_CONTACT.aam" becomes "a/b/".
    settings_ = files.next().section('/', 0, -2) + '/';
    before_ = Orders().size();
    // On an empty table lastDemoOrder_ stays 0, and Added then returns every row.
    for (const TRow& row : Orders())
        lastDemoOrder_ = std::max(lastDemoOrder_, row["Order Number"].toLongLong());
}

QString ScriptFixture::PostLine() const {
    return Act6() ? QStringLiteral("click TransActionBtn\n") : QStringLiteral("menu Post Transaction\n");
}

QString StartLines(bool act6) {
    // The two generations need the clock advances and the tab switch in a different order.
    return act6 ? "tab Vantor\nclock advance 1\nclock advance 1.5\n" : "clock advance 2.5\ntab Vantor\n";
}

std::unique_ptr<QProcess> StartHost(const testsupport::TempHome& home, bool act6, const QString& script) {
    auto program = std::make_unique<QProcess>();
    program->setWorkingDirectory(home.path());
    program->start(ACTHOST_PROGRAM, {"--mode", act6 ? "act6" : "act2005", "--demo", "--offscreen", "--script", script});
    return program;
}

int Run(const testsupport::TempHome& home, bool act6, const QString& lines, QString& error, const QString& first) {
    QFile file(home.file("script.txt"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // `first` comes before the start lines, so it acts before the control starts.
    file.write((first + StartLines(act6) + lines).toUtf8());
    file.close();
    const std::unique_ptr<QProcess> program = StartHost(home, act6, home.file("script.txt"));
    // A timeout only records a failure; the exit code is still read from the unfinished process.
    EXPECT_TRUE(program->waitForFinished(180000));
    error = QString::fromLocal8Bit(program->readAllStandardError());
    return program->exitCode();
}

QList<TRow> Dumped(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the trailing newline's empty part, so the counter really is the last
    // line.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QList<TRow> rows;
    if (lines.size() < 2)
        return rows;
    const QStringList titles = lines[0].split('\t');
    // For header, two rows and counter (four lines), i takes 1 and 2.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {  // the last line is the counter
        const QStringList cells = lines[i].split('\t');
        TRow row;
        // Cells past the last title, and titles past the last cell, are dropped.
        for (qsizetype c = 0; c < titles.size() && c < cells.size(); ++c)
            row[titles[c].trimmed()] = cells[c].trimmed();
        rows << row;
    }
    return rows;
}

QString ControlLog(const testsupport::TempHome& home) {
    QDirIterator it(home.path(), {"VantorLog.txt"}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile file(it.next());
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

int ScriptFixture::Run(const QString& script, const QString& first) {
    // The uilog line goes last, so ui.txt holds this run's UI calls.
    return hostscript::Run(home_, Act6(), script + "uilog ui.txt\n", error_, first);
}

QString ScriptFixture::UiLog() const {
    QFile file(home_.file("ui.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QList<TRow> ScriptFixture::Added() const {
    QList<TRow> rows;
    for (const TRow& row : Orders())
        if (row["Order Number"].toLongLong() > lastDemoOrder_)
            rows << row;
    return rows;
}

void ScriptFixture::WithLinked(const std::function<void(dao::Database&)>& work) const {
    void* object = nullptr;
    ASSERT_EQ(plat::CoCreateInstance(plat::CLSIDFromProgID("DAO.DBEngine.36"), dao::IID_DBEngine, &object), plat::S_OK);
    // Attach takes over the reference CoCreateInstance returned without adding another.
    const auto engine = plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
    const dao::DatabasePtr database = engine->OpenDatabase(Linked(), plat::Variant(false), false, {});
    work(*database);
    database->Close();
}

QString ScriptFixture::Chris(const QString& column) const {
    const auto db = act::TActStore::Open(act::DefaultDemoPath(GetParam()));
    const QStringList ids = db->Lookup(act::Entity::Contact, "FULLNAME", "=", kChris);
    return ids.isEmpty() ? QStringLiteral("<none>") : db->Value(act::Entity::Contact, ids[0], column);
}

int ScriptFixture::Count(act::Entity entity) const {
    return act::TActStore::Open(act::DefaultDemoPath(GetParam()))->Count(entity);
}

void ScriptFixture::WriteSettingsFile(const QString& table, const QString& extension, const QStringList& lines) {
    QFile file(settings_ + table + "TBL_CONTACT" + extension);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Every line ends in CRLF, the last included.
    file.write((lines.join("\r\n") + "\r\n").toUtf8());
}

void ScriptFixture::SetSetup(const QString& key, const QString& value) {
    QDirIterator files(home_.path(), {"*.INI"}, QDir::Files, QDirIterator::Subdirectories);
    int written = 0;
    while (files.hasNext()) {
        const QString ini = files.next();
        // Only INI files with a non-empty DefaultDB under [Setup] are written; the assert fails
        // when none has one.
        if (!plat::GetPrivateProfileString("Setup", "DefaultDB", "", ini).isEmpty()) {
            plat::WritePrivateProfileString("Setup", key, value, ini);
            ++written;
        }
    }
    ASSERT_GT(written, 0);
}

}  // namespace hostscript

// Another process (the peer program, as the tab installer is) reaches the host's ACT!
// through the stand-in library registered in the registry store.
#include "acthost/store/ActSession.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComServer.h"
#include "platform/com/OleVariant.h"
#include "tests/acthost/store/ActFixture.h"
#include "tests/support/TempHome.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QSaveFile>

using namespace act;
using namespace plat;

namespace {

// Runs the peer with the steps; its "key=value" answers.
QMap<QString, QString> Peer(const QStringList& steps) {
    QProcess peer;
    peer.start(ACT_STORE_PEER, steps);
    EXPECT_TRUE(peer.waitForFinished(60000));
    QMap<QString, QString> answers;
    for (const QString& line : QString::fromUtf8(peer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        answers.insert(line.section('=', 0, 0), line.section('=', 1));
    EXPECT_EQ(peer.exitCode(), 0) << answers.value("ERROR").toStdString();
    return answers;
}

TEST(CrossProcessTest, AnotherProcessSeesTheHostAndWritesThrough) {
    testsupport::TempHome home;
    RegisterStandIn(ACT_STANDIN_LIBRARY);
    QMap<QString, QString> answers = Peer({"app", "event"});  // no ACT! running
    EXPECT_EQ(answers.value("IsDBOpen"), "0");
    EXPECT_EQ(answers.value("Views"), "0");
    EXPECT_EQ(answers.value("IsHostActive"), "0");

    const QString file = home.file("act/Firm.ADF");
    const acttest::TIds ids = acttest::FillDatabase(file, Generation::Act2005);
    auto host = std::make_unique<TActSession>(Generation::Act2005);
    host->OpenDatabase(file);
    host->SetTabFileFolder(home.file("tabs"));
    host->SetCurrentId(ViewType::Contact, ids.Zoe);
    host->SetAlive(true);
    // The host has Ann's record read whole (a field asked for again) when the peer writes it.
    for (const char* column : {"CITY", "STATE", "CITY"})
        host->Db().Value(Entity::Contact, ids.Ann, column);
    answers = Peer({"app", "event", "current", "set:" + ids.Ann + ":CITY:Worcester", "current"});
    EXPECT_EQ(answers.value("IsDBOpen"), "1");
    EXPECT_EQ(answers.value("User"), "Chris Huffman");
    EXPECT_EQ(answers.value("DB"), file);
    EXPECT_EQ(answers.value("Views"), "1");
    EXPECT_EQ(answers.value("TabFolder"), home.file("tabs/"));
    EXPECT_EQ(answers.value("IsHostActive"), "1");
    EXPECT_EQ(answers.value("Current"), ids.Zoe);
    EXPECT_EQ(host->Db().Value(Entity::Contact, ids.Ann, "CITY"), "Worcester");

    host->SetCurrentId(ViewType::Contact, ids.Bob);
    EXPECT_EQ(Peer({"current"}).value("Current"), ids.Bob);
    // The lookup the host shows goes out with the rest of its state: each record once, in
    // order, and only records there are.
    host->SetLookup(ViewType::Contact, {ids.Bob, ids.Ann, ids.Bob, "{" + ids.Zoe + "}"});
    {
        QFile published(TActSession::PublishedStatePath());
        ASSERT_TRUE(published.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonObject root = QJsonDocument::fromJson(published.readAll(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_EQ(root["lookups"].toObject()[QString::number(static_cast<int>(ViewType::Contact))].toArray(),
                  QJsonArray({ids.Bob, ids.Ann}));
        EXPECT_EQ(root["user"].toString(), "Chris Huffman");
        EXPECT_EQ(root["current"].toObject()[QString::number(static_cast<int>(ViewType::Contact))].toString(), ids.Bob);
    }
    EXPECT_EQ(Peer({"current"}).value("Current"), ids.Bob);
    host->SetAlive(false);
    EXPECT_EQ(Peer({"event"}).value("IsHostActive"), "0");

    // A host that died without saying so: its process is gone.
    host->SetAlive(true);
    host.reset();
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForFinished(60000));
    QFile state(TActSession::PublishedStatePath());
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(state.readAll()).object();
    state.close();
    root["alive"] = true;
    root["pid"] = gone.processId() > 0 ? gone.processId() : 999999;
    QSaveFile out(TActSession::PublishedStatePath());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(root).toJson());
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(Peer({"event"}).value("IsHostActive"), "0");
}

// Two hosts writing one file at once, each grouping its writes between turns of its event
// loop: neither waits for the other in vain, and each one's last value stays.
TEST(CrossProcessTest, TwoHostsWriteOneFileAtOnce) {
    testsupport::TempHome home;
    const QString file = home.file("act/Firm.ADF");
    const acttest::TIds ids = acttest::FillDatabase(file, Generation::Act2005);
    const std::unique_ptr<TActStore> db = TActStore::Open(file);
    db->SetGroupedWrites(true);
    QProcess peer;
    peer.start(ACT_STORE_PEER, {"writes:" + file + ":" + ids.Bob + ":3000"});
    ASSERT_TRUE(peer.waitForStarted());
    int written = 0;
    while (peer.state() != QProcess::NotRunning) {
        db->Update(Entity::Contact, ids.Ann, {{"CITY", QString::number(++written)}});
        if (written % 5 == 0)
            QCoreApplication::processEvents();
    }
    db->Flush();
    peer.waitForFinished();
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(), "Written=3000") << peer.readAllStandardError().toStdString();
    const std::unique_ptr<TActStore> reader = TActStore::Open(file);
    EXPECT_EQ(reader->Value(Entity::Contact, ids.Bob, "CITY"), "3000");
    EXPECT_EQ(reader->Value(Entity::Contact, ids.Ann, "CITY"), QString::number(written));
}

// A host killed while it holds grouped writes: what it committed stays, nothing of the group
// shows (not even the part that reached the log), and the file takes writes at once.
TEST(CrossProcessTest, AHostKilledMidGroupLeavesWhatItCommitted) {
    testsupport::TempHome home;
    const QString file = home.file("act/Firm.ADF");
    const acttest::TIds ids = acttest::FillDatabase(file, Generation::Act2005);
    const std::unique_ptr<TActStore> db = TActStore::Open(file);
    const int contacts = db->Count(Entity::Contact);
    QProcess peer;
    peer.start(ACT_STORE_PEER, {"hold:" + file + ":" + ids.Ann + ":Salem:Lost"});
    QByteArray said;
    while (!said.contains("Holding=1") && peer.waitForReadyRead(60000))
        said += peer.readAllStandardOutput();
    ASSERT_TRUE(said.contains("Holding=1")) << (said + peer.readAllStandardError()).toStdString();
    for (int killed = 0; killed < 2; ++killed) {
        SCOPED_TRACE(killed ? "killed" : "holding");
        EXPECT_EQ(db->Value(Entity::Contact, ids.Ann, "CITY"), "Salem");
        EXPECT_TRUE(db->Lookup(Entity::Contact, "FULLNAME", "=", "Lost").isEmpty());
        EXPECT_EQ(db->Count(Entity::Contact), contacts);
        peer.kill();
        peer.waitForFinished();
    }
    db->Update(Entity::Contact, ids.Ann, {{"CITY", "Lynn"}});
    const std::unique_ptr<TActStore> reader = TActStore::Open(file);
    EXPECT_EQ(reader->Value(Entity::Contact, ids.Ann, "CITY"), "Lynn");
    EXPECT_EQ(reader->Count(Entity::Contact), contacts);
}

TEST(CrossProcessTest, TheLibraryRegistersEveryClassWithItsOwnPath) {
    testsupport::TempHome home;
    void* library = dlopen(ACT_STANDIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto registerServer = reinterpret_cast<DllServerFunc>(dlsym(library, "DllRegisterServer"));
    const auto unregisterServer = reinterpret_cast<DllServerFunc>(dlsym(library, "DllUnregisterServer"));
    ASSERT_TRUE(registerServer && unregisterServer && dlsym(library, "DllGetClassObject"));
    ASSERT_EQ(registerServer(), S_OK);
    const struct {
        const char* ProgId;
        CLSID Clsid;
    } classes[] = {{"ACTOLE.APPOBJECT", CLSID_ActApp},
                   {"ACTOLE.DATABASE", CLSID_ActDatabase},
                   {"ACTOLE.AUXCMDS", CLSID_ActAuxCmds},
                   {"ACTOLE.ACTEVENT", CLSID_ActEvent},
                   {"ACTNet.ACTNetObj", CLSID_ACTNetObj}};
    for (const auto& c : classes) {
        EXPECT_EQ(CLSIDFromProgID(c.ProgId), c.Clsid) << c.ProgId;
        EXPECT_EQ(ProgIDFromCLSID(c.Clsid), c.ProgId);
    }
    EXPECT_EQ(GUIDToString(CLSID_ActEvent), "{7A769383-0D93-11D1-B268-444553540000}");
    EXPECT_EQ(GUIDToString(CLSID_ACTNetObj), "{6C37EF41-4ACC-4F96-9003-0C58D27701B2}");
    EXPECT_EQ(GUIDToString(IID__ACTNetObj), "{C600A9B3-FA29-41A2-B6A7-7A7FA63CBE9A}");
    // Created through the registry in this process (no host here): ACT! is not running.
    EXPECT_FALSE(OleVariant(CreateOleObject("ACTOLE.APPOBJECT")).Call("IsDBOpen").ToBool());
    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_THROW(CLSIDFromProgID("ACTOLE.APPOBJECT"), EOleSysError);
}

}  // namespace

#include "tests/control/host/HostFixture.h"

#include "acthost/store/ActStore.h"
#include "control/HelperU.h"
#include "platform/files/Files.h"
#include "platform/inifiles/Profile.h"
#include "platform/jet/JetInstall.h"
#include "platform/messages/Messages.h"
#include "platform/core/Trace.h"
#include "platform/timing/Clock.h"

#include <QTimer>

using namespace plat;

namespace hosttest {

void HostFixture::SetUp() {
    InstallJetEngine({QStringLiteral("3.6")}, false);
    gLogFile.clear();  // each test's log starts as after a new load of the library
    traceObserver_ = AddTraceObserver([this](const QString& text) { traces_.append(text); });
}

void HostFixture::TearDown() {
    form_.reset();
    Pump();
    RemoveTraceObserver(traceObserver_);
    act::RevokeClassesInProcess(cookies_);
    session_.reset();
    SetTestTickCount(std::nullopt);
    gProductTitle = QStringLiteral("Vantor");
    ACT2005Mode = false;
}

void HostFixture::StartAct(act::Generation generation) {
    dbFile_ = home_.file(generation == act::Generation::Act6 ? "act/Firm.DBF" : "act/Firm.ADF");
    {
        const std::unique_ptr<act::TActStore> db = act::TActStore::Create(dbFile_, generation);
        const QString chris = db->Insert(act::Entity::Contact, {{"FULLNAME", "Chris Huffman"}, {"LASTNAME", "Huffman"}});
        db->AddUser({"Chris Huffman", "Administrator", chris});
        db->AddUser({"Pat Lee", "Restricted", {}});
        db->AddUser({"Max Mann", "Manager", {}});
        ann_ = db->Insert(act::Entity::Contact, {{"FULLNAME", "Ann O'Brien"}, {"LASTNAME", "O'Brien"}});
        bob_ = db->Insert(act::Entity::Contact, {{"FULLNAME", "Bob Smith"}, {"LASTNAME", "Smith"}});
        vip_ = db->Insert(act::Entity::Group, {{"NAME", "VIP"}});
    }
    session_ = std::make_unique<act::TActSession>(generation);
    session_->OpenDatabase(dbFile_);
    session_->SetAlive(true);
    session_->SetControlTab(QStringLiteral("Brindle"));
    cookies_ = act::RegisterClassesInProcess(*session_);
}

void HostFixture::StartWithAnn(act::Generation generation) {
    StartAct(generation);
    session_->SetCurrentId(act::ViewType::Contact, ann_);
    Pump();
    StartControl();
    Form().Timer1->stop();
    Form().CurrentRecordID = ann_;
}

QString HostFixture::ConnectNewLinked(const QString& name) {
    const QString path = home_.file("linked/" + name);
    ForceDirectories(ExtractFilePath(path));
    TBrindle& f = Form();
    f.KADDatabase->CreateAccessDatabaseEx(path, "0x0409", "1252", "0", QString(), "40", false);
    f.KADDatabase->SetDatabase(path);
    f.KADDatabase->SetConnected(true);
    return path;
}

TBrindle& HostFixture::Form() {
    if (!form_)
        form_ = std::make_unique<TBrindle>();
    return *form_;
}

void HostFixture::StartControl() {
    const bool act6 = session_ && session_->Gen() == act::Generation::Act6;
    Form().Set_Caption(act6 ? QStringLiteral("Create") : QStringLiteral("ACTDBFN:") + dbFile_);
    Pump();
    ASSERT_TRUE(Form().ShowTimer->isActive());
    Form().ShowTimerTimer();
    Pump();
}

void HostFixture::Pump() {
    for (int i = 0; i < 3; ++i)
        ProcessMessages();
}

QString HostFixture::SetupValue(const QString& file, const QString& key) {
    return GetPrivateProfileString(QStringLiteral("Setup"), key, QStringLiteral("<none>"), file);
}

}  // namespace hosttest

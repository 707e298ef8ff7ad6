#include "bench/ControlFixture.h"
#include "bench/DbFixture.h"

#include "platform/com/ClassRegistry.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/JetInstall.h"
#include "platform/messages/Messages.h"

#include <QApplication>
#include <QTimer>
#include <stdexcept>

namespace bench {

plat::ComPtr<dao::DBEngine> CreateEngine() {
    void* object = nullptr;
    if (plat::CoCreateInstance(plat::CLSIDFromProgID(QStringLiteral("DAO.DBEngine.36")), dao::IID_DBEngine, &object) !=
        plat::S_OK)
        throw std::runtime_error("the engine cannot be created");
    return plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
}

TControlFixture::TControlFixture() {
    if (!home_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    qputenv("BRINDLE_HOME", home_.path().toUtf8());
    plat::InstallJetEngine({QStringLiteral("3.6")}, false);
}

TControlFixture::~TControlFixture() {
    form_.reset();
    plat::ProcessMessages();
    act::RevokeClassesInProcess(cookies_);
    session_.reset();
    qunsetenv("BRINDLE_HOME");
}

void TControlFixture::StartAct(const std::function<void(act::TActStore&)>& records) {
    actFile_ = home_.filePath(QStringLiteral("act/Bench.ADF"));
    {
        const std::unique_ptr<act::TActStore> db = act::TActStore::Create(actFile_, act::Generation::Act2005);
        db->Begin();
        const QString user = db->Insert(act::Entity::Contact, {{"FULLNAME", "Bench User"}, {"LASTNAME", "User"}});
        db->AddUser({"Bench User", "Administrator", user});
        if (records)
            records(*db);
        db->Commit();
    }
    session_ = std::make_unique<act::TActSession>(act::Generation::Act2005);
    session_->OpenDatabase(actFile_);
    session_->SetAlive(true);
    session_->SetControlTab(QStringLiteral("Brindle"));
    cookies_ = act::RegisterClassesInProcess(*session_);
}

void TControlFixture::StartForm(const std::function<void(TBrindle&)>& prepare) {
    form_ = std::make_unique<TBrindle>();
    TBrindle& f = *form_;
    if (prepare)
        prepare(f);
    f.Set_Caption(QStringLiteral("ACTDBFN:") + actFile_);
    plat::ProcessMessages();
    f.ShowTimerTimer();
    plat::ProcessMessages();
    f.Timer1->stop();
}

void TControlFixture::StartControl(const QString& table, const std::function<void(TBrindle&)>& prepare) {
    StartForm([&](TBrindle& f) {
        plat::TIniFile settings(f.SettingsPath + QStringLiteral("BenchTBL_CONTACT_Brindle.INI"));
        settings.WriteString(QStringLiteral("Setup"), QStringLiteral("DefaultDB"), linked_);
        settings.WriteString(QStringLiteral("Setup"), QStringLiteral("DefaultTable"), table);
        if (prepare)
            prepare(f);
    });
    // The polling then opens the table the settings name.
    TBrindle& f = Form();
    f.Timer1Timer();
    plat::ProcessMessages();
    if (!f.KADTable->Active() || f.KADTable->TableName() != table)
        throw std::runtime_error("the control does not show the table " + table.toStdString());
}

int RunControlBenchmarks(int argc, char** argv, const std::function<void()>& release) {
    // The control is a widget; it is never shown here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv, release);
}

}  // namespace bench

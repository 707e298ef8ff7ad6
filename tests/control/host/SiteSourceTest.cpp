// The mail-profile and site kinds of the Data Source Selection dialog: the profiles of the
// registry, mail refused on this platform, and a site read through its web services from a
// responder on the loopback interface (service descriptions, canned answers, the requests it
// was sent; a bad certificate, a server error, garbage, a closed port).
#include "tests/control/host/HostFixture.h"
#include "tests/support/ListSite.h"

#include "datasources/DataSrcU.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>

using namespace plat;
using namespace hosttest;
using namespace testsupport;

namespace {

QStringList Paths(const TLoopbackResponder& responder) {
    QStringList paths;
    for (const TRequest& r : responder.Requests())
        paths << r.Method + ' ' + r.Path;
    return paths;
}

class SiteSource : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        ASSERT_TRUE(responder_.Listen());
        folder_ = IncludeTrailingPathDelimiter(home_.file("local"));
        ForceDirectories(folder_);
    }

    // A dialog with the site kind and the address typed.
    std::unique_ptr<TDataSrcDlg> SiteDialog(const QString& site) {
        auto dlg = std::make_unique<TDataSrcDlg>();
        dlg->DbPath = folder_;
        dlg->SiteTimeoutMs = 5000;
        dlg->SharePointRad->setChecked(true);
        dlg->SharePointSites->setEditText(site);
        return dlg;
    }

    QStringList LocalFiles() const { return QDir(folder_).entryList(QDir::Files); }

    TLoopbackResponder responder_;
    QString folder_;
};

// ---- mail profiles ------------------------------------------------------------------------

TEST_F(SiteSource, MailProfilesComeFromTheRegistryAndMailIsRefused) {
    const QString key = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
    const struct {
        const char* Name;
        bool KeyExists;
        QStringList Profiles;
        const char* Default;  // nullptr: no DefaultProfile value
        QString Remembered;
        QStringList Listed;
        QString Selected;
        QString Expected;
    } cases[] = {
        {"default of the key", true, {"Work", "Home"}, "Home", "", {"Work", "Home"}, "Home", "Home"},
        {"remembered wins", true, {"Work", "Home"}, "Home", "Work", {"Work", "Home"}, "Work", "Home"},
        {"remembered, listed by the caller", true, {"Work", "Home"}, "Home", "Old", {"Old", "Work", "Home"}, "Old", "Home"},
        {"remembered, not listed: default", true, {"Work", "Home"}, "Home", "Gone", {"Work", "Home"}, "Home", "Home"},
        {"no default value", true, {"Work"}, nullptr, "", {"Work"}, "", ""},
        {"no key", false, {}, nullptr, "", {"Microsoft OutLook"}, "Microsoft OutLook", "Microsoft OutLook"},
        {"no key, nothing listed", false, {}, nullptr, "", {}, "", "Microsoft OutLook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegistry reg(HKEY_CURRENT_USER);
        reg.DeleteKey(key);
        if (c.KeyExists) {
            ASSERT_TRUE(reg.OpenKey(key, true));
            if (c.Default)
                reg.WriteString("DefaultProfile", c.Default);
            for (const QString& profile : c.Profiles)
                reg.CreateKey(key + '\\' + profile);
        }
        QStringList found;
        EXPECT_EQ(TDataSrcDlg::GetMailProfiles(found), c.Expected);
        EXPECT_EQ(found, c.Profiles);

        TDataSrcDlg dlg;
        const QStringList before = c.Listed.mid(0, c.Listed.size() - static_cast<qsizetype>(c.Profiles.size()));
        dlg.OutlookProfiles->addItems(before);
        dlg.OutlookProfile = c.Remembered;
        dlg.FormShow();
        QStringList items;
        for (int i = 0; i < dlg.OutlookProfiles->count(); ++i)
            items << dlg.OutlookProfiles->itemText(i);
        EXPECT_EQ(items, c.Listed);
        EXPECT_EQ(dlg.OutlookProfiles->currentText(), c.Selected);
        EXPECT_EQ(dlg.OutlookProfile, c.Selected.isEmpty() ? c.Remembered : c.Selected);
    }

    // Neither the button nor OK makes anything: this platform has no mail store to link.
    ScopedUi ui;
    TDataSrcDlg dlg;
    dlg.DbPath = folder_;
    dlg.OutlookProfiles->addItem("Work");
    dlg.OutlookRad->setChecked(true);
    dlg.OutlookBtn->click();
    EXPECT_FALSE(dlg.OKBtnClick());
    const QString refusal = "Outlook/Exchange folders are not available on this platform.";
    EXPECT_EQ(ui.MessageTexts(), QStringList({refusal, refusal}));
    EXPECT_TRUE(LocalFiles().isEmpty());
    EXPECT_FALSE(dlg.MasterDB->Connected());
}

// ---- sites ----------------------------------------------------------------------------------

TEST_F(SiteSource, ASiteGetsAnEmptyLocalDatabaseAndItsListsAndViewsAreRead) {
    responder_.SetScript(ListSite(TwoLists()));
    const QString site = responder_.Base() + "/sites/team";
    ScopedUi ui;
    auto dlg = SiteDialog(site);
    ASSERT_TRUE(dlg->OKBtnClick());
    EXPECT_TRUE(ui.MessageTexts().isEmpty()) << ui.MessageTexts().join('|').toStdString();

    const QString local = folder_ + "http127001" + QString::number(responder_.serverPort()) + "sitesteam.mdb";
    EXPECT_EQ(TDataSrcDlg::SiteDatabaseName(site), ExtractFileName(local));
    EXPECT_TRUE(dlg->MasterDB->Connected());
    EXPECT_EQ(dlg->MasterDB->DatabaseType(), "Access");
    EXPECT_EQ(dlg->MasterDB->Database(), local);
    EXPECT_TRUE(dlg->MasterDB->TableNames().isEmpty()) << "nothing is linked from a site";
    EXPECT_EQ(dlg->SPSite, site);

    // The endpoints and actions are those of the descriptions; each list's views are asked for.
    EXPECT_EQ(Paths(responder_), QStringList({"GET /sites/team/_vti_bin/Lists.asmx?WSDL",
                                              "GET /sites/team/_vti_bin/Views.asmx?WSDL", "POST /svc/lists",
                                              "POST /svc/views", "POST /svc/views"}));
    ASSERT_EQ(responder_.Requests().size(), 5);
    EXPECT_EQ(responder_.Requests()[2].Action, "\"" + kSoapNs + "GetListCollection\"");
    EXPECT_TRUE(responder_.Requests()[2].Body.contains("<GetListCollection xmlns=\"" + kSoapNs.toUtf8() + "\""));
    EXPECT_EQ(responder_.Requests()[3].Action, "\"" + kSoapNs + "GetViewCollection\"");
    EXPECT_EQ(ViewListNames(responder_.Requests()), QStringList({"Tasks", "R&D Notes"}));

    // Not forced, a second OK on the same site finds its database connected and asks nothing.
    ASSERT_TRUE(dlg->OKBtnClick());
    EXPECT_EQ(responder_.Requests().size(), 5);
}

TEST_F(SiteSource, FailuresOfTheSiteLeaveTheLocalDatabaseConnectedAndEmpty) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedSite = QStringLiteral("http://127.0.0.1:%1/sites/team").arg(closed.serverPort());
    closed.close();
    const QByteArray fault = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>Access denied"
                             "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
    // Neither a file named by an outside entity nor a bomb of nested entities is expanded: such
    // an answer is refused whole.
    const auto withEntities = [](const QByteArray& declarations, const QByteArray& title) {
        return "<?xml version=\"1.0\"?><!DOCTYPE x [" + declarations + "]>"
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
               "<GetListCollectionResponse><GetListCollectionResult><Lists><List Title=\"" + title + "\"/>"
               "</Lists></GetListCollectionResult></GetListCollectionResponse></soap:Body></soap:Envelope>";
    };
    QByteArray bomb = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l").append(QByteArray::number(i - 1)).append(';').repeated(10) + "\">";
    const auto siteWith = [](TLoopbackResponder::Script base, QString path, TAnswer answer) {
        return [base, path, answer](const TRequest& r) { return r.Path == path ? answer : base(r); };
    };
    const struct {
        const char* Name;
        TLoopbackResponder::Script Script;
        QString Site;  // empty: the responder's
        QStringList Views;
    } cases[] = {
        {"closed port", {}, closedSite, {}},
        {"description is garbage", siteWith(ListSite(TwoLists()), "/sites/team/_vti_bin/Lists.asmx?WSDL", {200, "\x01garbage<<"}), {}, {}},
        {"server error with a fault", siteWith(ListSite(TwoLists()), "/svc/lists", {500, fault}), {}, {}},
        {"server error without a body", siteWith(ListSite(TwoLists()), "/svc/lists", {500, {}}), {}, {}},
        {"answer is garbage", ListSite("<soap:Envelope"), {}, {}},
        {"no description", [](const TRequest&) { return TAnswer{404, "<html/>"}; }, {}, {}},
        {"an outside entity", ListSite(withEntities("<!ENTITY secret SYSTEM \"file:///etc/hostname\">", "a&secret;")), {}, {}},
        {"an entity bomb", ListSite(withEntities(bomb, "a&l9;")), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        responder_.ClearRequests();
        responder_.SetScript(c.Script);
        const QString site = c.Site.isEmpty() ? responder_.Base() + "/sites/team" : c.Site;
        ScopedUi ui;
        auto dlg = SiteDialog(site);
        ASSERT_TRUE(dlg->OKBtnClick());
        EXPECT_TRUE(ui.MessageTexts().isEmpty()) << ui.MessageTexts().join('|').toStdString();
        EXPECT_TRUE(dlg->MasterDB->Connected());
        EXPECT_EQ(dlg->MasterDB->Database(), folder_ + TDataSrcDlg::SiteDatabaseName(site));
        EXPECT_TRUE(FileExists(dlg->MasterDB->Database()));
        EXPECT_EQ(ViewListNames(responder_.Requests()), c.Views);
    }
}

TEST_F(SiteSource, ABadCertificateStopsTheSiteBeforeAnythingIsSent) {
    QTemporaryDir keys;
    const QString cert = keys.filePath("cert.pem");
    const QString key = keys.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-keyout", key, "-out", cert});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile certFile(cert), keyFile(key);
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslKey privateKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    ASSERT_FALSE(privateKey.isNull());
    responder_.SetCertificate(QSslCertificate(&certFile, QSsl::Pem), privateKey);
    responder_.SetScript(ListSite(TwoLists()));

    const QString site = responder_.Base() + "/sites/team";
    ScopedUi ui;
    auto dlg = SiteDialog(site);
    ASSERT_TRUE(dlg->OKBtnClick());
    EXPECT_TRUE(ui.MessageTexts().isEmpty());
    EXPECT_TRUE(responder_.Requests().isEmpty()) << "no request passes an unchecked certificate";
    EXPECT_TRUE(dlg->MasterDB->Connected());
    EXPECT_EQ(dlg->MasterDB->Database(), folder_ + "https127001" + QString::number(responder_.serverPort()) + "sitesteam.mdb");
}

TEST_F(SiteSource, AddressesThatAreNoPlainWebAddressAreRefusedBeforeAnythingIsWritten) {
    responder_.SetScript(ListSite(TwoLists()));
    const QString port = QString::number(responder_.serverPort());
    const struct {
        QString Site;
        const char* Message;
    } cases[] = {
        {"http://ann:s3cret@127.0.0.1:" + port + "/sites/team", "A site address must not hold a user name or password"},
        {"https://ann@127.0.0.1:" + port + "/", "A site address must not hold a user name or password"},
        {"ftp://127.0.0.1:" + port + "/sites", "A site address is an http:// or https:// address"},
        {"file:///etc", "A site address is an http:// or https:// address"},
        {"127.0.0.1/sites/team", "A site address is an http:// or https:// address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Site.toStdString());
        ScopedUi ui;
        auto dlg = SiteDialog(c.Site);
        dlg->SPSite = "kept";
        dlg->OKBtn->click();
        EXPECT_NE(dlg->result(), mrOk);
        const QStringList shown = ui.MessageTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(c.Message)) << shown[0].toStdString();
        EXPECT_FALSE(shown[0].contains("s3cret"));
        EXPECT_EQ(dlg->SPSite, "kept");
        EXPECT_FALSE(dlg->MasterDB->Connected());
        EXPECT_TRUE(LocalFiles().isEmpty());
        EXPECT_TRUE(responder_.Requests().isEmpty());
    }
}

TEST_F(SiteSource, ALocalDatabaseThatCannotBeMadeIsShownAndTheDialogStaysOpen) {
    responder_.SetScript(ListSite(TwoLists()));
    QFile blocker(home_.file("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ScopedUi ui;
    auto dlg = SiteDialog(responder_.Base() + "/sites/team");
    dlg->DbPath = home_.file("blocker/");  // a file where the folder should be
    dlg->OKBtn->click();
    EXPECT_NE(dlg->result(), mrOk);
    const QStringList shown = ui.MessageTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("The local database of the site could not be made:\r\n" + home_.file("blocker/")))
        << shown[0].toStdString();
    EXPECT_FALSE(dlg->MasterDB->Connected());
    EXPECT_TRUE(responder_.Requests().isEmpty()) << "the site is not asked without its database";
}

TEST_F(SiteSource, TheControlLinksTheSiteAndSaysThatNothingCameOfIt) {
    responder_.SetScript(ListSite(TwoLists()));
    StartWithAnn(act::Generation::Act2005);
    TBrindle& f = Form();
    const QString site = responder_.Base() + "/sites/team";
    ui_.AnswerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDataSrcDlg&>(d);
        dlg.SharePointRad->setChecked(true);
        dlg.SharePointSites->setEditText(site);
        dlg.OKBtn->click();
        return dlg.result();
    });
    f.OpenDBBtnClick();
    Pump();
    EXPECT_TRUE(ui_.MessageTexts().contains("Could not establish connection with: " + site)) << ui_.MessageTexts().join('|').toStdString();
    EXPECT_EQ(f.DataSrcIndex, 4);
    EXPECT_EQ(f.SourceSite, site);
    EXPECT_EQ(f.KADDatabase->DatabaseType(), "Access");
    EXPECT_EQ(ExtractFileName(f.KADDatabase->Database()), TDataSrcDlg::SiteDatabaseName(site));
    EXPECT_EQ(ViewListNames(responder_.Requests()), QStringList({"Tasks", "R&D Notes"}));
    EXPECT_EQ(SetupValue(f.SettingsINI, "LastSP"), site);
}

}  // namespace

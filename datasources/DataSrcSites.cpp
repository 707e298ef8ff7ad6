// The mail-profile list and the site kind of the Data Source Selection dialog.
#include "datasources/DataSrcU.h"

#include "control/HelperU.h"
#include "platform/files/Files.h"
#include "platform/office/SiteServices.h"
#include "platform/registry/Registry.h"

#include <QComboBox>

using namespace plat;

// Returns true unconditionally, so GetMailProfiles always reads the first of its two keys.
bool TDataSrcDlg::IsWindowsNT() { return true; }

// Appends the subkey names of the current user's profiles key, one per profile, and returns that
// key's DefaultProfile value. When the key cannot be opened, profiles is left unchanged and a
// fixed name is returned, which FormShow selects only if the list already holds it.
QString TDataSrcDlg::GetMailProfiles(QStringList& profiles) {
    const QString key = IsWindowsNT()
                            ? QStringLiteral("\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles")
                            : QStringLiteral("\\Software\\Microsoft\\Windows Messaging Subsystem\\Profiles");
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(key))
        return QStringLiteral("Microsoft OutLook");
    profiles << reg.GetKeyNames();
    return reg.ReadString(QStringLiteral("DefaultProfile"));
}

QString TDataSrcDlg::SiteDatabaseName(const QString& site) {
    QString name;
    for (const QChar c : site.toLower())
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
            name += c;
    return name + QStringLiteral(".mdb");
}

// Makes MasterDB the site's local database under DbPath, creating the file when it is absent, then
// traces the site's lists and views. Returns false only for a refused address; a missing DbPath or
// a failure to create or connect the file throws. Without force, a connection already open on that
// same file is kept as it is.
bool TDataSrcDlg::ReadSharePointLists(bool force) {
    const QString site = SharePointSites->currentText().trimmed();
    if (site.isEmpty())
        return true;
    // The address is requested and names a local file: only a plain web address is taken, and
    // one holding a login would leave it in the settings, the recent list and the file name.
    if (const QString problem = SiteAddressProblem(site); !problem.isEmpty()) {
        refuse(problem);
        return false;
    }
    if (DbPath.isEmpty())
        throw Exception(QStringLiteral("There is no folder for the site's local database."));
    const QString local = IncludeTrailingPathDelimiter(DbPath) + SiteDatabaseName(site);
    if (!force && MasterDB->Connected() && MasterDB->DatabaseType() == QLatin1String("Access") &&
        MasterDB->Database() == local)
        return true;

    const TBusyCursor busy;
    try {
        MasterDB->SetConnected(false);
        MasterDB->SetDatabaseType(QStringLiteral("Access"));
        MasterDB->SetLoginPrompt(false);
        if (!FileExists(local))
            MasterDB->CreateAccessDatabase(local, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), QString(),
                                           QStringLiteral("40"), false);
        MasterDB->SetDatabase(local);
        MasterDB->SetConnected(true);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("The local database of the site could not be made:\r\n") + local +
                        QStringLiteral("\r\n") + e.Message());
    }

    // The site's lists and views are read as the site offers them; nothing is kept of them, and
    // an unreachable site leaves the local database connected and empty.
    try {
        const QString services = site.endsWith('/') ? site.chopped(1) : site;
        TSoapClient lists;
        TSoapClient views;
        lists.TimeoutMs = views.TimeoutMs = SiteTimeoutMs;
        lists.SetWSDLLocation(QUrl(services + QStringLiteral("/_vti_bin/Lists.asmx?WSDL")), QStringLiteral("Lists"),
                              QStringLiteral("ListsSoap"));
        views.SetWSDLLocation(QUrl(services + QStringLiteral("/_vti_bin/Views.asmx?WSDL")), QStringLiteral("Views"),
                              QStringLiteral("ViewsSoap"));
        const TXmlElement XMLDoc = lists.Call(QStringLiteral("GetListCollection"));
        for (const TXmlElement& list : XMLDoc.Children) {
            const QString title = list.Attribute(QStringLiteral("Title"));
            // One view request is made per list, by its Title, and only the first view returned is
            // traced.
            const TXmlElement XMLDocViews =
                views.Call(QStringLiteral("GetViewCollection"), {{QStringLiteral("listName"), title}});
            const TXmlElement* view = XMLDocViews.Children.isEmpty() ? nullptr : &XMLDocViews.Children.first();
            DebugTrace(QStringLiteral("ReadSharePointLists: ") + title + ' ' + list.Attribute(QStringLiteral("ID")) + ' ' +
                       list.Attribute(QStringLiteral("Name")) + QStringLiteral(" view ") +
                       (view ? view->Attribute(QStringLiteral("Name")) + ' ' + view->Attribute(QStringLiteral("DisplayName"))
                             : QString()));
        }
    } catch (const Exception& e) {
        // Only the platform Exception is caught here; the failure is traced and the connected
        // local database is kept, so OK still succeeds.
        DebugTrace(QStringLiteral("EXCEPT ReadSharePointLists: ") + e.Message());
    }
    return true;
}

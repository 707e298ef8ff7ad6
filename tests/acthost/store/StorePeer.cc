// A second process beside the host, as the tab installer is: reaches ACT! only through the
// registry store. Each argument is one step; each answer is printed as "key=value".
//   app                     the application object's answers
//   event                   IsHostActive of the event control
//   current                 the plug-in's record shown (TBL_CONTACT)
//   set:<id>:<column>:<v>   the plug-in's SetContactData
//   hold:<file>:<id>:<kept>:<lost>
//                           a host's writes on the file: the contact's CITY set to kept and
//                           committed, then in a transaction a new contact "lost" whose
//                           memo is too large for the page cache, so that part of it reaches
//                           the log uncommitted, and the CITY set to lost; answers
//                           "Holding=1" and waits to be killed
//   writes:<file>:<id>:<n>  a host's grouped writes on the file: the contact's CITY set to
//                           "1" to "<n>", the event loop turning after every fifth; answers
//                           "Written=<n>"
#include "acthost/store/ActStore.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/OleVariant.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

using namespace plat;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    try {
        for (const QString& step : app.arguments().mid(1)) {
            if (step == "app") {
                const OleVariant act = CreateOleObject("ACTOLE.APPOBJECT");
                out << "IsDBOpen=" << (act.Call("IsDBOpen").ToBool() ? "1" : "0") << '\n';
                out << "User=" << act.Call("GetCurrentUserName").ToString() << '\n';
                out << "DB=" << act.Call("GetOpenDBName").ToString() << '\n';
                out << "Views=" << (VarIsEmpty(act.Get("Views")) ? "0" : "1") << '\n';
                out << "TabFolder=" << act.Get("Preferences").Call("GetDefaultLocation", 11).ToString() << '\n';
            } else if (step == "event") {
                const OleVariant event(
                    Variant(CreateComObject(StringToGUID("{7A769383-0D93-11D1-B268-444553540000}")).get()));
                out << "IsHostActive=" << (event.Invoke(3, DISPATCH_METHOD).ToBool() ? "1" : "0") << '\n';
            } else if (step == "current") {
                const OleVariant net(
                    Variant(CreateComObject(StringToGUID("{6C37EF41-4ACC-4F96-9003-0C58D27701B2}")).get()));
                out << "Current=" << net.Invoke(4, DISPATCH_METHOD, {Variant("TBL_CONTACT")}).ToString() << '\n';
            } else if (step.startsWith("set:")) {
                const QStringList parts = step.split(':');
                const OleVariant net(
                    Variant(CreateComObject(StringToGUID("{6C37EF41-4ACC-4F96-9003-0C58D27701B2}")).get()));
                net.Invoke(2, DISPATCH_METHOD,
                           {Variant(parts.value(1)), Variant("TBL_CONTACT"), Variant(parts.value(2)),
                            Variant(parts.value(3))});
                out << "Set=1\n";
            } else if (step.startsWith("hold:")) {
                const QStringList parts = step.split(':');
                const std::unique_ptr<act::TActStore> store = act::TActStore::Open(parts.value(1));
                store->SetGroupedWrites(true);
                store->Update(act::Entity::Contact, parts.value(2), {{"CITY", parts.value(3)}});
                store->Flush();
                // The rest in one transaction, which no time bound of the grouping commits
                // while the machine is slow; the insert is stored by the update after it.
                store->Begin();
                store->Insert(act::Entity::Contact, {{"FULLNAME", parts.value(4)}, {"USER10", QString(1 << 23, 'x')}});
                store->Update(act::Entity::Contact, parts.value(2), {{"CITY", parts.value(4)}});
                out << "Holding=1\n";
                out.flush();
                for (;;)
                    QThread::sleep(60);
            } else if (step.startsWith("writes:")) {
                const QStringList parts = step.split(':');
                const std::unique_ptr<act::TActStore> store = act::TActStore::Open(parts.value(1));
                store->SetGroupedWrites(true);
                const int n = parts.value(3).toInt();
                for (int i = 1; i <= n; ++i) {
                    store->Update(act::Entity::Contact, parts.value(2), {{"CITY", QString::number(i)}});
                    if (i % 5 == 0)
                        QCoreApplication::processEvents();
                }
                store->Flush();
                out << "Written=" << n << '\n';
            }
        }
    } catch (const Exception& e) {
        out << "ERROR=" << e.Message() << '\n';
        return 1;
    }
    return 0;
}

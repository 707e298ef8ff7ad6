// Another user of a database file, in a process of its own: opens the file through the engine
// and runs each argument after the first (the file) as a Jet statement. Prints "Done" after the
// last one, or "Failed <number> <text>".
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace plat;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    try {
        void* object = nullptr;
        OleCheck(CoCreateInstance(CLSIDFromProgID("DAO.DBEngine.36"), dao::IID_DBEngine, &object));
        const ComPtr<dao::DBEngine> engine = ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
        const dao::DatabasePtr db = engine->OpenDatabase(arguments.value(1), false, false, "");
        for (const QString& statement : arguments.mid(2))
            db->Execute(statement);
        db->Close();
        out << "Done\n";
    } catch (const dao::EDaoError& e) {
        out << "Failed " << e.Number() << ' ' << e.Message() << '\n';
        return 1;
    }
    return 0;
}

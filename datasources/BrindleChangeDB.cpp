// Connecting the database of the record in view.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"

using namespace plat;

void TBrindle::ChangeDB(TTableObj&, bool) { DebugTrace(QStringLiteral("ChangeDB")); }
void TBrindle::KADDatabaseLogin(TKADaoDatabase&, TStringList&) { DebugTrace(QStringLiteral("KADDatabaseLogin")); }

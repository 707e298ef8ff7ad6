// Grid layouts, kept per table in the layout INI of the database.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"

using namespace plat;

void TBrindle::RestoreDefaults1Click() { DebugTrace(QStringLiteral("RestoreDefaults1Click")); }
void TBrindle::RestoreGrid2DefaultsClick() { DebugTrace(QStringLiteral("RestoreGrid2DefaultsClick")); }
void TBrindle::MySaveLayout(TDBGrid*, const QString& section) { DebugTrace(QStringLiteral("MySaveLayout ") + section); }
void TBrindle::MyLoadLayout(TDBGrid*, const QString& section) { DebugTrace(QStringLiteral("MyLoadLayout ") + section); }

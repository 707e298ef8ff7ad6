// The table list and the active table.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"

using namespace plat;

void TBrindle::TableListChange() { DebugTrace(QStringLiteral("TableListChange")); }
void TBrindle::TableListDrawItem(int, QPainter*, const QRect&, int) { DebugTrace(QStringLiteral("TableListDrawItem")); }
void TBrindle::TableListMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) { DebugTrace(QStringLiteral("TableListMouseDown")); }
void TBrindle::KADTableBeforeOpen(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableBeforeOpen")); }
void TBrindle::KADTableAfterOpen(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableAfterOpen")); }
void TBrindle::KADTableBeforeClose(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableBeforeClose")); }
void TBrindle::KADTableAfterClose(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableAfterClose")); }
void TBrindle::KADDatabaseAfterConnect(TKADaoDatabase&) { DebugTrace(QStringLiteral("KADDatabaseAfterConnect")); }
void TBrindle::TablemenuPopup() { DebugTrace(QStringLiteral("TablemenuPopup")); }
void TBrindle::SetupGrid() { DebugTrace(QStringLiteral("SetupGrid")); }

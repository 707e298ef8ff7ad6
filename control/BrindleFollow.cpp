// Record following: the row filter from the link pairs, the scratch master fields and the mode.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"

using namespace plat;

void TBrindle::ContactChange(const QString&, bool) { DebugTrace(QStringLiteral("ContactChange")); }
void TBrindle::ModeBtnClick() { DebugTrace(QStringLiteral("ModeBtnClick")); }
void TBrindle::UMToggleMode() { DebugTrace(QStringLiteral("UMToggleMode")); }
void TBrindle::ApplyCurrentContactData(const QString&) { DebugTrace(QStringLiteral("ApplyCurrentContactData")); }
QString TBrindle::RecordPositionText(db::TDataSet&) { return QStringLiteral("0/0"); }
void TBrindle::SetupMasterFields() { DebugTrace(QStringLiteral("SetupMasterFields")); }

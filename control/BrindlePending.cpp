// Commands and handlers whose work is not built yet: each traces its name.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"

void TBrindle::ActiveFormKeyDown(int&, Qt::KeyboardModifiers) { DebugTrace(QStringLiteral("ActiveFormKeyDown")); }
void TBrindle::SQLBtnClick() { DebugTrace(QStringLiteral("SQLBtnClick")); }
void TBrindle::UpdateBtnClick() { DebugTrace(QStringLiteral("UpdateBtnClick")); }
void TBrindle::SyncDBBtnClick() { DebugTrace(QStringLiteral("SyncDBBtnClick")); }
void TBrindle::FormsBtnClick() { DebugTrace(QStringLiteral("FormsBtnClick")); }
void TBrindle::ReportsBtnClick() { DebugTrace(QStringLiteral("ReportsBtnClick")); }
void TBrindle::NavigatorRefreshClick() { DebugTrace(QStringLiteral("NavigatorRefreshClick")); }
void TBrindle::Grid1ColEnter() { DebugTrace(QStringLiteral("Grid1ColEnter")); }
void TBrindle::Grid1DrawDataCell(QPainter*, const QRect&, db::TField*, int) { DebugTrace(QStringLiteral("Grid1DrawDataCell")); }
void TBrindle::Grid2ColEnter() { DebugTrace(QStringLiteral("Grid2ColEnter")); }
void TBrindle::Grid2DrawDataCell(QPainter*, const QRect&, db::TField*, int) { DebugTrace(QStringLiteral("Grid2DrawDataCell")); }
void TBrindle::KADTableBeforeInsert(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableBeforeInsert")); }
void TBrindle::KADTableAfterInsert(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableAfterInsert")); }
void TBrindle::KADTableNewRecord(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableNewRecord")); }
void TBrindle::KADTableAfterScroll(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableAfterScroll")); }
void TBrindle::EventTimerTimer() { DebugTrace(QStringLiteral("EventTimerTimer")); }
void TBrindle::JvScheduledXEventsEndEvent() { DebugTrace(QStringLiteral("JvScheduledXEventsEndEvent")); }
void TBrindle::Lookupselectedrecords1Click() { DebugTrace(QStringLiteral("Lookupselectedrecords1Click")); }
void TBrindle::LookupALLRecords1Click() { DebugTrace(QStringLiteral("LookupALLRecords1Click")); }
void TBrindle::RefreshDatabase1Click() { DebugTrace(QStringLiteral("RefreshDatabase1Click")); }
void TBrindle::Export1Click() { DebugTrace(QStringLiteral("Export1Click")); }
void TBrindle::Options1Click() { DebugTrace(QStringLiteral("Options1Click")); }
void TBrindle::DefineQueryParams1Click() { DebugTrace(QStringLiteral("DefineQueryParams1Click")); }
// Unlinking also empties DefaultDB, so that the next WriteINI records "no database".
void TBrindle::UnlinkthisDatabase1Click() { DebugTrace(QStringLiteral("UnlinkthisDatabase1Click")); }
void TBrindle::LinkExternalTable1Click() { DebugTrace(QStringLiteral("LinkExternalTable1Click")); }
void TBrindle::OpenExcelSource(const QString&) { DebugTrace(QStringLiteral("OpenExcelSource")); }
void TBrindle::PresetQueryParams() { DebugTrace(QStringLiteral("PresetQueryParams")); }

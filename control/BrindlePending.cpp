// Commands and handlers whose work is not built yet: each traces its name.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"

void TBrindle::ActiveFormKeyDown(int&, Qt::KeyboardModifiers) { DebugTrace(QStringLiteral("ActiveFormKeyDown")); }
void TBrindle::NewDBBtnClick() { DebugTrace(QStringLiteral("NewDBBtnClick")); }
void TBrindle::FormView1Click() { DebugTrace(QStringLiteral("FormView1Click")); }
void TBrindle::SQLBtnClick() { DebugTrace(QStringLiteral("SQLBtnClick")); }
void TBrindle::UpdateBtnClick() { DebugTrace(QStringLiteral("UpdateBtnClick")); }
void TBrindle::SyncDBBtnClick() { DebugTrace(QStringLiteral("SyncDBBtnClick")); }
void TBrindle::FormsBtnClick() { DebugTrace(QStringLiteral("FormsBtnClick")); }
void TBrindle::ReportsBtnClick() { DebugTrace(QStringLiteral("ReportsBtnClick")); }
void TBrindle::NavigatorRefreshClick() { DebugTrace(QStringLiteral("NavigatorRefreshClick")); }
void TBrindle::HelpBtnClick() { DebugTrace(QStringLiteral("HelpBtnClick")); }
void TBrindle::AbortBtnClick() { DebugTrace(QStringLiteral("AbortBtnClick")); }
void TBrindle::SearchBtnClick() { DebugTrace(QStringLiteral("SearchBtnClick")); }
void TBrindle::edSearchChange() { DebugTrace(QStringLiteral("edSearchChange")); }
void TBrindle::DetailListChange() { DebugTrace(QStringLiteral("DetailListChange")); }
void TBrindle::DetailListClick() { DebugTrace(QStringLiteral("DetailListClick")); }
void TBrindle::MasterDetailBtnClick() { DebugTrace(QStringLiteral("MasterDetailBtnClick")); }
void TBrindle::Grid1CellClick(int) { DebugTrace(QStringLiteral("Grid1CellClick")); }
void TBrindle::Grid1ColEnter() { DebugTrace(QStringLiteral("Grid1ColEnter")); }
void TBrindle::Grid1DrawDataCell(QPainter*, const QRect&, db::TField*, int) { DebugTrace(QStringLiteral("Grid1DrawDataCell")); }
void TBrindle::Grid1DrawColumnCell(QPainter*, const QRect&, int, db::TField*, int) { DebugTrace(QStringLiteral("Grid1DrawColumnCell")); }
void TBrindle::Grid1DblClick() { DebugTrace(QStringLiteral("Grid1DblClick")); }
void TBrindle::Grid1Enter() { DebugTrace(QStringLiteral("Grid1Enter")); }
void TBrindle::Grid1KeyDown(int&, Qt::KeyboardModifiers) { DebugTrace(QStringLiteral("Grid1KeyDown")); }
void TBrindle::Grid1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) { DebugTrace(QStringLiteral("Grid1MouseDown")); }
void TBrindle::Grid1TitleClick(int) { DebugTrace(QStringLiteral("Grid1TitleClick")); }
void TBrindle::Grid1ShowEditor(bool&) { DebugTrace(QStringLiteral("Grid1ShowEditor")); }
void TBrindle::Grid1TitleBtnClick(int, db::TField*) { DebugTrace(QStringLiteral("Grid1TitleBtnClick")); }
void TBrindle::Grid1ApplyCellAttribute(db::TField*, QFont&, QColor&, QColor&, int) { DebugTrace(QStringLiteral("Grid1ApplyCellAttribute")); }
void TBrindle::Grid2CellClick(int) { DebugTrace(QStringLiteral("Grid2CellClick")); }
void TBrindle::Grid2ColEnter() { DebugTrace(QStringLiteral("Grid2ColEnter")); }
void TBrindle::Grid2DrawDataCell(QPainter*, const QRect&, db::TField*, int) { DebugTrace(QStringLiteral("Grid2DrawDataCell")); }
void TBrindle::Grid2Enter() { DebugTrace(QStringLiteral("Grid2Enter")); }
void TBrindle::Grid2MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) { DebugTrace(QStringLiteral("Grid2MouseDown")); }
void TBrindle::Grid2TitleClick(int) { DebugTrace(QStringLiteral("Grid2TitleClick")); }
void TBrindle::KADTableBeforeInsert(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableBeforeInsert")); }
void TBrindle::KADTableAfterInsert(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableAfterInsert")); }
void TBrindle::KADTableNewRecord(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableNewRecord")); }
void TBrindle::KADTableAfterScroll(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableAfterScroll")); }
void TBrindle::KADTable2AfterOpen(db::TDataSet&) { DebugTrace(QStringLiteral("KADTable2AfterOpen")); }
void TBrindle::KADTable2BeforeClose(db::TDataSet&) { DebugTrace(QStringLiteral("KADTable2BeforeClose")); }
void TBrindle::KADTable2AfterClose(db::TDataSet&) { DebugTrace(QStringLiteral("KADTable2AfterClose")); }
void TBrindle::DataSourceDataChange(db::TDataSource&, db::TField*) { DebugTrace(QStringLiteral("DataSourceDataChange")); }
void TBrindle::EventTimerTimer() { DebugTrace(QStringLiteral("EventTimerTimer")); }
void TBrindle::JvScheduledXEventsEndEvent() { DebugTrace(QStringLiteral("JvScheduledXEventsEndEvent")); }
void TBrindle::Grid1MenuPopup() { DebugTrace(QStringLiteral("Grid1MenuPopup")); }
void TBrindle::Lookupselectedrecords1Click() { DebugTrace(QStringLiteral("Lookupselectedrecords1Click")); }
void TBrindle::LookupALLRecords1Click() { DebugTrace(QStringLiteral("LookupALLRecords1Click")); }
void TBrindle::HideMenuItemClick() { DebugTrace(QStringLiteral("HideMenuItemClick")); }
void TBrindle::ProtectselectedColumn1Click() { DebugTrace(QStringLiteral("ProtectselectedColumn1Click")); }
void TBrindle::RefreshDatabase1Click() { DebugTrace(QStringLiteral("RefreshDatabase1Click")); }
void TBrindle::Export1Click() { DebugTrace(QStringLiteral("Export1Click")); }
void TBrindle::CopytoClipboard1Click() { DebugTrace(QStringLiteral("CopytoClipboard1Click")); }
void TBrindle::OptionsClick() { DebugTrace(QStringLiteral("OptionsClick")); }
void TBrindle::GridColors1Click() { DebugTrace(QStringLiteral("GridColors1Click")); }
void TBrindle::Options1Click() { DebugTrace(QStringLiteral("Options1Click")); }
void TBrindle::DefineQueryParams1Click() { DebugTrace(QStringLiteral("DefineQueryParams1Click")); }
// Unlinking also empties DefaultDB, so that the next WriteINI records "no database".
void TBrindle::UnlinkthisDatabase1Click() { DebugTrace(QStringLiteral("UnlinkthisDatabase1Click")); }
void TBrindle::LockDB1Click() { DebugTrace(QStringLiteral("LockDB1Click")); }
void TBrindle::DeleteClick() { DebugTrace(QStringLiteral("DeleteClick")); }
void TBrindle::LinkExternalTable1Click() { DebugTrace(QStringLiteral("LinkExternalTable1Click")); }
void TBrindle::Grid2MenuPopup() { DebugTrace(QStringLiteral("Grid2MenuPopup")); }
void TBrindle::DefineLink1Click() { DebugTrace(QStringLiteral("DefineLink1Click")); }
void TBrindle::HideGrid2ColumnClick() { DebugTrace(QStringLiteral("HideGrid2ColumnClick")); }
void TBrindle::GridOptions1Click() { DebugTrace(QStringLiteral("GridOptions1Click")); }
void TBrindle::OpenExcelSource(const QString&) { DebugTrace(QStringLiteral("OpenExcelSource")); }
void TBrindle::SetupGridControls() { DebugTrace(QStringLiteral("SetupGridControls")); }
void TBrindle::PresetQueryParams() { DebugTrace(QStringLiteral("PresetQueryParams")); }

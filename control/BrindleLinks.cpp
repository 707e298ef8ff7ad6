// Linked databases of the record (DBList) and the link pairs.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"

using namespace plat;

void TBrindle::AddLinkedDatabase(const QString&, const QString&, const QString&) { DebugTrace(QStringLiteral("AddLinkedDatabase")); }
void TBrindle::LinkDBBtnClick() { DebugTrace(QStringLiteral("LinkDBBtnClick")); }
void TBrindle::LinkACTFieldsClick() { DebugTrace(QStringLiteral("LinkACTFieldsClick")); }
void TBrindle::ClearLinksShowAllrecords1Click() { DebugTrace(QStringLiteral("ClearLinksShowAllrecords1Click")); }
TTableObj::TTableObj(const QString& databasePath, const QString&) : DatabasePath(databasePath) {}
QString StripDelimiters(const QString& text, QChar) { return text; }
void DeleteRegistryTree(HKEY, const QString&) {}
void TBrindle::RebuildLink(const TStringList&) { DebugTrace(QStringLiteral("RebuildLink")); }
void TBrindle::RebuildLookupLink(const TStringList&) { DebugTrace(QStringLiteral("RebuildLookupLink")); }
QString TBrindle::LinkFile() const { return QString(); }
QString TBrindle::LookupFile() const { return QString(); }
void TBrindle::GridColumnNames(TDBGrid*, TStringList&) {}
void TBrindle::ShowLookupDesigner() { DebugTrace(QStringLiteral("ShowLookupDesigner")); }

// Commands and handlers whose work is not built yet: each traces its name.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"

// Entering a column of the first grid only writes this trace.
void TBrindle::Grid1ColEnter() { DebugTrace(QStringLiteral("Grid1ColEnter")); }
// The painter, rectangle, field and state are unnamed and unused: this handler paints nothing and
// only traces.
void TBrindle::Grid1DrawDataCell(QPainter*, const QRect&, db::TField*, int) { DebugTrace(QStringLiteral("Grid1DrawDataCell")); }
void TBrindle::Grid2ColEnter() { DebugTrace(QStringLiteral("Grid2ColEnter")); }
void TBrindle::Grid2DrawDataCell(QPainter*, const QRect&, db::TField*, int) { DebugTrace(QStringLiteral("Grid2DrawDataCell")); }
// The three table events below only write a trace; the data set passed in is not touched.
void TBrindle::KADTableBeforeInsert(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableBeforeInsert")); }
void TBrindle::KADTableAfterInsert(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableAfterInsert")); }
void TBrindle::KADTableNewRecord(db::TDataSet&) { DebugTrace(QStringLiteral("KADTableNewRecord")); }

// The linked table's rows into ACT! 2005 and later.
#include "control/BrindleImpl1.h"
#include "exchange/ExchangeRun.h"

bool TBrindle::UpdateACTNetFromAccess(plat::TStringList& mapLines, int entity) { return true; }

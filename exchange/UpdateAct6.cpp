// The linked table's rows into ACT! 6.
#include "control/BrindleImpl1.h"
#include "exchange/ExchangeRun.h"

void TBrindle::UpdateACTFromAccess(plat::TStringList& mapLines, int entity) {}

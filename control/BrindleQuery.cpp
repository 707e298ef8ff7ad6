// Query placeholders: ACT! field values in query parameters and saved query texts.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"

using namespace plat;

bool TBrindle::ResolveQueryParam(QString&) { return false; }
bool TBrindle::TranslateQuerySQL(QString&) { return false; }
bool TBrindle::TranslateQueryParams() { return false; }

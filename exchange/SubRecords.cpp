// The sub-records (notes, history, activities, opportunities) a row adds to ACT! 2005 and later.
#include "control/BrindleImpl1.h"

#pragma once
#include <QString>

namespace testsupport {

// The demo's linked orders (a file made by the demo) take no row without a number, since the
// key takes no Null: this gives a row added without one a number of its own ("N" and ten hex
// digits), as a table whose key has a default does, so that tests of transfers can add rows and
// tell them from the demo's ("SO-...").
void NumberNewDemoOrders(const QString& file);

}  // namespace testsupport

#pragma once
// Helpers the automation objects share.
#include "acthost/store/ActSession.h"

#include <optional>

namespace act {

// The saved lookup file (format in ActObjects.h); nullopt for a missing or foreign file.
void SaveLookupFile(const QString& fileName, ViewType view, const QStringList& ids);
std::optional<QStringList> LoadLookupFile(const QString& fileName);

// A date and time in the user's format (or ISO) as ISO text; raises EActError when it is none.
QString IsoOf(const QString& when);

}  // namespace act

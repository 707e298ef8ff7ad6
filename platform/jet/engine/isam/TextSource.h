#pragma once
// The "Text" format: a folder is the database, each of its text files a table (see TextFile.h).
#include "platform/jet/engine/Backends.h"

namespace plat::jet {

// Opens the text database of a folder; raises 3044 for a folder that is not there. The rows of
// a table come in file order, so the n-th row read is the row TTextWriter::Update(n) replaces.
std::unique_ptr<TExternalSource> OpenTextSource(TEngineContext& context, const TConnect& connect,
                                                const QString& folder);

}  // namespace plat::jet

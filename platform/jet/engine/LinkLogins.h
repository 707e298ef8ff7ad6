#pragma once
// Linked tables keep their connect texts without a password: a link's password lives in the
// saved-login store, in a section named after the connect text without the password, and is put
// back when the link opens. A text that still carries its password opens as it stands.
#include "platform/jet/engine/Errors.h"

#include <QString>

namespace plat::jet {

// Moves the password items of a connect text ("PWD", "PASSWORD") into the store and returns the
// text to keep. Raises 3051 when the store refuses the value.
QString KeepLinkPassword(TEngineContext& context, const QString& connect);

// The text a link opens with: the kept text with its stored password, if the store has one.
QString LinkConnectWithPassword(const QString& kept);

}  // namespace plat::jet

/*
 * Builds openers for formats not read here; each keeps the format's name and raises whenever it is
 * called.
 */
#include "platform/jet/engine/isam/UnavailableFormats.h"

namespace plat::jet {

TExternalOpener UnavailableFormat(const QString& type) {
    return [type](TEngineContext& context, const TConnect&, const QString&) -> std::unique_ptr<TExternalSource> {
        context.Raise(errNoIsam, QStringLiteral("%1 files are not available on this platform.").arg(type));
    };
}

}  // namespace plat::jet

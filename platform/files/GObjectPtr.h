#pragma once
// A GLib object (as libgsf hands out), released when its owner goes.
#include <glib-object.h>
#include <memory>

namespace plat {

template <class T>
struct TGObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using TGObject = std::unique_ptr<T, TGObjectUnref<T>>;

}  // namespace plat

#include "platform/com/RunningObjects.h"

#include <map>

namespace plat {
namespace {

struct TRunning {
    CLSID Clsid;
    ComPtr<IUnknown> Object;
};

std::map<uint32_t, TRunning>& table() {
    static std::map<uint32_t, TRunning> running;
    return running;
}

}  // namespace

HRESULT RegisterActiveObject(IUnknown* object, const CLSID& clsid, uint32_t* cookie) {
    if (!object || !cookie)
        return E_POINTER;
    static uint32_t last = 0;
    *cookie = ++last;
    table().emplace(*cookie, TRunning{clsid, ComPtr<IUnknown>(object)});
    return S_OK;
}

HRESULT RevokeActiveObject(uint32_t cookie) { return table().erase(cookie) ? S_OK : E_INVALIDARG; }

HRESULT GetActiveObject(const CLSID& clsid, ComPtr<IUnknown>& object) {
    for (auto it = table().rbegin(); it != table().rend(); ++it) {
        if (it->second.Clsid == clsid) {
            object = it->second.Object;
            return S_OK;
        }
    }
    object = ComPtr<IUnknown>();
    return MK_E_UNAVAILABLE;
}

}  // namespace plat

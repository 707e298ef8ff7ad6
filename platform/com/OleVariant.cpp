#include "platform/com/OleVariant.h"

namespace plat {

ComPtr<IDispatch> OleVariant::object() const {
    ComPtr<IDispatch> d = ToDispatch();
    if (!d)
        throw EVariantError(QStringLiteral("Variant does not reference an automation object"));
    return d;
}

OleVariant OleVariant::Invoke(DISPID dispid, uint16_t flags, DispArgs args) const {
    return InvokeWith(dispid, flags, args);
}

OleVariant OleVariant::InvokeWith(DISPID dispid, uint16_t flags, DispArgs& args) const {
    const ComPtr<IDispatch> d = object();
    Variant result;
    EXCEPINFO info;
    const HRESULT hr = d->Invoke(dispid, flags, args, &result, &info);
    if (hr == DISP_E_EXCEPTION) {
        const HRESULT code = FAILED(info.scode) ? info.scode : DISP_E_EXCEPTION;
        throw EOleException(info.bstrDescription.isEmpty() ? OleErrorText(code) : info.bstrDescription, code,
                            info.bstrSource);
    }
    OleCheck(hr);
    return OleVariant(std::move(result));
}

OleVariant OleVariant::InvokeByName(const QString& name, uint16_t flags, DispArgs args) const {
    DISPID dispid = DISPID_UNKNOWN;
    const HRESULT hr = object()->GetIDsOfNames(name, &dispid);
    if (FAILED(hr))
        throw EOleSysError(QStringLiteral("Method '%1' not supported by automation object").arg(name), hr);
    return Invoke(dispid, flags, std::move(args));
}

}  // namespace plat

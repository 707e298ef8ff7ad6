#pragma once
// Late-bound automation calls on the object a Variant holds, the way the class library's
// Variant calls them:
//
//     OleVariant app = CreateOleObject("ACTOLE.APPOBJECT");
//     OleVariant view = app.Get("Views").Call("GetActive");
//     QString label = db.Get("Contact").Get("Fields").Get("Label", fieldId).ToString();
//     view.Put("Data", 5, "new value");           // indexed put: index, then value
//     net.Invoke(1, DISPATCH_METHOD, {id, table, column});
//
// Arguments go in their natural order; Variant::ByRef(v) passes v for the member to write
// back into. A member that raised gives EOleException (its description, code and source);
// any other failure EOleSysError with the code's text; a Variant that holds no object
// raises EVariantError.
#include "platform/com/Variant.h"

namespace plat {

class OleVariant : public Variant {
public:
    using Variant::Variant;
    OleVariant() = default;
    OleVariant(const Variant& v) : Variant(v) {}
    OleVariant(Variant&& v) : Variant(std::move(v)) {}

    // A method call (DISPATCH_METHOD | DISPATCH_PROPERTYGET).
    template <class... A>
    OleVariant Call(const QString& name, A&&... args) const {
        return InvokeByName(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(std::forward<A>(args))...});
    }
    // A property read, with index arguments if the property has them.
    template <class... A>
    OleVariant Get(const QString& name, A&&... args) const {
        return InvokeByName(name, DISPATCH_PROPERTYGET, {Variant(std::forward<A>(args))...});
    }
    // A property write: the index arguments, if any, then the value.
    template <class... A>
    void Put(const QString& name, A&&... indexThenValue) const {
        static_assert(sizeof...(A) > 0, "Put needs a value");
        InvokeByName(name, DISPATCH_PROPERTYPUT, {Variant(std::forward<A>(indexThenValue))...});
    }
    // A call by dispatch id.
    OleVariant Invoke(DISPID dispid, uint16_t flags, DispArgs args = {}) const;
    // The same with arguments the caller keeps: a caller making call after call with the
    // same few arguments sets them in place rather than building a list for every call.
    // The member may have written into them (by-reference arguments).
    OleVariant InvokeWith(DISPID dispid, uint16_t flags, DispArgs& args) const;

    OleVariant InvokeByName(const QString& name, uint16_t flags, DispArgs args) const;

private:
    ComPtr<IDispatch> object() const;
};

}  // namespace plat

#pragma once
// The base of automation objects: IDispatch over a table of members that the object's
// constructor fills, each with its name, dispatch id and a function.
//
//     TContact() : TAutoObject("ACTOLE.CONTACT") {
//         Method("GoTo", 12, 1, [this](DispArgs& a) { GoTo(a[0].ToString()); return Variant(); });
//         Property("Name", 3, [this] { return Variant(name_); },
//                  [this](const Variant& v) { name_ = v.ToString(); });
//         IndexedProperty("Data", 4, 1, [this](DispArgs& a) { return Variant(Data(a[0].ToInt())); });
//     }
//
// Dispatch rules: DISPATCH_METHOD or DISPATCH_PROPERTYGET reach a method or a property's
// getter; DISPATCH_PROPERTYPUT(REF) reaches a property's setter, with the index arguments
// followed by the value. A member without that kind of access gives DISP_E_MEMBERNOTFOUND;
// a call with a number of arguments outside the member's range DISP_E_BADPARAMCOUNT.
// An exception thrown by a member becomes DISP_E_EXCEPTION, its message the description of
// the exception info, the object's source name its source.
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"

#include <QHash>
#include <functional>
#include <unordered_map>
#include <vector>

namespace plat {

class TAutoObject : public TComObject<IDispatch> {
public:
    HRESULT GetIDsOfNames(const QString& name, DISPID* dispid) override;
    HRESULT Invoke(DISPID dispid, uint16_t flags, DispArgs& args, Variant* result, EXCEPINFO* excepInfo) override;

protected:
    // source: the name the object's exceptions are reported under (its ProgID or class name).
    explicit TAutoObject(QString source, TComModule* module = nullptr);

    // The number of arguments a member takes: exactly n, or min to max.
    struct ArgCount {
        int Min;
        int Max;
        ArgCount(int n) : Min(n), Max(n) {}
        ArgCount(int min, int max) : Min(min), Max(max) {}
    };
    using MethodFn = std::function<Variant(DispArgs& args)>;
    using GetterFn = std::function<Variant()>;
    using SetterFn = std::function<void(const Variant& value)>;
    using IndexedGetterFn = std::function<Variant(DispArgs& index)>;
    using IndexedSetterFn = std::function<void(DispArgs& index, const Variant& value)>;

    // Members. A member given no dispatch id (or DISPID_UNKNOWN) gets the next one above the
    // highest id in the table. A name or id used twice raises plat::Exception. A property
    // without a setter is read-only; one without a getter (nullptr) write-only.
    void Method(const QString& name, DISPID id, ArgCount args, MethodFn fn);
    void Method(const QString& name, ArgCount args, MethodFn fn);
    void Property(const QString& name, DISPID id, GetterFn get, SetterFn put = nullptr);
    void Property(const QString& name, GetterFn get, SetterFn put = nullptr);
    void IndexedProperty(const QString& name, DISPID id, ArgCount index, IndexedGetterFn get,
                         IndexedSetterFn put = nullptr);
    void IndexedProperty(const QString& name, ArgCount index, IndexedGetterFn get, IndexedSetterFn put = nullptr);
    // A plain getter or setter as an indexed one without index arguments (null stays null).
    static IndexedGetterFn WithoutIndex(GetterFn get);
    static IndexedSetterFn WithoutIndex(SetterFn put);

    // A further interface id (a dispinterface of the object) that QueryInterface answers with
    // this IDispatch.
    void AddInterface(const IID& iid);

    bool Serves(const IID& iid) const override;

private:
    struct Member {
        QString Name;
        DISPID Id;
        bool IsMethod;
        ArgCount Args;  // arguments of a method, index arguments of a property
        IndexedGetterFn Get;
        IndexedSetterFn Put;
    };
    void add(Member member);

    QString source_;
    std::vector<Member> members_;
    QHash<QString, size_t> byName_;  // case-folded name
    std::unordered_map<DISPID, size_t> byId_;
    // The members of small ids by id (+1; 0: none): a caller makes call after call.
    std::vector<uint16_t> bySmallId_;
    std::vector<IID> interfaces_;
};

}  // namespace plat

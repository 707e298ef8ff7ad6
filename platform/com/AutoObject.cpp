#include "platform/com/AutoObject.h"

#include <algorithm>

namespace plat {
namespace {

QString foldName(const QString& name) { return name.toCaseFolded(); }

constexpr DISPID kSmallIds = 256;

// The message of the exception being handled.
QString currentExceptionMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

}  // namespace

TAutoObject::TAutoObject(QString source, TComModule* module) : TComObject(module), source_(std::move(source)) {}

void TAutoObject::add(Member member) {
    if (member.Id == DISPID_UNKNOWN) {
        DISPID highest = 0;
        for (const Member& m : members_)
            highest = std::max(highest, m.Id);
        member.Id = highest + 1;
    }
    const QString key = foldName(member.Name);
    if (byName_.contains(key) || byId_.count(member.Id))
        throw Exception(QStringLiteral("Automation member %1 (%2) is defined twice").arg(member.Name).arg(member.Id));
    byName_.insert(key, members_.size());
    byId_.emplace(member.Id, members_.size());
    if (member.Id >= 0 && member.Id < kSmallIds && members_.size() < 0xFFFF) {
        if (bySmallId_.size() <= static_cast<size_t>(member.Id))
            bySmallId_.resize(member.Id + 1, 0);
        bySmallId_[member.Id] = static_cast<uint16_t>(members_.size() + 1);
    }
    members_.push_back(std::move(member));
}

void TAutoObject::Method(const QString& name, DISPID id, ArgCount args, MethodFn fn) {
    add({name, id, true, args, std::move(fn), nullptr});
}

void TAutoObject::Method(const QString& name, ArgCount args, MethodFn fn) {
    Method(name, DISPID_UNKNOWN, args, std::move(fn));
}

TAutoObject::IndexedGetterFn TAutoObject::WithoutIndex(GetterFn get) {
    if (!get)
        return nullptr;
    return [get = std::move(get)](DispArgs&) { return get(); };
}

TAutoObject::IndexedSetterFn TAutoObject::WithoutIndex(SetterFn put) {
    if (!put)
        return nullptr;
    return [put = std::move(put)](DispArgs&, const Variant& value) { put(value); };
}

void TAutoObject::Property(const QString& name, DISPID id, GetterFn get, SetterFn put) {
    IndexedProperty(name, id, 0, WithoutIndex(std::move(get)), WithoutIndex(std::move(put)));
}

void TAutoObject::Property(const QString& name, GetterFn get, SetterFn put) {
    Property(name, DISPID_UNKNOWN, std::move(get), std::move(put));
}

void TAutoObject::IndexedProperty(const QString& name, DISPID id, ArgCount index, IndexedGetterFn get,
                                  IndexedSetterFn put) {
    add({name, id, false, index, std::move(get), std::move(put)});
}

void TAutoObject::IndexedProperty(const QString& name, ArgCount index, IndexedGetterFn get, IndexedSetterFn put) {
    IndexedProperty(name, DISPID_UNKNOWN, index, std::move(get), std::move(put));
}

void TAutoObject::AddInterface(const IID& iid) { interfaces_.push_back(iid); }

bool TAutoObject::Serves(const IID& iid) const {
    return iid == IID_IDispatch || std::find(interfaces_.begin(), interfaces_.end(), iid) != interfaces_.end();
}

HRESULT TAutoObject::GetIDsOfNames(const QString& name, DISPID* dispid) {
    if (!dispid)
        return E_POINTER;
    const auto it = byName_.constFind(foldName(name));
    *dispid = it == byName_.constEnd() ? DISPID_UNKNOWN : members_[*it].Id;
    return it == byName_.constEnd() ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT TAutoObject::Invoke(DISPID dispid, uint16_t flags, DispArgs& args, Variant* result, EXCEPINFO* excepInfo) {
    size_t at = dispid >= 0 && static_cast<size_t>(dispid) < bySmallId_.size() ? bySmallId_[dispid] : 0;
    if (at == 0) {
        const auto it = byId_.find(dispid);
        if (it == byId_.end())
            return DISP_E_MEMBERNOTFOUND;
        at = it->second + 1;
    }
    const Member& m = members_[at - 1];
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    const bool get = flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    if (put ? !m.Put : !(get && m.Get))
        return DISP_E_MEMBERNOTFOUND;
    const int count = static_cast<int>(args.size()) - (put ? 1 : 0);
    if (count < m.Args.Min || count > m.Args.Max)
        return DISP_E_BADPARAMCOUNT;
    try {
        if (put) {
            DispArgs index(args.begin(), args.end() - 1);
            m.Put(index, args.back());
        } else {
            Variant value = m.Get(args);
            if (result)
                *result = std::move(value);
        }
        return S_OK;
    } catch (...) {
        if (excepInfo) {
            excepInfo->bstrSource = source_;
            excepInfo->bstrDescription = currentExceptionMessage();
            excepInfo->scode = HResultFromCurrentException();
        }
        return DISP_E_EXCEPTION;
    }
}

}  // namespace plat

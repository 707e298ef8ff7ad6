// The minimal control of the host program's tests.
#include "tests/acthost/host/TestControl.h"

#include "platform/com/AutoObject.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComServer.h"
#include "platform/com/ControlSite.h"
#include "platform/com/OleVariant.h"

#include <QLabel>
#include <csignal>
#include <QPointer>
#include <QStringList>

using namespace plat;
using namespace hosttest;

namespace {

// Serves one COM class from this library: DllGetClassObject hands out a single shared class
// factory that makes TTestControl objects, and every object counts against Module, which
// DllCanUnloadNow consults. Writing Caption drives the control: each text is appended to log_,
// shown on the label if one exists, and "Create" also makes the event control and registers a
// TEventSink that appends to the same log_. Received returns that log, so a test reads back
// captions and events in the order they arrived.
TComModule Module;

const CLSID kEventControlClsid{0x7A769383, 0x0D93, 0x11D1, {0xB2, 0x68, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// ACT! 6's events, by the dispatch ids of the event interface.
class TEventSink : public TAutoObject {
public:
    explicit TEventSink(QStringList& log) : TAutoObject("BrindleTest.EventSink", &Module) {
        // The sink holds log by reference, so the list must outlive any call into the sink; plain
        // ignores the arguments and logs only the name.
        const auto plain = [&log](const char* name) { return [&log, name](DispArgs&) { log << name; return Variant(); }; };
        Method("ContactChange", 1, 0, plain("ContactChange"));
        Method("ContactPosChange", 2, 1, [&log](DispArgs& a) {
            // Asks ACT! for the active view while the event runs, so an entry reads like
            // "ContactPosChange:42:42" when the passed id and the view agree.
            const OleVariant view = OleVariant(Variant(CreateOleObject("ACTOLE.APPOBJECT"))).Get("Views").Call("GetActive");
            log << QStringLiteral("ContactPosChange:%1:%2").arg(a[0].ToString(), view.Call("GetCurrentID").ToString());
            return Variant();
        });
        Method("ContactLookupChange", 3, 0, plain("ContactLookupChange"));
        Method("ContactAdd", 4, 1, [&log](DispArgs& a) {
            log << QStringLiteral("ContactAdd:%1").arg(a[0].ToString());
            return Variant();
        });
        Method("DatabaseClose", 5, 0, plain("DatabaseClose"));
        Method("ActUserWantsToClose", 6, 0, plain("ActUserWantsToClose"));
    }
};

class TTestControl : public TAutoObject, public IOleControlWidget {
public:
    TTestControl() : TAutoObject(kTestControlProgId, &Module) {
        Property("Caption", DISPID_CAPTION, [this] { return Variant(caption_); }, [this](const Variant& v) { setCaption(v.ToString()); });
        Property("Received", kReceivedId, [this] { return Variant(log_.join('\n')); });
    }
    // widget_ is a QPointer, so a label already deleted by its tab leaves null here, and deleting
    // null does nothing.
    ~TTestControl() override { delete widget_; }

    HRESULT QueryInterface(const IID& iid, void** ppv) override {
        if (ppv && iid == IID_IOleControlWidget) {
            *ppv = static_cast<IOleControlWidget*>(this);
            // A returned interface pointer carries its own reference, which the caller releases.
            AddRef();
            return S_OK;
        }
        return TAutoObject::QueryInterface(iid, ppv);
    }
    uint32_t AddRef() override { return TAutoObject::AddRef(); }
    uint32_t Release() override { return TAutoObject::Release(); }

    QWidget* Widget() override {
        // The label is made on the first call; later calls return the same one.
        if (!widget_) {
            widget_ = new QLabel(QStringLiteral("Test control"));
            widget_->setObjectName(QStringLiteral("TestControlWidget"));
            widget_->setAlignment(Qt::AlignCenter);
        }
        return widget_;
    }

private:
    void setCaption(const QString& text) {
        // The crash comes before logging, so "crash" never appears in Received.
        if (text == QLatin1String("crash"))
            std::raise(SIGSEGV);
        log_ << text;
        caption_ = text;
        if (widget_)
            widget_->setText(text);
        // The check on events_ keeps a second "Create" from registering a second sink.
        if (text == QLatin1String("Create") && !events_) {
            void* p = nullptr;
            OleCheck(CoCreateInstance(kEventControlClsid, IID_IDispatch, &p));
            // Attach takes over the reference CoCreateInstance returned instead of adding one.
            events_ = ComPtr<IDispatch>::Attach(static_cast<IDispatch*>(p));
            const ComPtr<IDispatch> sink(new TEventSink(log_));
            OleVariant(Variant(events_)).Invoke(1, DISPATCH_METHOD, {Variant(0), Variant(sink)});
        }
    }

    QString caption_;
    QStringList log_;
    ComPtr<IDispatch> events_;
    QPointer<QLabel> widget_;
};

}  // namespace

STDAPI DllGetClassObject(const CLSID& clsid, const IID& iid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (clsid != kTestControlClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    try {
        // The factory is built once, on the first request for this class, and then shared.
        static const ComPtr<IClassFactory> factory(new TClassFactory([] { return static_cast<TAutoObject*>(new TTestControl); }, &Module));
        return factory->QueryInterface(iid, ppv);
    } catch (...) {
        return HResultFromCurrentException();
    }
}

STDAPI DllCanUnloadNow() { return Module.CanUnloadNow(); }

STDAPI DllRegisterServer() {
    try {
        RegisterInprocServer(kTestControlClsid, kTestControlProgId, "Brindle test control", ModuleFileName(&Module));
        return S_OK;
    } catch (...) {
        // Any failure during registration is reported as this one code.
        return SELFREG_E_CLASS;
    }
}

STDAPI DllUnregisterServer() {
    try {
        UnregisterInprocServer(kTestControlClsid, kTestControlProgId);
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

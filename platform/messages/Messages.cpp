#include "platform/messages/Messages.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"
#include "platform/messages/Endpoint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

// A handle is a slot number above the process id, so that two processes never hand out the
// same handle: process ids take at most 22 bits, which leaves 9 bits (slots 1 to 511) for
// the windows of one process and keeps every handle positive and non-zero as a 31-bit number.
constexpr int kPidBits = 22;
constexpr uint32_t kSlots = (1u << (31 - kPidBits)) - 1;

std::unordered_map<HWND, TMessageWindow*>& windows() {
    static std::unordered_map<HWND, TMessageWindow*> live;
    return live;
}

HWND allocateHandle() {
    static uint32_t lastSlot = 0;
    const auto pid = static_cast<uint32_t>(getpid()) & ((1u << kPidBits) - 1);
    for (uint32_t tried = 0; tried < kSlots; ++tried) {
        lastSlot = lastSlot % kSlots + 1;
        const HWND handle = (lastSlot << kPidBits) | pid;
        if (!windows().contains(handle))
            return handle;
    }
    throw Exception(QStringLiteral("No window handle is free: this process already has %1 windows").arg(kSlots));
}

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct MessageEvent : QEvent {
    MessageEvent(UINT m, WPARAM w, LPARAM l) : QEvent(kMessageEvent), msg(m), wParam(w), lParam(l) {}
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// What ServeWindowsWhileWaiting held back, in the order it came.
struct THeld {
    HWND Window = 0;  // a message for this window, or else
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    QPointer<QObject> Context;  // work for this object
    std::function<void()> Work;
};

int& serving() {
    static int depth = 0;
    return depth;
}

std::vector<THeld>& held() {
    static std::vector<THeld> items;
    return items;
}

// Posts what was held once the loop turns outside a wait. Until then a message posted is
// held behind them, so that messages keep their order.
void releaseHeld() {
    static bool posted = false;
    if (posted || held().empty())
        return;
    posted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            posted = false;
            if (serving() > 0)
                return;  // the end of that serving posts this again
            std::vector<THeld> items;
            items.swap(held());
            for (THeld& item : items) {
                if (item.Work) {
                    if (item.Context)
                        QMetaObject::invokeMethod(item.Context.data(), std::move(item.Work), Qt::QueuedConnection);
                } else if (TMessageWindow* window = TMessageWindow::FromHandle(item.Window)) {
                    QCoreApplication::postEvent(window, new MessageEvent(item.Msg, item.WParam, item.LParam));
                }
            }
        },
        Qt::QueuedConnection);
}

void traceFailure(UINT msg, const QString& message) {
    Trace(QStringLiteral("EXCEPT 0x%1: %2").arg(QString::number(msg, 16).toUpper(), message));
}

}  // namespace

TMessageWindow::TMessageWindow(QObject* parent) : QObject(parent), handle_(allocateHandle()) {
    windows().emplace(handle_, this);
}

// The endpoint goes first (its socket file is removed), then the handle is released;
// QObject drops the messages still queued for this window.
TMessageWindow::~TMessageWindow() {
    endpoint_.reset();
    windows().erase(handle_);
}

void TMessageWindow::On(UINT msg, TMessageHandler handler) {
    if (handler)
        handlers_[msg] = std::move(handler);
    else
        handlers_.erase(msg);
}

void TMessageWindow::OnDefault(TDefaultMessageHandler handler) { default_ = std::move(handler); }

LRESULT TMessageWindow::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The handler runs from a copy: it may change the table or destroy this window.
    try {
        if (const auto it = handlers_.find(msg); it != handlers_.end()) {
            const TMessageHandler handler = it->second;
            return handler(wParam, lParam);
        }
        if (default_) {
            const TDefaultMessageHandler handler = default_;
            return handler(msg, wParam, lParam);
        }
    } catch (const Exception& e) {
        traceFailure(msg, e.Message());
    } catch (const std::exception& e) {
        traceFailure(msg, QString::fromUtf8(e.what()));
    } catch (...) {
        traceFailure(msg, QStringLiteral("unknown exception"));
    }
    return 0;
}

TMessageWindow* TMessageWindow::FromHandle(HWND handle) {
    const auto it = windows().find(handle);
    return it == windows().end() ? nullptr : it->second;
}

bool TMessageWindow::event(QEvent* e) {
    if (e->type() != kMessageEvent)
        return QObject::event(e);
    const auto* m = static_cast<MessageEvent*>(e);
    if (serving() > 0) {
        held().push_back({handle_, m->msg, m->wParam, m->lParam, {}, {}});
        return true;
    }
    Perform(m->msg, m->wParam, m->lParam);
    return true;
}

bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessageWindow* window = TMessageWindow::FromHandle(handle);
    if (!window)
        return false;
    if (serving() > 0 || !held().empty())
        held().push_back({handle, msg, wParam, lParam, {}, {}});
    else
        QCoreApplication::postEvent(window, new MessageEvent(msg, wParam, lParam));
    return true;
}

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    SendMessageTimeout(handle, msg, wParam, lParam, kSendMessageTimeoutMs, &result);
    return result;
}

bool SendMessageTimeout(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result) {
    LRESULT answer = 0;
    bool ok = true;
    if (TMessageWindow* window = TMessageWindow::FromHandle(handle))
        answer = window->Perform(msg, wParam, lParam);
    else
        ok = handle != 0 && SendToEndpoint(handle, msg, wParam, lParam, std::max(timeoutMs, 1), &answer) == TSendOutcome::Answered;
    if (result)
        *result = ok ? answer : 0;
    return ok;
}

bool IsWindow(HWND handle) {
    if (handle == 0)
        return false;
    return TMessageWindow::FromHandle(handle) || ProbeEndpoint(handle, kEndpointProbeTimeoutMs);
}

bool SetFocus(HWND handle) {
    QObject* owner = TMessageWindow::FromHandle(handle);
    while (owner && !owner->isWidgetType())
        owner = owner->parent();
    auto* widget = static_cast<QWidget*>(owner);
    if (!widget)
        return false;
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    return true;
}

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void ServeWindowsWhileWaiting() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    ++serving();
    // Posted events are delivered whatever the flags say: the messages and held work among
    // them are caught (TMessageWindow::event, HoldWhileServing) and kept.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    --serving();
    if (serving() == 0)
        releaseHeld();
}

bool ServingWhileWaiting() { return serving() > 0; }

bool HoldWhileServing(QObject* context, std::function<void()> work) {
    if (serving() == 0)
        return false;
    held().push_back({0, 0, 0, 0, context, std::move(work)});
    return true;
}

}  // namespace plat

#include "platform/messages/Messages.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"
#include "platform/messages/Endpoint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <unordered_map>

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
    Perform(m->msg, m->wParam, m->lParam);
    return true;
}

bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessageWindow* window = TMessageWindow::FromHandle(handle);
    if (!window)
        return false;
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

}  // namespace plat

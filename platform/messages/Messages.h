#pragma once
// Window messages. A window handle is a number that names a message target: posted messages
// wait in the Qt event loop and reach their window in the order they were posted, sent
// messages are handled at once. Another process reaches a window that was published
// (Endpoint.h) through a local socket. Everything here runs on the UI thread.
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace plat {

using HWND = uint32_t;  // 0 names no window
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr UINT WM_USER = 0x0400;

// How long SendMessage waits for a window of another process (it may be running a long append).
constexpr int kSendMessageTimeoutMs = 30000;

using TMessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;
using TDefaultMessageHandler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;

class EndpointListener;

// A message target. Its handle is allocated when it is created and released when it is
// destroyed; handles are never 0, fit in 31 bits, and are unique across the processes of
// the machine while their windows live. Messages still queued for a destroyed window are
// dropped.
class TMessageWindow : public QObject {
public:
    explicit TMessageWindow(QObject* parent = nullptr);
    ~TMessageWindow() override;

    HWND Handle() const { return handle_; }

    // Sets the handler of one message number; an empty function removes it.
    void On(UINT msg, TMessageHandler handler);
    // Handles the messages that have no handler of their own (otherwise they return 0).
    void OnDefault(TDefaultMessageHandler handler);

    // Handles one message now. An exception of a handler is traced as
    // "EXCEPT 0x<number>: <message>" and the message returns 0.
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);

    // The live window of this process with the handle, or nullptr.
    static TMessageWindow* FromHandle(HWND handle);

protected:
    bool event(QEvent* e) override;

private:
    friend bool PublishWindow(HWND handle);

    HWND handle_;
    std::map<UINT, TMessageHandler> handlers_;
    TDefaultMessageHandler default_;
    std::unique_ptr<EndpointListener> endpoint_;  // set while the window is published
};

// Queues a message for a window of this process; false when there is no such window.
bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);

// Handles a message before returning its result: at once for a window of this process,
// through its endpoint (waiting up to kSendMessageTimeoutMs) for a window of another.
// 0 when the window is unknown or does not answer.
LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);

// As SendMessage with a timeout of its own for another process's window (below 1 counts as
// 1); false when the window is unknown, gone, or does not answer in time.
bool SendMessageTimeout(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result);

// True for a live window of this process and for a published window of another process
// whose endpoint accepts a connection.
bool IsWindow(HWND handle);

// Gives the keyboard focus to the widget a window of this process belongs to (the window
// itself or its nearest widget parent); false when there is no such widget. Another
// process's window cannot be focused from here.
bool SetFocus(HWND handle);

// Handles the pending events: posted messages, timers, sockets. Handlers may call it again.
void ProcessMessages();

// Waiting for a lock another program holds. The windows go on repainting meanwhile, but
// nothing else runs: the code that waits is in the middle of its work (a database statement
// that may not be entered again), so no timer, socket, posted message or user input may
// start other work before the wait is over.
//
// Serves the windows once: the window system's events other than user input (exposure,
// sizes) and the windows' own update and layout requests are handled, and so repaint what
// changed and keep the cursor. Timers, sockets and user input wait in their queues; messages
// posted meanwhile and the work given to HoldWhileServing are posted again once the loop turns
// after the wait, in their order. Other queued calls are delivered (the widgets' own), so code
// that starts work from a queued call holds it with HoldWhileServing. Only on the thread of
// the application's loop; elsewhere it does nothing.
void ServeWindowsWhileWaiting();
// True while ServeWindowsWhileWaiting runs: work reached then must not start (a store
// refuses its calls).
bool ServingWhileWaiting();
// Keeps `work` for after the serving when it is running (true: the caller returns without
// doing its work); false otherwise, and the caller goes on. The work is posted to `context`.
bool HoldWhileServing(QObject* context, std::function<void()> work);

}  // namespace plat

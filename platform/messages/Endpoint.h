#pragma once
// The cross-process endpoint of a window: a Unix local socket BRINDLE_HOME/wnd/<handle>
// (folder mode 0700) on which the window's process accepts one sent message per
// connection from processes of the same user.
//
// Wire format, little-endian, fixed size:
//   request: "BXWM", version (32 bits), message, wParam, lParam (64 bits each)  = 32 bytes
//   reply:   "BXWM", version (32 bits), result (64 bits)                        = 16 bytes
// A malformed, partial or oversized request is dropped without a reply.
#include "platform/messages/Messages.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace plat {

// How long IsWindow waits for another process's endpoint to accept.
constexpr int kEndpointProbeTimeoutMs = 1000;

// Makes a live window of this process reachable from other processes until it is
// destroyed. Replaces a stale socket file of the same number; false when the window is
// unknown or the socket cannot be made. Publishing twice is harmless.
bool PublishWindow(HWND handle);

// The socket file of a handle.
QString EndpointPath(HWND handle);

// What became of a message sent to another process's window.
enum class TSendOutcome {
    Answered,  // handled; the result is the handler's
    Gone,      // nobody listens there: no socket file, or a stale one
    Refused,   // the endpoint may not be reached (another user's folder or socket), or its
               // process closed the connection without an answer (a peer of another user)
    NoAnswer,  // no whole answer before the timeout
};

// The sender side, usable without an event loop: delivers one message to the endpoint of
// `handle` and waits up to timeoutMs for its result, which is set only when answered.
TSendOutcome SendToEndpoint(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result);

// True when a process listens on the endpoint of `handle`.
bool ProbeEndpoint(HWND handle, int timeoutMs);

// The listening socket of a published window. Destroying it closes the socket and removes
// its file.
class EndpointListener {
public:
    EndpointListener(int fd, QByteArray path, HWND target);
    ~EndpointListener();
    EndpointListener(const EndpointListener&) = delete;
    EndpointListener& operator=(const EndpointListener&) = delete;

private:
    void acceptPending();

    int fd_;
    QByteArray path_;
    HWND target_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Serves one accepted connection (takes the descriptor): a peer of another user is
// refused at once; otherwise the request is read as it arrives on the event loop, handled
// by the window `target` and answered.
void ServeEndpointConnection(int fd, HWND target);

}  // namespace plat

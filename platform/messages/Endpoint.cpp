/*
 * Carries window messages between processes of the same user over Unix stream sockets, with one
 * socket file per published window in a private folder under the home directory. PublishWindow
 * binds a listener for a window; the listener accepts connections, checks the peer's user and
 * hands each one to a self-deleting Connection. That Connection reads one fixed-size request, has
 * the window Perform it, writes a fixed-size reply and closes. SendToEndpoint is the client side:
 * connect, send and receive all share one deadline. Requests and replies both start with the same
 * 8-byte header, and their message fields are little-endian 64-bit words.
 */
#include "platform/messages/Endpoint.h"

#include "platform/core/Home.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

namespace plat {
namespace {

// The header is these four bytes followed by the 32-bit version. A request adds three 64-bit words
// (8 + 24 = 32 bytes), and a reply adds one (16 bytes).
constexpr char kMagic[4] = {'B', 'X', 'W', 'M'};
constexpr quint32 kVersion = 1;
constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kRequestSize = kHeaderSize + 3 * 8;
constexpr qsizetype kReplySize = kHeaderSize + 8;
// A connection that has not sent a whole request by then is dropped.
constexpr int kRequestDeadlineMs = 10000;

struct Request {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// All eight bytes get written: the magic fills bytes 0–3 and the version fills bytes 4–7 after the
// resize.
QByteArray header() {
    QByteArray out(kMagic, sizeof kMagic);
    out.resize(kHeaderSize);
    qToLittleEndian<quint32>(kVersion, out.data() + sizeof kMagic);
    return out;
}

void appendU64(QByteArray& out, quint64 value) {
    const qsizetype at = out.size();
    out.resize(at + 8);
    qToLittleEndian<quint64>(value, out.data() + at);
}

quint64 u64At(const QByteArray& bytes, qsizetype at) { return qFromLittleEndian<quint64>(bytes.constData() + at); }

bool hasHeader(const QByteArray& bytes) {
    return bytes.size() >= kHeaderSize && std::memcmp(bytes.constData(), kMagic, sizeof kMagic) == 0 &&
           qFromLittleEndian<quint32>(bytes.constData() + sizeof kMagic) == kVersion;
}

// Anything but exactly 32 bytes with a matching magic and version is rejected. A msg word above
// UINT_MAX is also rejected rather than truncated.
std::optional<Request> decodeRequest(const QByteArray& bytes) {
    if (bytes.size() != kRequestSize || !hasHeader(bytes))
        return std::nullopt;
    const quint64 msg = u64At(bytes, kHeaderSize);
    if (msg > UINT_MAX)
        return std::nullopt;
    return Request{static_cast<UINT>(msg), static_cast<WPARAM>(u64At(bytes, kHeaderSize + 8)),
                   static_cast<LPARAM>(u64At(bytes, kHeaderSize + 16))};
}

// The monotonic clock keeps deadlines unaffected by changes to the wall clock.
int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Owns a descriptor; negative means none.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller, so the destructor no longer closes it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The path must be shorter than sun_path so that the zeroed structure still ends in a NUL. An
// empty path is refused.
bool makeAddress(const QByteArray& path, sockaddr_un* addr) {
    *addr = {};
    addr->sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= static_cast<qsizetype>(sizeof addr->sun_path))
        return false;
    std::memcpy(addr->sun_path, path.constData(), path.size());
    return true;
}

QString endpointFolder() { return BrindleHome() + QStringLiteral("/wnd"); }

// A connected descriptor, or -errno. The connect blocks only while the listener's backlog
// is full, and not past the deadline; a socket file nobody listens on is refused at once.
int connectPath(const QByteArray& path, int64_t deadline) {
    sockaddr_un addr;
    if (!makeAddress(path, &addr))
        return -ENAMETOOLONG;
    Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.get() < 0)
        return -errno;
    // Only EINTR retries. Each pass sets the send timeout to the time left, which bounds a connect
    // that blocks on a full backlog. For example, 2500 ms left gives 2 s and 500000 µs.
    for (;;) {
        const int64_t left = deadline - nowMs();
        if (left <= 0)
            return -ETIMEDOUT;
        const timeval tv{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
        ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            return s.release();
        if (errno != EINTR)
            return -errno;
    }
}

// Moves exactly `size` bytes over a non-blocking socket before the deadline: 0, -ETIMEDOUT,
// or -ECONNRESET when the peer closed or broke the connection.
int transfer(int fd, bool sending, char* data, size_t size, int64_t deadline) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = sending ? ::send(fd, data + done, size - done, MSG_NOSIGNAL)
                                  : ::recv(fd, data + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A recv of zero bytes means the peer closed. Any error other than an interruption or
        // "would block" counts as a broken connection.
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return -ECONNRESET;
        const int64_t left = deadline - nowMs();
        if (left <= 0)
            return -ETIMEDOUT;
        // The poll's result is not checked: the loop just retries the call and tests the deadline
        // again.
        pollfd p{fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
        ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    }
    return 0;
}

// Makes the endpoint folder private to this user; false when it is not a folder of ours.
bool ensurePrivateFolder() {
    // An existing folder is accepted here. The lstat then refuses a symlink, a non-folder or
    // another user's folder, and chmod tightens the folder's mode.
    const QByteArray dir = QFile::encodeName(endpointFolder());
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           ::chmod(dir.constData(), 0700) == 0;
}

std::unique_ptr<EndpointListener> listenFor(HWND handle) {
    if (!ensurePrivateFolder())
        return nullptr;
    const QByteArray path = QFile::encodeName(EndpointPath(handle));
    sockaddr_un addr;
    if (!makeAddress(path, &addr))
        return nullptr;
    Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.get() < 0)
        return nullptr;
    const auto bindPath = [&] { return ::bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0; };
    if (!bindPath()) {
        // The file of a process that is gone refuses connections: replace it.
        if (errno != EADDRINUSE)
            return nullptr;
        // A live listener accepts the probe, or makes it wait. Only a refusal shows that the file
        // is stale; any other result means someone else serves this window, and listening fails.
        const int probe = connectPath(path, nowMs() + kEndpointProbeTimeoutMs);
        if (probe >= 0)
            ::close(probe);
        if (probe != -ECONNREFUSED || ::unlink(path.constData()) != 0 || !bindPath())
            return nullptr;
    }
    // The socket file is limited to its owner. On failure the file is removed so that no stale
    // endpoint remains.
    if (::chmod(path.constData(), 0600) != 0 || ::listen(s.get(), SOMAXCONN) != 0) {
        ::unlink(path.constData());
        return nullptr;
    }
    return std::make_unique<EndpointListener>(s.release(), path, handle);
}

// One accepted connection: reads a request as it arrives, has the window handle it,
// answers and closes. It deletes itself when done.
class Connection : public QObject {
public:
    // The deadline starts at accept, so a peer that sends nothing is closed after
    // kRequestDeadlineMs.
    Connection(int fd, HWND target)
        : fd_(fd), target_(target), notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
          deadline_(new QTimer(this)) {
        connect(notifier_, &QSocketNotifier::activated, this, &Connection::readRequest);
        deadline_->setSingleShot(true);
        connect(deadline_, &QTimer::timeout, this, &Connection::finish);
        deadline_->start(kRequestDeadlineMs);
    }

private:
    void readRequest() {
        // The buffer is one byte larger than a request, so a sender that writes too much is
        // caught. Reading goes on until the socket has nothing more to give.
        char chunk[kRequestSize + 1];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0)
                return finish();  // closed before a whole request came
            request_.append(chunk, n);
            if (request_.size() > kRequestSize)
                return finish();
            if (request_.size() == kRequestSize)
                return deliver();
        }
    }

    // Nothing else touches this connection while the handler runs, even if it pumps.
    void deliver() {
        // Notifier and timer stop before Perform, because Perform may run a nested event loop that
        // would otherwise re-enter readRequest or finish.
        notifier_->setEnabled(false);
        deadline_->stop();
        const std::optional<Request> request = decodeRequest(request_);
        // A sender that gave up waiting has closed its end and told its caller that nothing
        // was done: its request, read only now, is dropped rather than carried out late.
        if (request && senderGone())
            return finish();
        TMessageWindow* window = request ? TMessageWindow::FromHandle(target_) : nullptr;
        if (window) {
            QByteArray reply = header();
            appendU64(reply, static_cast<quint64>(window->Perform(request->msg, request->wParam, request->lParam)));
            // The socket is empty, so the reply fits at once; a sender that gave up gets nothing.
            ::send(fd_, reply.constData(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        finish();
    }

    // A peeked zero means an orderly close, and an error other than "would block" means a broken
    // connection. "Would block" means the sender is still waiting.
    bool senderGone() const {
        char byte;
        ssize_t n;
        do
            n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    // The guard on fd_ lets the timer and the reader both call finish. deleteLater avoids
    // destroying the object inside its own slot.
    void finish() {
        if (fd_ < 0)
            return;
        notifier_->setEnabled(false);
        deadline_->stop();
        ::close(fd_);
        fd_ = -1;
        deleteLater();
    }

    int fd_;
    HWND target_;
    QSocketNotifier* notifier_;
    QTimer* deadline_;
    QByteArray request_;
};

}  // namespace

// The file name is the handle's number, so sender and listener derive the same path.
QString EndpointPath(HWND handle) { return endpointFolder() + QLatin1Char('/') + QString::number(handle); }

bool PublishWindow(HWND handle) {
    TMessageWindow* window = TMessageWindow::FromHandle(handle);
    if (!window)
        return false;
    // The listener is made once and kept by the window; later calls report whether it exists.
    if (!window->endpoint_)
        window->endpoint_ = listenFor(handle);
    return window->endpoint_ != nullptr;
}

TSendOutcome SendToEndpoint(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result) {
    // At least 1 ms, so a zero or negative timeout still makes one attempt.
    const int64_t deadline = nowMs() + std::max(timeoutMs, 1);
    const Socket s(connectPath(QFile::encodeName(EndpointPath(handle)), deadline));
    if (s.get() < 0) {
        // A permission error means Refused, a timeout or full backlog means NoAnswer, and anything
        // else (such as no file, or a refusal) means Gone.
        switch (-s.get()) {
        case EACCES:
        case EPERM: return TSendOutcome::Refused;
        case ETIMEDOUT:
        case EAGAIN: return TSendOutcome::NoAnswer;
        default: return TSendOutcome::Gone;
        }
    }
    // transfer needs a non-blocking socket to keep to the deadline.
    if (::fcntl(s.get(), F_SETFL, O_NONBLOCK) != 0)
        return TSendOutcome::Gone;
    QByteArray request = header();
    appendU64(request, msg);
    appendU64(request, static_cast<quint64>(wParam));
    appendU64(request, static_cast<quint64>(lParam));
    QByteArray reply(kReplySize, '\0');
    int failure = transfer(s.get(), true, request.data(), request.size(), deadline);
    if (failure == 0)
        failure = transfer(s.get(), false, reply.data(), reply.size(), deadline);
    // A timeout in either direction is NoAnswer. A broken connection or a reply without the header
    // is Refused.
    if (failure == -ETIMEDOUT)
        return TSendOutcome::NoAnswer;
    if (failure != 0 || !hasHeader(reply))
        return TSendOutcome::Refused;
    if (result)
        *result = static_cast<LRESULT>(u64At(reply, kHeaderSize));
    return TSendOutcome::Answered;
}

bool ProbeEndpoint(HWND handle, int timeoutMs) {
    // Connecting alone is the test; the Socket closes the descriptor at once.
    const Socket s(connectPath(QFile::encodeName(EndpointPath(handle)), nowMs() + std::max(timeoutMs, 1)));
    return s.get() >= 0;
}

void ServeEndpointConnection(int fd, HWND target) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the connecting process's user. Connections from other users are closed
    // unanswered.
    const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
    if (!sameUser || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        ::close(fd);
        return;
    }
    new Connection(fd, target);
}

EndpointListener::EndpointListener(int fd, QByteArray path, HWND target)
    : fd_(fd), path_(std::move(path)), target_(target),
      notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
    // With the notifier as the context, the lambda is disconnected once the notifier is destroyed.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { acceptPending(); });
}

EndpointListener::~EndpointListener() {
    // The notifier goes first, so it never watches a descriptor that has already been closed.
    notifier_.reset();
    ::close(fd_);
    ::unlink(path_.constData());
}

void EndpointListener::acceptPending() {
    for (;;) {
        // Accepts until the queue is empty ("would block") or accept fails; an interrupted call is
        // retried.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            ServeEndpointConnection(fd, target_);
        else if (errno != EINTR)
            return;
    }
}

}  // namespace plat

#include "platform/messages/Endpoint.h"

#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace {

QByteArray u64(quint64 value) {
    QByteArray out(8, '\0');
    qToLittleEndian<quint64>(value, out.data());
    return out;
}

QByteArray header(const QByteArray& magic = "BXWM", quint32 version = 1) {
    QByteArray out = magic;
    out.resize(8);
    qToLittleEndian<quint32>(version, out.data() + 4);
    return out;
}

QByteArray request(quint64 msg, quint64 wParam, quint64 lParam) { return header() + u64(msg) + u64(wParam) + u64(lParam); }

struct SenderRun {
    int exitCode = -1;
    QString output;
};

// Runs the sender program while this process keeps pumping its loop.
SenderRun runSender(const QStringList& args) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // a guard against a hang, not a measure
    process.start(MESSAGES_SENDER, args);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

// Pumps the loop until the peer closes `fd`; returns what it sent before.
QByteArray readUntilClosed(int fd) {
    QByteArray got;
    const QDeadlineTimer guard(20000);
    while (!guard.hasExpired()) {
        ProcessMessages();
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            got.append(buffer, n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return got;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    ADD_FAILURE() << "the connection was never closed";
    return got;
}

sockaddr_un fileAddress(const QString& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(addr.sun_path, bytes.constData(), std::min<size_t>(bytes.size(), sizeof addr.sun_path - 1));
    return addr;
}

// What a process that died leaves behind: a socket file nobody listens on.
void leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = fileAddress(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(fd);
}

class Endpoint : public ::testing::Test {
protected:
    mode_t folderMode() const {
        struct stat st {};
        return ::stat(QFile::encodeName(home.file("wnd")).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    testsupport::TempHome home;
};

}  // namespace

TEST_F(Endpoint, AnotherProcessSendsAndGetsTheResult) {
    TMessageWindow control;
    const QString handle = QString::number(control.Handle());
    QStringList calls;
    control.On(0x837B, [&](WPARAM w, LPARAM l) {
        calls << QString("%1 %2").arg(w).arg(l);
        ProcessMessages();
        return LRESULT(-77);
    });
    ASSERT_TRUE(PublishWindow(control.Handle()));
    EXPECT_TRUE(PublishWindow(control.Handle()));
    EXPECT_EQ(folderMode(), 0700u);

    const SenderRun sent = runSender({"send", handle, "0x837B", "5", "-3", "30000"});
    EXPECT_EQ(sent.exitCode, 0);
    EXPECT_EQ(sent.output, "-77");
    EXPECT_EQ(calls, QStringList{"5 -3"});

    // A message without a handler is answered too, with 0.
    EXPECT_EQ(runSender({"send", handle, "0x837A", "0", "0", "30000"}).output, "0");
    EXPECT_EQ(runSender({"iswindow", handle}).output, "1");
}

TEST_F(Endpoint, TheSenderFailsAtOnceWhenNobodyListens) {
    auto destroyed = std::make_unique<TMessageWindow>();
    ASSERT_TRUE(PublishWindow(destroyed->Handle()));
    const HWND destroyedHandle = destroyed->Handle();
    destroyed.reset();
    EXPECT_FALSE(QFile::exists(EndpointPath(destroyedHandle)));

    TMessageWindow unpublished;
    auto died = std::make_unique<TMessageWindow>();
    const HWND diedHandle = died->Handle();
    died.reset();
    leaveStaleSocket(EndpointPath(diedHandle));

    // With a day's timeout, waiting at all would hang the test.
    for (HWND handle : {destroyedHandle, unpublished.Handle(), diedHandle}) {
        const QString number = QString::number(handle);
        const SenderRun sent = runSender({"send", number, "0x837B", "0", "0", "86400000"});
        EXPECT_EQ(sent.exitCode, 1) << handle;
        EXPECT_EQ(sent.output, "failed") << handle;
        EXPECT_EQ(runSender({"iswindow", number}).output, "0") << handle;
    }
    LRESULT result = 0;
    EXPECT_FALSE(SendMessageTimeout(diedHandle, 0x837B, 0, 0, 86400000, &result));
    EXPECT_FALSE(IsWindow(diedHandle));
}

TEST_F(Endpoint, PublishingReplacesAStaleFileAndTightensTheFolder) {
    QString path;
    {
        TMessageWindow control;
        control.On(WM_USER, [](WPARAM w, LPARAM) { return LRESULT(w + 1); });
        path = EndpointPath(control.Handle());
        ASSERT_TRUE(QDir().mkpath(home.file("wnd")));
        ASSERT_EQ(::chmod(QFile::encodeName(home.file("wnd")).constData(), 0755), 0);
        leaveStaleSocket(path);

        ASSERT_TRUE(PublishWindow(control.Handle()));
        EXPECT_EQ(folderMode(), 0700u);
        EXPECT_EQ(runSender({"send", QString::number(control.Handle()), "0x400", "41", "0", "30000"}).output, "42");
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(PublishWindow(0));
}

TEST_F(Endpoint, AWellFormedRequestIsHandledAndAnswered) {
    TMessageWindow control;
    QStringList calls;
    control.On(0x837A, [&](WPARAM w, LPARAM l) {
        calls << QString("%1 %2").arg(w).arg(l);
        return LRESULT(-2);
    });
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const QByteArray bytes = request(0x837A, 0xFFFFFFFFFFFFFFFFull, static_cast<quint64>(-9));
    ASSERT_EQ(::send(pair[0], bytes.constData(), bytes.size(), 0), bytes.size());
    ServeEndpointConnection(pair[1], control.Handle());

    EXPECT_EQ(readUntilClosed(pair[0]), header() + u64(static_cast<quint64>(-2)));
    EXPECT_EQ(calls, QStringList{"18446744073709551615 -9"});
    ::close(pair[0]);
}

TEST_F(Endpoint, MalformedRequestsAreDroppedWithoutAReply) {
    TMessageWindow control;
    int handled = 0;
    control.OnDefault([&](UINT, WPARAM, LPARAM) { return ++handled; });
    const QByteArray good = request(0x837B, 0, 0);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"other magic", header("BXWN") + good.mid(8)},
        {"other version", header("BXWM", 2) + good.mid(8)},
        {"message beyond 32 bits", request(0x10000837Bull, 0, 0)},
        {"partial", good.left(20)},
        {"nothing", QByteArray()},
        {"oversized", good + u64(0)},
        {"binary garbage", QByteArray(4096, '\xFF')},
    };
    for (const Case& c : cases) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        ASSERT_EQ(::send(pair[0], c.bytes.constData(), c.bytes.size(), 0), c.bytes.size());
        ::shutdown(pair[0], SHUT_WR);
        ServeEndpointConnection(pair[1], control.Handle());
        EXPECT_EQ(readUntilClosed(pair[0]), QByteArray()) << c.name;
        EXPECT_EQ(handled, 0) << c.name;
        ::close(pair[0]);
    }
}

TEST_F(Endpoint, APeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can run the peer as another user";
    }
    TMessageWindow control;
    int handled = 0;
    control.OnDefault([&](UINT, WPARAM, LPARAM) { return ++handled; });

    // An abstract socket has no file, so the other user can reach it.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = "brindle-peer-test-" + QByteArray::number(getpid());
    std::memcpy(addr.sun_path + 1, name.constData(), name.size());
    const auto addrSize = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&addr), addrSize), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(listener, 1), 0);
    const QByteArray bytes = request(0x837B, 0, 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), addrSize) != 0)
            ::_exit(4);
        ::send(s, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
        char reply[16];
        ::_exit(::recv(s, reply, sizeof reply, 0) > 0 ? 1 : 0);
    }
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    ServeEndpointConnection(accepted, control.Handle());

    int status = 0;
    pid_t reaped = 0;
    const QDeadlineTimer guard(20000);
    while ((reaped = ::waitpid(child, &status, WNOHANG)) == 0 && !guard.hasExpired())
        ProcessMessages();
    ::close(listener);
    if (reaped != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the peer never ended";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 3: could not change user, 4: could not connect";
    EXPECT_EQ(handled, 0);
}

namespace {

TEST(EndpointOutcome, TheSenderTellsAGoneWindowFromOneThatDoesNotAnswer) {
    testsupport::TempHome home;
    TMessageWindow unpublished;
    // This thread sends, so its own published window cannot answer while it waits.
    TMessageWindow busy;
    int handled = 0;
    busy.OnDefault([&](UINT, WPARAM, LPARAM) { return ++handled; });
    ASSERT_TRUE(PublishWindow(busy.Handle()));
    LRESULT result = 7;
    EXPECT_EQ(SendToEndpoint(unpublished.Handle(), WM_USER, 0, 0, 100, &result), TSendOutcome::Gone);
    EXPECT_EQ(SendToEndpoint(busy.Handle(), WM_USER, 0, 0, 100, &result), TSendOutcome::NoAnswer);
    EXPECT_EQ(result, 7) << "no answer sets no result";
    // The sender was told nothing was done: when the loop turns again, its request is dropped,
    // never carried out late (a retry would otherwise do the work twice).
    const QDeadlineTimer until(500);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(handled, 0);
}

}  // namespace

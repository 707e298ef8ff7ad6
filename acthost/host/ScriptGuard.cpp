#include "acthost/host/ScriptGuard.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace acthost {
namespace {

// The watchdog gives the runner this long past the limit to report the overrun itself.
constexpr int kGraceMs = 5000;
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// What a crash writes, kept ready in plain memory: a signal handler may not allocate.
char crashText[1024] = "acthost: the program crashed\n";

void writeAll(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

extern "C" void onCrash(int) {
    writeAll(crashText);
    ::_exit(1);
}

struct TWatch {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::string label;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::thread thread;
};

TWatch& watch() {
    static TWatch w;
    return w;
}

void watchdog() {
    TWatch& w = watch();
    std::unique_lock held(w.lock);
    while (!w.stop) {
        if (std::chrono::steady_clock::now() > w.deadline) {
            const std::string text = "acthost: " + w.label + ": the line did not end within its time limit\n";
            writeAll(text.c_str());
            ::_exit(1);
        }
        w.wake.wait_for(held, std::chrono::milliseconds(100));
    }
}

}  // namespace

TScriptGuard::TScriptGuard() {
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
    TWatch& w = watch();
    w.stop = false;
    w.thread = std::thread(watchdog);
}

TScriptGuard::~TScriptGuard() {
    TWatch& w = watch();
    {
        std::lock_guard held(w.lock);
        w.stop = true;
    }
    w.wake.notify_all();
    if (w.thread.joinable())
        w.thread.join();
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
}

void TScriptGuard::Running(const QString& label, int limitMs) {
    const QByteArray text = label.isEmpty() ? QByteArrayLiteral("acthost: the program crashed between the script's lines\n")
                                            : ("acthost: " + label + ": the program crashed\n").toLocal8Bit();
    const size_t n = std::min<size_t>(static_cast<size_t>(text.size()), sizeof crashText - 2);
    std::memcpy(crashText, text.constData(), n);
    crashText[n] = '\0';
    if (n > 0 && crashText[n - 1] != '\n') {
        crashText[n] = '\n';
        crashText[n + 1] = '\0';
    }
    TWatch& w = watch();
    std::lock_guard held(w.lock);
    w.label = label.toStdString();
    w.deadline = label.isEmpty() ? std::chrono::steady_clock::time_point::max()
                                 : std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs + kGraceMs);
}

}  // namespace acthost

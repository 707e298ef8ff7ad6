// A program that stands in for the running control: it publishes a window, prints its handle
// on stdout, and appends every message the window gets to the file named by its argument
// ("0x837b" a line). It ends when its stdin closes.
#include "platform/messages/Endpoint.h"
#include "platform/messages/Messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: triggers_receiver LOGFILE\n", stderr);
        return 2;
    }
    const QString log = QString::fromLocal8Bit(argv[1]);
    plat::TMessageWindow window;
    window.OnDefault([&log](plat::UINT msg, plat::WPARAM, plat::LPARAM) {
        QFile file(log);
        if (file.open(QIODevice::Append))
            file.write("0x" + QByteArray::number(msg, 16) + "\n");
        return plat::LRESULT(1);
    });
    if (!plat::PublishWindow(window.Handle()))
        return 1;
    std::printf("%u\n", window.Handle());
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

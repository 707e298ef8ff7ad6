#pragma once
// An HTTP/1.0 server on the loopback interface for tests of web clients: every request is
// recorded and answered by a script (a canned answer by path and header); with a certificate
// and key it speaks TLS. It serves from the thread it lives in: a test that blocks (waiting
// for another program) runs it in a thread of its own with Start.
#include <QMutex>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QThread>
#include <functional>

namespace testsupport {

struct TRequest {
    QString Method;
    QString Path;
    QString Action;  // the SOAPAction header
    QByteArray Body;
};

struct TAnswer {
    int Status = 200;
    QByteArray Body;
};

class TLoopbackResponder : public QTcpServer {
public:
    using Script = std::function<TAnswer(const TRequest&)>;
    ~TLoopbackResponder() override;

    // Listens in this thread; false when no port is free.
    bool Listen();
    // Listens in a thread of its own, which serves until the responder is destroyed.
    bool Start();

    void SetScript(Script script);
    // TLS with this certificate and key from the next connection on.
    void SetCertificate(const QSslCertificate& certificate, const QSslKey& key);
    QString Base() const;  // "http://127.0.0.1:port" or "https://..."
    QList<TRequest> Requests() const;
    void ClearRequests();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TAnswer answer(const TRequest& request);

    mutable QMutex mutex_;
    Script script_;
    QList<TRequest> requests_;
    QSslCertificate certificate_;
    QSslKey key_;
    std::unique_ptr<QThread> thread_;
};

}  // namespace testsupport

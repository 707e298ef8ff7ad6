#include "tests/support/LoopbackResponder.h"

#include <QMetaObject>
#include <QSslSocket>
#include <memory>

namespace testsupport {

TLoopbackResponder::~TLoopbackResponder() {
    if (thread_) {
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait();
    }
}

bool TLoopbackResponder::Listen() { return listen(QHostAddress::LocalHost); }

bool TLoopbackResponder::Start() {
    thread_ = std::make_unique<QThread>();
    moveToThread(thread_.get());
    thread_->start();
    bool listening = false;
    QMetaObject::invokeMethod(this, [this, &listening] { listening = Listen(); }, Qt::BlockingQueuedConnection);
    return listening;
}

void TLoopbackResponder::SetScript(Script script) {
    const QMutexLocker lock(&mutex_);
    script_ = std::move(script);
}

void TLoopbackResponder::SetCertificate(const QSslCertificate& certificate, const QSslKey& key) {
    const QMutexLocker lock(&mutex_);
    certificate_ = certificate;
    key_ = key;
}

QString TLoopbackResponder::Base() const {
    const QMutexLocker lock(&mutex_);
    return QStringLiteral("%1://127.0.0.1:%2").arg(key_.isNull() ? "http" : "https").arg(serverPort());
}

QList<TRequest> TLoopbackResponder::Requests() const {
    const QMutexLocker lock(&mutex_);
    return requests_;
}

void TLoopbackResponder::ClearRequests() {
    const QMutexLocker lock(&mutex_);
    requests_.clear();
}

TAnswer TLoopbackResponder::answer(const TRequest& request) {
    const QMutexLocker lock(&mutex_);
    requests_ << request;
    return script_ ? script_(request) : TAnswer{404, {}};
}

void TLoopbackResponder::incomingConnection(qintptr descriptor) {
    QSslCertificate certificate;
    QSslKey key;
    {
        const QMutexLocker lock(&mutex_);
        certificate = certificate_;
        key = key_;
    }
    QTcpSocket* socket = key.isNull() ? new QTcpSocket(this) : new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        ssl->setLocalCertificate(certificate);
        ssl->setPrivateKey(key);
        ssl->startServerEncryption();
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        TRequest request;
        qsizetype length = 0;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.Method = QString::fromLatin1(first.value(0));
        request.Path = QString::fromLatin1(first.value(1));
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            if (name == "soapaction")
                request.Action = QString::fromUtf8(value);
        }
        if (buffer->size() < end + 4 + length)
            return;
        request.Body = buffer->mid(end + 4, length);
        buffer->clear();
        const TAnswer reply = answer(request);
        socket->write("HTTP/1.0 " + QByteArray::number(reply.Status) +
                      " X\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + QByteArray::number(reply.Body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.Body);
        socket->disconnectFromHost();
    });
}

}  // namespace testsupport

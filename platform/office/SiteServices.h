#pragma once
// The web services of a site of lists (its Lists and Views services): SOAP 1.1 over http(s)
// through Qt Network, with the endpoint and the SOAP actions taken from the service
// description (WSDL). Certificates are checked as the system's own trust store says; every
// request ends after TimeoutMs without an answer. Answers are read by libxml2 with neither
// entity substitution nor network access, so a hostile answer can neither read files nor make
// the client fetch anything.
#include "platform/core/Exceptions.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace plat {

// A failed request (no connection, bad certificate, an HTTP error, a timeout) or an answer
// that is not the XML expected.
class ESiteServiceError : public Exception {
public:
    using Exception::Exception;
};

// An element of an XML answer: its local name, attributes, own text and child elements.
struct TXmlElement {
    QString Name;
    QString Text;
    QHash<QString, QString> Attributes;
    QList<TXmlElement> Children;
    QString Attribute(const QString& name) const { return Attributes.value(name); }
};

// Why the text cannot be a site address: empty when it is an http or https address without a
// user name or password in it.
QString SiteAddressProblem(const QString& address);

class TSoapClient {
public:
    int TimeoutMs = 15000;

    // Reads the service description at url and takes from it the address of the port of the
    // service and the SOAP actions of the port's binding. Raises ESiteServiceError.
    void SetWSDLLocation(const QUrl& url, const QString& service, const QString& port);

    // Calls the operation with its text parameters (in the service's namespace) and returns
    // the first element inside the operation's result: what a caller loads as its document.
    // Raises ESiteServiceError; a SOAP fault raises with its fault text.
    TXmlElement Call(const QString& operation, const QList<QPair<QString, QString>>& parameters = {});

    QUrl Endpoint() const { return endpoint_; }

private:
    QUrl endpoint_;
    QString namespace_;
    QHash<QString, QString> actions_;
};

}  // namespace plat

/*
 * SetWSDLLocation fetches and parses the service description, keeping its target namespace, the
 * chosen port's endpoint and a map from operation name to SOAP action. Call then posts an envelope
 * in that namespace with the mapped action and unwraps the answer's Body. Each transfer goes
 * through exchange, which waits in a local event loop. Each answer goes through parsed, which
 * copies the libxml2 tree into TXmlElement values before freeing it. Call needs a successful
 * SetWSDLLocation first.
 */
#include "platform/office/SiteServices.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamWriter>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace plat {
namespace {

// Needs a valid URL with a host and an http or https scheme; the scheme is compared without case.
bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString fromXml(const xmlChar* text) { return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString(); }

// The text of a node list as it stands: a reference to an entity of the document's own DTD
// stays the reference ("&name;"), never its content.
QString textOf(xmlNodePtr nodes) {
    QString text;
    for (xmlNodePtr node = nodes; node; node = node->next) {
        // Element children and comments add nothing, so an element's Text is its own text, not its
        // descendants'.
        if (node->type == XML_ENTITY_REF_NODE)
            text += '&' + fromXml(node->name) + ';';
        else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            text += fromXml(node->content);
    }
    return text;
}

// Copies recursively, so nothing refers to the libxml2 tree once parsed frees it; Name is
// libxml2's node name, which carries no prefix.
TXmlElement elementOf(xmlNodePtr node) {
    TXmlElement element;
    element.Name = fromXml(node->name);
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        element.Attributes.insert(fromXml(attribute->name), textOf(attribute->children));
    element.Text = textOf(node->children);
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            element.Children << elementOf(child);
    return element;
}

// The document element of an answer. No entity is substituted and nothing is fetched: an
// answer naming an outside entity keeps it unread.
TXmlElement parsed(const QByteArray& xml, const QString& what) {
    // The unique_ptr frees the document on every path, the throw below included.
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    // Unparsable bytes give a null document, and both that and a missing root raise with the
    // caller's wording, e.g. "The service description is not XML."
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        throw ESiteServiceError(what + QStringLiteral(" is not XML."));
    return elementOf(root);
}

// An empty name takes the first child element of any name, which is how Call walks SOAP answers.
const TXmlElement* child(const TXmlElement& parent, const QString& name) {
    for (const TXmlElement& element : parent.Children)
        if (name.isEmpty() || element.Name == name)
            return &element;
    return nullptr;
}

// The local part of a qualified name ("tns:ListsSoap" -> "ListsSoap").
QString localName(const QString& name) { return name.mid(name.indexOf(':') + 1); }

// Sends the request and waits for the whole answer. An HTTP error status hands its body to
// errorBody when one is given (a SOAP fault comes with status 500) and returns nothing.
QByteArray exchange(const QNetworkRequest& request, const QByteArray* post, int timeoutMs, QByteArray* errorBody) {
    QNetworkAccessManager manager;
    QNetworkRequest r(request);
    // The timeout ends a transfer only after that long without data, and redirects from https to
    // http are not followed.
    r.setTransferTimeout(timeoutMs);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = post ? manager.post(r, *post) : manager.get(r);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished may have emitted finished before the connect, so the loop
    // would never quit; user input waits meanwhile.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const QByteArray answer = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString text = reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (error == QNetworkReply::NoError)
        return answer;
    // A status of 500 carrying a SOAP fault returns empty, with the fault in errorBody. Without
    // errorBody, or with no HTTP answer (status 0), this throws.
    if (errorBody && status >= 400) {
        *errorBody = answer;
        return {};
    }
    throw ESiteServiceError(request.url().toString(QUrl::RemoveUserInfo) + QStringLiteral(": ") + text);
}

}  // namespace

QString SiteAddressProblem(const QString& address) {
    const QUrl url(address.trimmed());
    if (!url.userInfo().isEmpty())
        return QStringLiteral("A site address must not hold a user name or password; the site asks for its login itself.");
    if (!isWebAddress(url))
        return QStringLiteral("A site address is an http:// or https:// address, such as https://server/sites/team.");
    return {};
}

void TSoapClient::SetWSDLLocation(const QUrl& url, const QString& service, const QString& port) {
    // Clearing first means a throw below leaves no endpoint, and Call then refuses.
    endpoint_.clear();
    actions_.clear();
    if (!isWebAddress(url))
        throw ESiteServiceError(QStringLiteral("Not a web address: ") + url.toString(QUrl::RemoveUserInfo));
    const TXmlElement wsdl = parsed(exchange(QNetworkRequest(url), nullptr, TimeoutMs, nullptr),
                                    QStringLiteral("The service description"));
    namespace_ = wsdl.Attribute(QStringLiteral("targetNamespace"));
    QString binding;
    // If several services or ports match, the last one wins; a relative location is resolved
    // against the WSDL URL.
    for (const TXmlElement& s : wsdl.Children) {
        if (s.Name != QLatin1String("service") || s.Attribute(QStringLiteral("name")) != service)
            continue;
        for (const TXmlElement& p : s.Children) {
            if (p.Name != QLatin1String("port") || p.Attribute(QStringLiteral("name")) != port)
                continue;
            // The prefix is dropped so the binding can be matched against the name attributes of
            // the binding elements.
            binding = localName(p.Attribute(QStringLiteral("binding")));
            if (const TXmlElement* address = child(p, QStringLiteral("address")))
                endpoint_ = url.resolved(QUrl(address->Attribute(QStringLiteral("location"))));
        }
    }
    if (!isWebAddress(endpoint_))
        throw ESiteServiceError(QStringLiteral("The service description names no web address for %1/%2.").arg(service, port));
    for (const TXmlElement& b : wsdl.Children) {
        if (b.Name != QLatin1String("binding") || b.Attribute(QStringLiteral("name")) != binding)
            continue;
        for (const TXmlElement& operation : b.Children) {
            // An operation records its soapAction only if it holds a nested element also named
            // operation; the rest get no entry.
            const TXmlElement* soap = operation.Name == QLatin1String("operation") ? child(operation, QStringLiteral("operation")) : nullptr;
            if (soap)
                actions_.insert(operation.Attribute(QStringLiteral("name")), soap->Attribute(QStringLiteral("soapAction")));
        }
    }
}

TXmlElement TSoapClient::Call(const QString& operation, const QList<QPair<QString, QString>>& parameters) {
    if (!isWebAddress(endpoint_))
        throw ESiteServiceError(QStringLiteral("The service has not been described."));
    QByteArray envelope;
    QXmlStreamWriter xml(&envelope);
    const QString soap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    xml.writeStartDocument();
    xml.writeNamespace(soap, QStringLiteral("soap"));
    xml.writeStartElement(soap, QStringLiteral("Envelope"));
    xml.writeStartElement(soap, QStringLiteral("Body"));
    // The default namespace declared on the unprefixed operation element puts it and every
    // parameter element in the service's namespace.
    xml.writeStartElement(operation);
    xml.writeDefaultNamespace(namespace_);
    for (const auto& [name, value] : parameters)
        xml.writeTextElement(name, value);
    xml.writeEndDocument();

    QNetworkRequest request(endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
    // An operation missing from actions_ is sent an empty quoted action.
    request.setRawHeader("SOAPAction", '"' + actions_.value(operation).toUtf8() + '"');
    QByteArray faultBody;
    QByteArray answer = exchange(request, &envelope, TimeoutMs, &faultBody);
    // The fault body counts only when the normal answer is empty. An HTTP error with an empty body
    // leaves both empty, and parsing then raises "is not XML".
    const bool failed = answer.isEmpty() && !faultBody.isEmpty();
    const TXmlElement document = parsed(failed ? faultBody : answer, QStringLiteral("The answer of ") + operation);
    const TXmlElement* body = child(document, QStringLiteral("Body"));
    const TXmlElement* response = body ? child(*body, QString()) : nullptr;
    if (response && response->Name == QLatin1String("Fault")) {
        const TXmlElement* text = child(*response, QStringLiteral("faultstring"));
        throw ESiteServiceError(operation + QStringLiteral(" failed: ") +
                                (text ? text->Text.trimmed() : QStringLiteral("SOAP fault")));
    }
    // An error body that parsed but held no Fault still fails, with a generic message.
    if (failed)
        throw ESiteServiceError(operation + QStringLiteral(" failed: the server answered with an error."));
    // For <Body><XResponse><XResult><Data/></XResult></XResponse></Body> the result is Data; a
    // missing level raises.
    const TXmlElement* result = response ? child(*response, QString()) : nullptr;
    const TXmlElement* content = result ? child(*result, QString()) : nullptr;
    if (!content)
        throw ESiteServiceError(QStringLiteral("The answer of ") + operation + QStringLiteral(" holds no result."));
    return *content;
}

}  // namespace plat

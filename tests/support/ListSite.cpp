#include "tests/support/ListSite.h"

#include <QStringList>

namespace testsupport {

const QString kSoapNs = QStringLiteral("http://schemas.microsoft.com/sharepoint/soap/");

QByteArray Wsdl(const QString& service, const QString& port, const QString& address, const QStringList& operations) {
    QString bindings;
    for (const QString& operation : operations)
        bindings += QStringLiteral("<wsdl:operation name=\"%1\"><soap:operation soapAction=\"%2%1\" style=\"document\"/></wsdl:operation>")
                        .arg(operation, kSoapNs);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\""
               " xmlns:tns=\"%1\" targetNamespace=\"%1\">"
               "<wsdl:binding name=\"%3\" type=\"tns:%3\">%5</wsdl:binding>"
               "<wsdl:service name=\"%2\"><wsdl:port name=\"%3\" binding=\"tns:%3\"><soap:address location=\"%4\"/></wsdl:port></wsdl:service>"
               "</wsdl:definitions>")
        .arg(kSoapNs, service, port, address, bindings)
        .toUtf8();
}

QByteArray Envelope(const QString& operation, const QString& result) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<%1Response xmlns=\"%2\"><%1Result>%3</%1Result></%1Response></soap:Body></soap:Envelope>")
        .arg(operation, kSoapNs, result)
        .toUtf8();
}

TLoopbackResponder::Script ListSite(const QByteArray& lists) {
    return [lists](const TRequest& r) -> TAnswer {
        if (r.Path == "/sites/team/_vti_bin/Lists.asmx?WSDL")
            return {200, Wsdl("Lists", "ListsSoap", "/svc/lists", {"GetListCollection"})};
        if (r.Path == "/sites/team/_vti_bin/Views.asmx?WSDL")
            return {200, Wsdl("Views", "ViewsSoap", "/svc/views", {"GetViewCollection"})};
        if (r.Path == "/svc/lists")
            return {200, lists};
        if (r.Path == "/svc/views")
            return {200, Envelope("GetViewCollection", "<Views><View Name=\"{1}\" DisplayName=\"All Items\"/></Views>")};
        return {404, {}};
    };
}

QByteArray TwoLists() {
    return Envelope("GetListCollection", "<Lists><List Title=\"Tasks\" ID=\"{7}\" Name=\"{7}\"/>"
                                         "<List Title=\"R&amp;D Notes\" ID=\"{8}\" Name=\"{8}\"/></Lists>");
}

QStringList ViewListNames(const QList<TRequest>& requests) {
    QStringList names;
    for (const TRequest& r : requests) {
        if (r.Path != "/svc/views")
            continue;
        const qsizetype from = r.Body.indexOf("<listName>") + 10;
        QString name = QString::fromUtf8(r.Body.mid(from, r.Body.indexOf("</listName>") - from));
        names << name.replace("&amp;", "&").replace("&lt;", "<");
    }
    return names;
}

}  // namespace testsupport

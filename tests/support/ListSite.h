#pragma once
// Canned answers of a site of lists at "/sites/team": the service descriptions of its Lists
// and Views services (endpoints "/svc/lists" and "/svc/views"), its list collection and a view
// collection for every list.
#include "tests/support/LoopbackResponder.h"

namespace testsupport {

extern const QString kSoapNs;

QByteArray Wsdl(const QString& service, const QString& port, const QString& address, const QStringList& operations);
// A SOAP answer of the operation whose result holds `result`.
QByteArray Envelope(const QString& operation, const QString& result);
// The site, answering GetListCollection with `lists`.
TLoopbackResponder::Script ListSite(const QByteArray& lists);
// A list collection of "Tasks" and "R&D Notes".
QByteArray TwoLists();
// The listName sent with each GetViewCollection call, in order.
QStringList ViewListNames(const QList<TRequest>& requests);

}  // namespace testsupport

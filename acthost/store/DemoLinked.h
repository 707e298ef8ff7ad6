#pragma once
// The demo's linked database and the control's settings that follow it, so that the control
// shows the rows of the ACT! record in view the moment the demo starts.
//
// The database ("Vantor Demo.mdb", an engine database) is made from the contacts and companies
// of an ACT! store, whatever its demo generator made:
//   Customers    one row per company: Account Number, Company, City, State, Phone, Industry,
//                Credit Limit (currency)
//   Orders       Order Number (a counter from 10001), Order Date, Email, Company, Total (currency), Status: one to
//                four orders each for three contacts in four and for every ACT! user's own
//                record, with the contact's e-mail and company
//   Order Lines  Line ID, Order Number (a number), Contact (the contact's full name), Product, Quantity,
//                Unit Price (currency); the lines of an order add up to its total
//   every link field indexed; and the saved query "Company Orders", whose template
//   (CompanyOrdersTemplate) holds the placeholder of the contact's company field. The engine
//   takes no placeholder in a saved query: it is saved translated for a contact without a
//   company (an empty text literal), and the template is kept in the control's settings.
//
// The settings (written by WriteDemoFollowSettings, never over a user's own):
//   - the settings INI of the control on the tab: [Setup] DefaultDB (the database),
//     DefaultTable "Orders", DefaultDatabaseType "Access", and the query's template
//     ([<query's settings key>] QueryTemplate), [OrdersTBL_CONTACT] and [OrdersTBL_COMPANY] Detail
//     "Order Lines". ACT! 2005+: "<settings folder><database base
//     name>TBL_CONTACT_<tab>.INI" and the same for TBL_COMPANY, for the tab's caption and for
//     "Brindle" (the tab name of the control's own first notification); ACT! 6: "<data
//     folder><tab in lower case>.INI". Written only while the file names no DefaultDB: the control writes
//     that key on every save, so a file that has it holds the user's settings.
//   - the link files of the tables in the settings folder ("<table>TBL_CONTACT.aal": Orders by
//     e-mail, Order Lines by contact name, Customers by company; ACT! 2005+ company view:
//     "<table>TBL_COMPANY.aal", Orders and Customers by company), and the contact map of Orders
//     ("OrdersTBL_CONTACT.aam": e-mail and company), Order Lines as the detail of Orders with
//     its link file per view, each only when missing.
// The data folder is the application-data folder + "Vantor"; the settings folder is the one
// the control uses unless its user chose another: the data folder + "BrTemp".
#include "acthost/store/ActStore.h"

#include <QString>

namespace act {

inline const QString kDemoLinkedTable = QStringLiteral("Orders");
// The detail table of Orders, its rows linked by the order number.
inline const QString kDemoDetailTable = QStringLiteral("Order Lines");
inline const QString kCompanyOrdersQuery = QStringLiteral("Company Orders");
// The query's text with the placeholder named by the contact catalogue's company field.
QString CompanyOrdersTemplate(const TActStore& store);

// BRINDLE_HOME/act/Linked ACT6/Vantor Demo.mdb or BRINDLE_HOME/act/Linked ACT2005/Vantor Demo.mdb:
// the demo contacts differ per generation, and so do their rows.
QString DemoLinkedPath(Generation generation);

// Creates the database from the store's contacts and companies; the same rows for the same
// store and seed. Needs the Jet engine installed. An existing file raises plat::Exception;
// a failure leaves no file behind.
void CreateDemoLinkedDatabase(const QString& fileName, const TActStore& store, quint32 seed = 2005);

// Writes the settings and link files above for the control that follows records of the
// store's database on the tab of that caption. Raises plat::Exception when a file cannot be
// written.
void WriteDemoFollowSettings(const TActStore& store, const QString& linkedDatabase, const QString& tabCaption);

}  // namespace act

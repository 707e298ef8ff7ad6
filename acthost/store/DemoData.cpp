// The demo database: realistic, varied content made from a seed, the same for the same seed.
#include "acthost/store/ActStore.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

namespace act {
namespace {

// Given names for contacts and for "referred by" text. The accented ones test the UTF-8 handling
// of any() and the ASCII folding of asciiWord when e-mail addresses are built.
const char* const kFirstNames[] = {
    "James",   "Mary",    "Robert",  "Patricia", "John",   "Jennifer", "Michael", "Linda", "David",   "Elizabeth",
    "William", "Barbara", "Richard", "Susan",    "Joseph", "Jessica",  "Thomas",  "Sarah", "Charles", "Karen",
    "Zoë",     "José",    "Siobhán", "François", "Renée",  "Björn",    "Chloé",   "Seán",  "Inés",    "Jürgen",
    "Aoife",   "Mateo",   "Priya",   "Wei",      "Fatima", "Kenji",    "Olga",    "Ngozi", "Liam",    "Emma",
    "Noah",    "Olivia",  "Ava",     "Lucas",    "Mia",    "Ethan",    "Amelia",  "Logan"};
// Family names for contacts. The apostrophes, the umlauts and the Ø give text fields and e-mail
// addresses names that need quoting or folding (O'Brien becomes "obrien", Ødegaard becomes
// "odegaard").
const char* const kLastNames[] = {"Smith",     "Johnson",   "Williams", "Brown",    "Jones",    "Miller",   "Davis",
                                  "García",    "Rodriguez", "Wilson",   "Martinez", "Anderson", "Taylor",   "Thomas",
                                  "Moore",     "Jackson",   "Martin",   "Lee",      "Thompson", "White",    "O'Brien",
                                  "O'Neill",   "D'Angelo",  "O'Connor", "Müller",   "Nguyen",   "Kowalski", "Ødegaard",
                                  "Fernández", "Dubois",    "Schäfer",  "Rossi",    "Tanaka",   "Patel",    "Kim",
                                  "Walsh",     "MacDonald", "Haddad",   "Novak",    "Larsen"};
// A place: city, state or region, postal code, country, and the country and area prefix of
// its telephone numbers with the pattern of a local number (# a digit).
struct TCity {
    const char* Name;
    const char* State;
    const char* PostalCode;
    const char* Country;
    // Joined to the local part with one space by phone().
    const char* Dialling;
    const char* Local;
    const char* Street = nullptr;  // the street of its addresses; a number and a street of kStreets where none
};
// Indexed by the City enum below, so its entries must stay in the enum's order. A city without its
// own Street gets a number and one of kStreets.
const TCity kCities[] = {
    {"Boston", "MA", "02108", "United States", "+1 617", "555 01##"},
    {"Cambridge", "MA", "02139", "United States", "+1 617", "555 01##"},
    {"Providence", "RI", "02903", "United States", "+1 401", "555 01##"},
    {"Hartford", "CT", "06103", "United States", "+1 860", "555 01##"},
    {"New York", "NY", "10001", "United States", "+1 212", "555 01##"},
    {"Albany", "NY", "12207", "United States", "+1 518", "555 01##"},
    {"Portland", "ME", "04101", "United States", "+1 207", "555 01##"},
    {"Burlington", "VT", "05401", "United States", "+1 802", "555 01##"},
    {"Manchester", "NH", "03101", "United States", "+1 603", "555 01##"},
    {"Philadelphia", "PA", "19103", "United States", "+1 215", "555 01##"},
    {"Chicago", "IL", "60601", "United States", "+1 312", "555 01##"},
    {"Denver", "CO", "80202", "United States", "+1 303", "555 01##"},
    {"Austin", "TX", "78701", "United States", "+1 512", "555 01##"},
    {"Seattle", "WA", "98101", "United States", "+1 206", "555 01##"},
    {"San Diego", "CA", "92101", "United States", "+1 619", "555 01##"},
    {"Miami", "FL", "33130", "United States", "+1 305", "555 01##"},
    {"Atlanta", "GA", "30303", "United States", "+1 404", "555 01##"},
    {"Phoenix", "AZ", "85004", "United States", "+1 602", "555 01##"},
    {"Toronto", "ON", "M5H 2N2", "Canada", "+1 416", "555 01##"},
    {"London", "", "EC1A 1BB", "United Kingdom", "+44 20", "7946 0###", "Fleet Street"},
    {"Dublin", "", "D02 X285", "Ireland", "+353 1", "555 0###", "Baggot Street"},
    {"Paris", "", "75004", "France", "+33 1", "55 55 0# ##", "rue de Rivoli"},
    {"Munich", "BY", "80331", "Germany", "+49 89", "5555 0###", "Leopoldstraße"},
};
// Each value indexes kCities, so adding or moving a city means changing this enum and the table
// together.
enum City { Boston, Cambridge, Providence, Hartford, NewYork, Albany, Portland, Burlington, Manchester, Philadelphia,
            Chicago, Denver, Austin, Seattle, SanDiego, Miami, Atlanta, Phoenix, Toronto, London, Dublin, Paris, Munich };

// A company with its internet domain (its web site and its people's e-mail), its place and an
// industry of the catalogue's pick list.
struct TCompany {
    const char* Name;
    const char* Domain;
    // Index into kCities that gives the company's address, state, postal code and telephone area.
    City Place;
    const char* Industry;
};
// The users' own company, where their records (the first ACT! shows) work.
const TCompany kOwnCompany{"Brindle Demo Inc.", "brindledemo.com", Boston, "Software"};
// Each entry becomes one company record, appended to companies_ in this order. contact() relies on
// that order, because one index picks both the entry here and the stored company id.
const TCompany kCompanies[] = {
    {"Acme Widgets", "acmewidgets.com", Chicago, "Manufacturing"},
    {"O'Brien & Sons", "obrienandsons.ie", Dublin, "Construction"},
    {"Café Zoë", "cafezoe.fr", Paris, "Hospitality"},
    {"Müller GmbH", "mueller-gmbh.de", Munich, "Manufacturing"},
    {"Blue Harbor Logistics", "blueharborlogistics.com", Seattle, "Transportation"},
    {"Northwind Traders", "northwindtraders.com", Portland, "Retail"},
    {"Contoso Pharmaceuticals", "contosopharma.com", Cambridge, "Healthcare"},
    {"Great Lakes Brewing", "greatlakesbrewing.com", Chicago, "Food & Beverage"},
    {"Summit Outdoor Gear", "summitoutdoorgear.com", Denver, "Retail"},
    {"Pinnacle Consulting", "pinnacleconsulting.com", NewYork, "Consulting"},
    {"Redwood Health", "redwoodhealth.org", SanDiego, "Healthcare"},
    {"Silverline Software", "silverlinesoftware.com", Austin, "Software"},
    {"Harborview Realty", "harborviewrealty.com", Boston, "Real Estate"},
    {"José's Catering", "josescatering.com", Miami, "Hospitality"},
    {"Evergreen Landscaping", "evergreenlandscaping.com", Providence, "Construction"},
    {"Bright Path Education", "brightpath.edu", Providence, "Education"},
    {"Ironclad Security", "ironcladsecurity.com", Atlanta, "Software"},
    {"Maple Leaf Imports", "mapleleafimports.ca", Toronto, "Retail"},
    {"Quantum Analytics", "quantumanalytics.com", Cambridge, "Software"},
    {"Riverbend Dental", "riverbenddental.com", Hartford, "Healthcare"},
    {"Sunrise Bakery", "sunrisebakery.com", Albany, "Food & Beverage"},
    {"Granite State Builders", "granitestatebuilders.com", Manchester, "Construction"},
    {"D'Angelo Design Studio", "dangelodesign.com", NewYork, "Media"},
    {"Lighthouse Media", "lighthousemedia.co.uk", London, "Media"},
    {"Copper Kettle Foods", "copperkettlefoods.com", Atlanta, "Food & Beverage"},
    {"Atlas Freight", "atlasfreight.com", Phoenix, "Transportation"},
    {"Starlight Events", "starlightevents.com", Austin, "Hospitality"},
    {"Keystone Insurance", "keystoneinsurance.com", Philadelphia, "Insurance"},
    {"Oak & Ash Furniture", "oakandash.com", Burlington, "Manufacturing"},
    {"Peregrine Aviation", "peregrineaviation.com", Seattle, "Transportation"}};
// Street names for cities that have no Street of their own.
const char* const kStreets[] = {"Main St",       "Elm St",   "Oak Ave",  "Maple Dr",      "Harbor Rd",
                                "Washington St", "Park Ave", "Cedar Ln", "Lake Shore Dr", "Mill Rd"};
const char* const kTitles[] = {
    "President", "Vice President", "Sales Manager",      "Office Manager", "Purchasing Agent",
    "Engineer",  "Accountant",     "Marketing Director", "Owner",          "Consultant"};
// The status drawn for ordinary contacts. The users' own records get "Employee" instead.
const char* const kStatuses[] = {"Customer", "Prospect", "Vendor", "Reseller", "Media", "Friend"};
// One group record per name, created after all contacts so that members can be drawn from them.
const char* const kGroups[] = {"Boston Clients",    "Newsletter",       "VIP Customers", "Trade Show 2024",
                               "Board of Advisors", "O'Neill Partners", "Holiday Cards", "Golf Outing",
                               "Prospects - Q3",    "Café Regulars",    "Vendors",       "Referral Network"};
// Shared text for an activity's subject, a history note's subject and a contact's LASTRESULTS.
const char* const kRegarding[] = {"Follow up on proposal", "Quarterly review",    "Send brochure",   "Discuss renewal",
                                  "Introductory call",     "Site visit",          "Lunch meeting",   "Contract signing",
                                  "Check on shipment",     "Demo of new product", "Budget planning", "Thank-you call"};
// Note bodies with quotes and apostrophes, used as activity details and as the subject of plain
// notes.
const char* const kNotes[] = {"Left a message about the new price list.",
                              "Interested in the premium package; call back next week.",
                              "Prefers e-mail over phone. Mentioned the \"Spring\" promotion.",
                              "Asked for references; sent three customer names.",
                              "Met at the trade show; wants a quote for 50 units.",
                              "Budget approved for Q3; decision by the board.",
                              "Complained about late delivery; issued a credit.",
                              "Very happy with the installation; may refer O'Hara & Co."};
// Added to list 1 by Fill, and also drawn for opportunity names and the PRODUCT column.
const char* const kProducts[] = {"Widget Pro", "Widget Lite", "Service Plan", "Installation", "Training Day"};
const char* const kCompetitors[] = {"Globex", "Initech", "Umbrella Corp"};
const char* const kReasons[] = {"Price", "Features", "Timing", "Relationship"};
const char* const kStages[] = {"Lead", "Qualified", "Proposal", "Negotiation", "Closed"};
const char* const kResults[] = {"Completed", "Attempted", "Left Message", "Received Call"};

// Element count of a C array as an int, so it can be passed straight to pick() without a size_t
// conversion at each call.
template <class T, size_t N>
constexpr int count(const T (&)[N]) {
    return static_cast<int>(N);
}

// Fills one store from a single seeded generator. Every drawn value comes from rng_, so adding,
// removing or reordering a draw changes every value made after it.
class TDemo {
public:
    // The store is held by reference and must outlive this object.
    TDemo(TActStore& db, quint32 seed) : db_(db), rng_(seed) {}

    // The order of the steps matters. The own company comes first so that users() can link to it
    // and person() finds its street. The users come next so that managers_ is filled before the
    // other records and insert() can give them a RECORDMANAGER. Companies come before contacts,
    // which link to them. Contacts come before groups, which draw members from them. Groups come
    // before activities and notes, which may belong to a group. The totals are 300 contacts, 12
    // groups, 400 activities, 120 opportunities and 600 notes.
    void Fill() {
        // kProducts, kCompetitors and kReasons go to lists 1, 2 and 3, each in array order.
        for (int i = 0; i < count(kProducts); ++i)
            db_.AddListEntry(1, kProducts[i]);
        for (int i = 0; i < count(kCompetitors); ++i)
            db_.AddListEntry(2, kCompetitors[i]);
        for (int i = 0; i < count(kReasons); ++i)
            db_.AddListEntry(3, kReasons[i]);
        // Created while managers_ is still empty, so this company gets no RECORDMANAGER.
        const QString own = company(kOwnCompany);
        users(own);
        for (int i = 0; i < count(kCompanies); ++i)
            companies_.append(company(kCompanies[i]));
        for (int i = 0; i < 300; ++i)
            contacts_.append(contact());
        for (int i = 0; i < count(kGroups); ++i)
            groups_.append(group(kGroups[i]));
        for (int i = 0; i < 400; ++i)
            activity();
        for (int i = 0; i < 120; ++i)
            opportunity();
        for (int i = 0; i < 600; ++i)
            note();
    }

private:
    // Returns a uniform draw in [0, n); n must be positive.
    int pick(int n) { return static_cast<int>(rng_.bounded(n)); }
    template <class T, size_t N>
    QString any(const T (&list)[N]) {
        // The arrays hold UTF-8 text, so fromUtf8 keeps letters such as "ë" intact.
        return QString::fromUtf8(list[pick(static_cast<int>(N))]);
    }
    // The list must not be empty. insert() checks managers_ before calling this, but the other
    // callers assume their lists are already filled.
    const QString& any(const QStringList& ids) { return ids[pick(static_cast<int>(ids.size()))]; }

    // For Act6 the id is 12 characters, each one of 36 symbols. Otherwise it is a GUID-shaped
    // string: 32 hex digits with a dash before digits 8, 12, 16 and 20, and the thirteenth digit
    // fixed to '4', as in "xxxxxxxx-xxxx-4xxx-xxxx-xxxxxxxxxxxx". The fixed digit consumes no
    // draw.
    QString id() {
        QString text;
        if (db_.Gen() == Generation::Act6) {
            // pick(36) reaches indexes 0 to 35 only, so the terminating NUL is never chosen.
            static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            for (int i = 0; i < 12; ++i)
                text += QChar(digits[pick(36)]);
        } else {
            static const char hex[] = "0123456789abcdef";
            for (int i = 0; i < 32; ++i) {
                if (i == 8 || i == 12 || i == 16 || i == 20)
                    text += '-';
                text += QChar(i == 12 ? '4' : hex[pick(16)]);
            }
        }
        return text;
    }

    // A moment in the two years around the demo's base day, at a whole quarter hour.
    QDateTime when(int fromDays, int toDays) {
        // The base is a fixed day, so the content does not depend on today's date.
        static const QDateTime base(QDate(2024, 6, 3), QTime(9, 0));
        // The day offset is drawn in [fromDays, toDays] and then 0 to 35 quarter hours are added
        // to 09:00, so times run from 09:00 to 17:45. when(0, 0) therefore gives a random moment
        // on the base day itself, and callers use it as "now".
        return base.addDays(fromDays + pick(toDays - fromDays + 1)).addSecs(900 * pick(36));
    }
    QString iso(const QDateTime& t) { return t.toString(Qt::ISODate); }

    // A number of the place's area; the local part's digits drawn.
    QString phone(const TCity& city) {
        // Each '#' in the pattern becomes a drawn digit. For example, London's "7946 0###" can
        // give "+44 20 7946 0123".
        QString local = QString::fromUtf8(city.Local);
        for (QChar& c : local)
            if (c == '#')
                c = QChar('0' + pick(10));
        return QString::fromUtf8(city.Dialling) + ' ' + local;
    }

    // A city without a street gets "10 to 999 plus a kStreets name", for example "512 Elm St". A
    // city with a street gets 1 to 120, placed after the name for Germany ("Leopoldstraße 42") and
    // before it elsewhere ("42 Fleet Street").
    QString street(const TCity& city) {
        if (!city.Street)
            return QStringLiteral("%1 %2").arg(10 + pick(990)).arg(any(kStreets));
        const QString name = QString::fromUtf8(city.Street);
        const int number = 1 + pick(120);
        return QLatin1String(city.Country) == QLatin1String("Germany") ? QStringLiteral("%1 %2").arg(name).arg(number)
                                                                        : QStringLiteral("%1 %2").arg(number).arg(name);
    }

    // Ø, ø and ß have no canonical decomposition, so they are spelled out first. NFD then splits
    // letters such as "é" into a base letter and a combining mark, and only ASCII letters and
    // digits are kept, in lower case. For example, "O'Brien" gives "obrien" and "Schäfer" gives
    // "schafer".
    static QString asciiWord(QString text) {
        // Letters without a decomposition get their usual spelling in addresses.
        text.replace(QChar(0xD8), QLatin1String("O")).replace(QChar(0xF8), QLatin1String("o")).replace(QChar(0xDF), QLatin1String("ss"));
        QString out;
        for (const QChar c : text.normalized(QString::NormalizationForm_D))
            if (c.isLetterOrNumber() && c.unicode() < 128)
                out += c.toLower();
        return out;
    }

    // Gives each record a fresh UNIQUEID from id(). It also adds a creation date 1 to 700 days
    // before the base day and a random user as record manager, unless the caller supplied them. It
    // returns the id from Insert that the id lists keep.
    QString insert(Entity e, TRecord values) {
        values.insert("UNIQUEID", id());
        if (!values.contains("CREATEDATE"))
            values.insert("CREATEDATE", iso(when(-700, -1)));
        // Until the first user record exists there is no manager to draw, so the earliest records
        // go without one.
        if (!values.contains("RECORDMANAGER") && !managers_.isEmpty())
            values.insert("RECORDMANAGER", any(managers_));
        return db_.Insert(e, values);
    }

    // A person working at the company: its address, a number of its area and an e-mail
    // address of its domain.
    QString person(const QString& first, const QString& last, const TCompany& company, TRecord extra = {}) {
        const TCity& city = kCities[company.Place];
        extra.insert("FIRSTNAME", first);
        extra.insert("LASTNAME", last);
        extra.insert("FULLNAME", first + ' ' + last);
        extra.insert("COMPANYNAME", QString::fromUtf8(company.Name));
        // The street comes from addresses_, so company() must already have run for this company;
        // otherwise the lookup returns empty text.
        extra.insert("ADDRESS1", addresses_.value(QString::fromUtf8(company.Name)));
        extra.insert("CITY", QString::fromUtf8(city.Name));
        extra.insert("STATE", QString::fromUtf8(city.State));
        extra.insert("POSTALCODE", QString::fromUtf8(city.PostalCode));
        extra.insert("COUNTRY", QString::fromUtf8(city.Country));
        extra.insert("PHONE", phone(city));
        extra.insert("SALUTATION", first);
        extra.insert("JOBTITLE", any(kTitles));
        extra.insert("WEBSITE", QStringLiteral("www.") + QLatin1String(company.Domain));
        extra.insert("EMAIL", QStringLiteral("%1.%2@%3").arg(asciiWord(first), asciiWord(last), QLatin1String(company.Domain)));
        return insert(Entity::Contact, extra);
    }

    // Each user gets a contact record at the own company, a link to it, and a user entry naming
    // that record.
    void users(const QString& ownCompany) {
        const struct {
            const char* First;
            const char* Last;
            const char* Role;
        } users[] = {{"Chris", "Huffman", "Administrator"},
                     {"Allison", "Mikola", "Manager"},
                     {"Fred", "O'Malley", "Standard"},
                     {"Zoë", "Lambert", "Restricted"}};
        for (const auto& u : users) {
            // managers_ grows inside this loop, so the second to fourth users get a random earlier
            // user as manager from insert(). The Update below replaces that.
            const QString record = person(QString::fromUtf8(u.First), QString::fromUtf8(u.Last), kOwnCompany);
            managers_.append(record);
            db_.LinkCompanyContact(ownCompany, record);
            db_.AddUser({QString::fromUtf8(u.First) + ' ' + QString::fromUtf8(u.Last), u.Role, record});
        }
        // The second pass makes every user its own record manager, once all four records exist.
        for (const QString& record : managers_)
            db_.Update(Entity::Contact, record, {{"RECORDMANAGER", record}, {"IDSTATUS", "Employee"}});
    }

    // The street is drawn once per company and kept in addresses_, so all of the company's
    // contacts share the company's ADDRESS1.
    QString company(const TCompany& company) {
        const TCity& city = kCities[company.Place];
        const QString name = QString::fromUtf8(company.Name);
        addresses_.insert(name, street(city));
        return insert(Entity::Company, {{"NAME", name},
                                        {"ADDRESS1", addresses_.value(name)},
                                        {"CITY", QString::fromUtf8(city.Name)},
                                        {"STATE", QString::fromUtf8(city.State)},
                                        {"POSTALCODE", QString::fromUtf8(city.PostalCode)},
                                        {"COUNTRY", QString::fromUtf8(city.Country)},
                                        {"PHONE", phone(city)},
                                        {"WEBSITE", QStringLiteral("www.") + QLatin1String(company.Domain)},
                                        {"INDUSTRY", QString::fromUtf8(company.Industry)},
                                        {"REVENUE", QString::number(100000 * (1 + pick(500)))}});
    }

    // One index c picks the company whose address and area the person gets, the area of the mobile
    // number, and the company record to link. This holds only while companies_ matches kCompanies
    // index for index. Optional columns are empty text when their draw fails.
    QString contact() {
        const int c = pick(count(kCompanies));
        TRecord extra{{"IDSTATUS", any(kStatuses)},
                      {"REFERREDBY", pick(4) == 0 ? any(kFirstNames) + ' ' + any(kLastNames) : QString()},
                      {"LASTRESULTS", pick(3) == 0 ? any(kRegarding) : QString()},
                      {"MOBILEPHONE", pick(2) ? phone(kCities[kCompanies[c].Place]) : QString()},
                      {"USER1", pick(3) == 0 ? QStringLiteral("Region %1").arg(1 + pick(5)) : QString()},
                      {"USER6", QString::number(pick(100))}};
        if (pick(3) == 0)
            extra.insert("BIRTHDATE", QDate(1950 + pick(50), 1 + pick(12), 1 + pick(28)).toString(Qt::ISODate));
        const QString id = person(any(kFirstNames), any(kLastNames), kCompanies[c], extra);
        db_.LinkCompanyContact(companies_[c], id);
        return id;
    }

    QString group(const QString& name) {
        const QString g =
            insert(Entity::Group, {{"NAME", name}, {"DESCRIPTION", QStringLiteral("Contacts of %1").arg(name)}});
        // Makes 10 to 40 draws (10 plus 0 to 30), and the same contact may be drawn more than
        // once.
        for (int i = 10 + pick(31); i > 0; --i)
            db_.AddGroupMember(g, any(contacts_));
        return g;
    }

    // Starts fall within 200 days either side of the base day. Durations are 15 to 120 minutes in
    // quarter hours, and ENDTIME is the start plus the duration.
    void activity() {
        static const char* const types[] = {"Call", "Meeting", "To-do"};
        static const char* const priorities[] = {"High", "Medium", "Low"};
        const QDateTime start = when(-200, 200);
        const int duration = 15 * (1 + pick(8));
        TRecord values{{"ACTIVITYTYPE", any(types)},
                       {"PRIORITY", any(priorities)},
                       {"REGARDING", any(kRegarding)},
                       {"STARTTIME", iso(start)},
                       {"ENDTIME", iso(start.addSecs(duration * 60))},
                       {"DURATION", QString::number(duration)},
                       {"DETAILS", pick(2) ? any(kNotes) : QString()},
                       {"ISCLEARED", start < when(0, 0) && pick(2) ? "Yes" : "No"},
                       {"SCHEDULEDBY", any(managers_)},
                       {"SCHEDULEDFOR", any(managers_)}};
        // One activity in eight recurs. RECURTYPE is 1 to 4; RECURFREQ is 12 for half of type 3
        // and 1 or 2 otherwise. The recurrence ends 14 to 193 days after the start's date.
        if (pick(8) == 0) {
            const int type = 1 + pick(4);
            values.insert("RECURTYPE", QString::number(type));
            values.insert("RECURFREQ", QString::number(type == 3 && pick(2) ? 12 : 1 + pick(2)));
            values.insert("RECURUNTIL", start.date().addDays(14 + pick(180)).toString(Qt::ISODate));
        }
        // One activity in ten belongs to a group instead of a contact.
        if (pick(10) == 0)
            values.insert("GROUPID", any(groups_));
        else
            values.insert("CONTACTID", any(contacts_));
        insert(Entity::Activity, values);
    }

    // Units are 1 to 50 and the price is 50 to 2,000 in steps of 50; AMOUNT is their product, so
    // 12 units at 350 give "4200". PROBABILITY is 0 to 100 in tens.
    void opportunity() {
        const int units = 1 + pick(50);
        const int price = 50 * (1 + pick(40));
        const QDateTime close = when(-150, 200);
        TRecord values{{"NAME", QStringLiteral("%1 for %2").arg(any(kProducts)).arg(units)},
                       {"CONTACTID", any(contacts_)},
                       {"OPPORTUNITYTYPE", "Sales Opportunity"},
                       {"PRODUCT", any(kProducts)},
                       {"UNITS", QString::number(units)},
                       {"UNITPRICE", QString::number(price)},
                       {"AMOUNT", QString::number(units * price)},
                       {"PROBABILITY", QString::number(10 * pick(11))},
                       {"CLOSEDATE", close.date().toString(Qt::ISODate)},
                       {"STAGE", any(kStages)},
                       {"PROCESS", pick(3) ? "Standard Sales" : "Consulting"},
                       {"SOURCE", db_.FieldByColumn(Entity::Opportunity, "SOURCE")->PickList.value(pick(4))},
                       {"STATUS", "0"}};
        if (pick(3) == 0)
            values.insert("COMPETITOR", any(kCompetitors));
        // About half of the opportunities closing before the base-day moment are marked closed.
        // Their STATUS changes from "0" to 1 or 2, and they get the close date as the actual date
        // plus a reason.
        if (close < when(0, 0) && pick(2)) {
            values.insert("STATUS", QString::number(1 + pick(2)));
            values.insert("ACTUALCLOSEDATE", close.date().toString(Qt::ISODate));
            values.insert("CLOSEREASON", any(kReasons));
        }
        insert(Entity::Opportunity, values);
    }

    void note() {
        // Half the notes are history entries, with NOTETYPE 101 to 105, a subject and a result.
        // The rest use kNoteType with a kNotes text.
        const bool history = pick(2);
        TRecord values{{"NOTETYPE", QString::number(history ? 101 + pick(5) : kNoteType)},
                       {"REGARDING", history ? any(kRegarding) : any(kNotes)},
                       {"NOTEDATE", iso(when(-400, 0))}};
        if (history)
            values.insert("RESULT", any(kResults));
        // Out of 20 draws, 0 attaches the note to a group, 1 to a company, and 2 to 19 to a
        // contact.
        const int owner = pick(20);
        if (owner == 0)
            values.insert("GROUPID", any(groups_));
        else if (owner == 1)
            values.insert("COMPANYID", any(companies_));
        else
            values.insert("CONTACTID", any(contacts_));
        insert(Entity::NoteHistory, values);
    }

    TActStore& db_;
    QRandomGenerator rng_;
    // Record ids in creation order; managers_ holds the users' own contact records.
    QStringList managers_, companies_, contacts_, groups_;
    QHash<QString, QString> addresses_;  // street address by company name
};

}  // namespace

// Fills the new store inside one transaction. On any exception the store is destroyed first, the
// file is then removed and the exception passed on, so a failed fill leaves no database behind. An
// exception from Create itself happens before the try and removes nothing.
void CreateDemoDatabase(const QString& fileName, Generation generation, quint32 seed) {
    std::unique_ptr<TActStore> db = TActStore::Create(fileName, generation);
    try {
        db->Begin();
        TDemo(*db, seed).Fill();
        db->Commit();
    } catch (...) {
        db.reset();
        QFile::remove(fileName);
        throw;
    }
}

}  // namespace act

/*
 * Builds an Access database of customers, orders and order lines that matches the companies and
 * contacts of an ACT! store, and writes the settings and field-link files a control reads to show
 * that database beside ACT! records. CreateDemoLinkedDatabase creates the file through a DAO
 * engine, runs the schema, sets the order counter and column defaults, fills the rows with TRows
 * inside one workspace transaction, and saves a query from CompanyOrdersTemplate.
 * WriteDemoFollowSettings writes the INI settings and the .aal, .dal and .aam files, leaving any
 * that already exist. Both read field labels from the store's catalogue, and the rows come from
 * the store's records, so the store must be complete first.
 */
#include "acthost/store/DemoLinked.h"

#include "platform/classes/Classes.h"
#include "platform/com/ClassRegistry.h"
#include "platform/core/Home.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/Dao.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace act {
namespace {

using plat::Variant;

// Section of each INI file that holds the default database, table and database type.
const QString kSetup = QStringLiteral("Setup");

struct TProduct {
    // Price in cents. Where it is passed to plat::Currency it is multiplied by 100, the same scale
    // the credit limit uses (whole amounts times 10000); for example, 14900 becomes 1490000 for
    // 149.00.
    const char* Name;
    int64_t Cents;
};
const TProduct kProducts[] = {{"Widget Pro", 14900},  {"Widget Lite", 5950},   {"Service Plan", 24000},
                              {"Installation", 9500}, {"Training Day", 68000}, {"Spare Parts Kit", 1875}};
// Generated orders take one of these at random; an order appended from ACT! gets the "Open"
// default instead.
const char* const kStatuses[] = {"Open", "Shipped", "Invoiced", "Paid", "Cancelled"};
// The first order's number: the counter is moved past a row of the number before it, which is
// then deleted.
constexpr int32_t kFirstOrder = 10001;

// The tables, each link field with an index of its own.
const char* const kSchema[] = {
    "CREATE TABLE Customers ([Account Number] TEXT(10) PRIMARY KEY, Company TEXT(64), City TEXT(40), "
    "State TEXT(20), Phone TEXT(32), Industry TEXT(40), [Credit Limit] CURRENCY)",
    "CREATE INDEX ByCompany ON Customers (Company)",
    // The order number is a counter, so that an order appended by the control (Post
    // Transaction) gets its number from the table; it starts at kFirstOrder.
    "CREATE TABLE Orders ([Order Number] COUNTER PRIMARY KEY, [Order Date] DATETIME, Email TEXT(128), "
    "Company TEXT(64), Total CURRENCY, Status TEXT(20))",
    "CREATE INDEX ByEmail ON Orders (Email)",
    "CREATE INDEX ByCompany ON Orders (Company)",
    "CREATE TABLE [Order Lines] ([Line ID] COUNTER PRIMARY KEY, [Order Number] LONG, Contact TEXT(64), "
    "Product TEXT(40), Quantity LONG, [Unit Price] CURRENCY)",
    "CREATE INDEX ByOrder ON [Order Lines] ([Order Number])",
    "CREATE INDEX ByContact ON [Order Lines] (Contact)",
};

// Creates the DAO engine by its ProgID and turns any result other than S_OK into an exception
// carrying the OLE error text. Attach adopts the reference CoCreateInstance returned.
plat::ComPtr<dao::DBEngine> createEngine() {
    void* object = nullptr;
    const plat::HRESULT hr =
        plat::CoCreateInstance(plat::CLSIDFromProgID(QStringLiteral("DAO.DBEngine.36")), dao::IID_DBEngine, &object);
    if (hr != plat::S_OK)
        throw plat::Exception(QStringLiteral("The Jet engine cannot be created: %1").arg(plat::OleErrorText(hr)));
    return plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
}

// Appends one row; values by field name.
void addRow(const dao::RecordsetPtr& rows, std::initializer_list<std::pair<const char*, Variant>> values) {
    // Field values may be set only between AddNew and Update; Update writes the row.
    rows->AddNew();
    for (const auto& [name, value] : values)
        rows->FieldByName(QLatin1String(name))->SetValue(value);
    rows->Update();
}

// Settings and link files name ACT! fields by label, so each label is read from this store's
// catalogue. A missing field id raises an exception rather than writing an empty name.
QString label(const TActStore& store, Entity entity, int fieldId) {
    const std::optional<TFieldDef> field = store.FieldById(entity, fieldId);
    if (!field)
        throw plat::Exception(QStringLiteral("The ACT! catalogue has no field %1").arg(fieldId));
    return field->Label;
}

// Writes rows into the three tables through table-type recordsets, drawing from its own seeded
// generator and reading the store's companies, users and contacts.
class TRows {
public:
    TRows(const TActStore& store, const dao::DatabasePtr& database, quint32 seed)
        : store_(store), rng_(seed), customers_(open(database, "Customers")), orders_(open(database, "Orders")),
          lines_(open(database, "Order Lines")) {}

    void Fill() {
        // Account numbers run "C-1001", "C-1002" and so on, in the order the store returns its
        // companies.
        int account = 1001;
        for (const QString& id : store_.Ids(Entity::Company)) {
            const TRecord company = store_.Record(Entity::Company, id);
            addRow(customers_, {{"Account Number", QStringLiteral("C-%1").arg(account++)},
                                {"Company", company.value("NAME")},
                                {"City", company.value("CITY")},
                                {"State", company.value("STATE")},
                                {"Phone", company.value("PHONE")},
                                {"Industry", company.value("INDUSTRY")},
                                {"Credit Limit", plat::Currency(int64_t(2500) * (2 + pick(19)) * 10000)}});
        }
        // The users' own contact ids, which are never skipped below.
        QSet<QString> users;
        for (const TUser& user : store_.Users())
            users.insert(user.MyRecordId);
        // Counts only contacts that are not user records, because && stops before the increment
        // for a user. Of those, the 4th, 8th, 12th and so on get no orders.
        int customer = 0;
        for (const QString& id : store_.Ids(Entity::Contact)) {
            // Every fourth customer has bought nothing yet; the users' own records (where ACT!
            // starts) all have orders.
            if (!users.contains(id) && customer++ % 4 == 3)
                continue;
            const TRecord contact = store_.Record(Entity::Contact, id);
            // Each remaining contact gets 1 to 4 orders.
            for (int n = 1 + pick(4); n > 0; --n)
                order(contact);
        }
    }

private:
    static dao::RecordsetPtr open(const dao::DatabasePtr& database, const char* table) {
        return database->OpenRecordset(QLatin1String(table), dao::dbOpenTable);
    }
    int pick(int n) { return static_cast<int>(rng_.bounded(n)); }

    // An order has 1 to 4 lines, each with a product and a quantity of 1 to 12. The total is kept
    // in cents; for example, 2 Widget Pro and 3 Installation give 2·14900 + 3·9500 = 58300 cents.
    void order(const TRecord& contact) {
        struct TLine {
            const TProduct* Product;
            int Quantity;
        };
        QList<TLine> lines;
        int64_t total = 0;
        for (int n = 1 + pick(4); n > 0; --n) {
            const TLine line{&kProducts[pick(std::size(kProducts))], 1 + pick(12)};
            total += line.Product->Cents * line.Quantity;
            lines << line;
        }
        static const QDate base(2024, 6, 3);
        // Order dates fall at midnight, 0 to 539 days before the base day. The order number is not
        // given, so the counter assigns it.
        addRow(orders_, {{"Order Date", plat::FromQDateTime(base.addDays(-pick(540)).startOfDay())},
                         {"Email", contact.value("EMAIL")},
                         {"Company", contact.value("COMPANYNAME")},
                         {"Total", plat::Currency(total * 100)},
                         {"Status", QString::fromLatin1(kStatuses[pick(std::size(kStatuses))])}});
        // After Update, DAO leaves the current record where it was before AddNew. Moving to
        // LastModified makes the new row current so that its counter-assigned number can be read.
        orders_->SetBookmark(orders_->LastModified());
        // This number links every line of the order to it.
        const Variant number = orders_->FieldByName(QStringLiteral("Order Number"))->Value();
        for (const TLine& line : lines)
            addRow(lines_, {{"Order Number", number},
                            {"Contact", contact.value("FULLNAME")},
                            {"Product", QString::fromLatin1(line.Product->Name)},
                            {"Quantity", int32_t(line.Quantity)},
                            {"Unit Price", plat::Currency(line.Product->Cents * 100)}});
    }

    const TActStore& store_;
    QRandomGenerator rng_;
    dao::RecordsetPtr customers_, orders_, lines_;
};

QString dataFolder() { return plat::IncludeTrailingPathDelimiter(plat::GetAppDataDir()) + QStringLiteral("Vantor/"); }

// A text that becomes part of a file name, as the control makes it one.
QString fileNamePart(QString text) {
    // Slashes and control characters become '_', so "A/B" gives "A_B" and the text cannot add a
    // folder to the path.
    for (QChar& c : text)
        if (c == '/' || c == '\\' || c.unicode() < 0x20)
            c = '_';
    return text;
}

// The settings of one record type's file, unless the file holds the user's own.
void writeSettings(const QString& file, const QString& linkedDatabase, const QString& templateSection,
                   const QString& queryTemplate) {
    plat::TIniFile ini(file);
    // A file that already names a default database is the user's own, so nothing in it is changed.
    if (ini.ValueExists(kSetup, QStringLiteral("DefaultDB")))
        return;
    ini.WriteString(kSetup, QStringLiteral("DefaultDB"), linkedDatabase);
    ini.WriteString(kSetup, QStringLiteral("DefaultTable"), kDemoLinkedTable);
    ini.WriteString(kSetup, QStringLiteral("DefaultDatabaseType"), QStringLiteral("Access"));
    // Only the contact file passes a section; the company file gets no query template.
    if (!templateSection.isEmpty())
        ini.WriteString(templateSection, QStringLiteral("QueryTemplate"), queryTemplate);
    // The lines of an order show under it, in the contact and in the company view.
    for (const char* view : {"TBL_CONTACT", "TBL_COMPANY"})
        ini.WriteString(kDemoLinkedTable + QLatin1String(view), QStringLiteral("Detail"), kDemoDetailTable);
}

// An existing link file is kept as it is, so the user's own mapping survives a second run.
void writeLinkFile(const QString& file, const QStringList& lines) {
    if (plat::FileExists(file))
        return;
    plat::TStringList(lines).SaveToFile(file);
}

}  // namespace

// Puts the label of the contact's company field between << and >>. For example, a label "Company"
// gives "WHERE Company = <<Company>>", which the control fills per record.
QString CompanyOrdersTemplate(const TActStore& store) {
    return QStringLiteral("SELECT * FROM Orders WHERE Company = <<%1>> ORDER BY [Order Date] DESC")
        .arg(label(store, Entity::Contact, FieldId::ContactCompany));
}

QString DemoLinkedPath(Generation generation) {
    // The Act6 and the later generations get separate folders, so demo databases of both can exist
    // side by side.
    return plat::BrindleHome() + (generation == Generation::Act6 ? QStringLiteral("/act/Linked ACT6/Vantor Demo.mdb")
                                                                 : QStringLiteral("/act/Linked ACT2005/Vantor Demo.mdb"));
}

void CreateDemoLinkedDatabase(const QString& fileName, const TActStore& store, quint32 seed) {
    // An existing file is never overwritten, and the exception is raised before anything is
    // created.
    if (plat::FileExists(fileName))
        throw plat::Exception(QStringLiteral("The linked database %1 exists already").arg(fileName));
    const plat::ComPtr<dao::DBEngine> engine = createEngine();
    plat::ForceDirectories(plat::ExtractFileDir(fileName));
    const dao::WorkspacePtr workspace = engine->DefaultWorkspace();
    // Creates a Jet 4.0 file with the general sort order.
    const dao::DatabasePtr database = workspace->CreateDatabase(fileName, dao::dbLangGeneral, dao::dbVersion40);
    try {
        for (const char* statement : kSchema)
            database->Execute(QLatin1String(statement));
        // Inserting order 10000 and then deleting it leaves the counter past it, so the first real
        // order gets 10001. This must happen while the table is still empty.
        database->Execute(QStringLiteral("INSERT INTO Orders ([Order Number]) VALUES (%1)").arg(kFirstOrder - 1));
        database->Execute(QStringLiteral("DELETE FROM Orders"));
        // An order appended from ACT! is dated the day it is made and starts open.
        const std::shared_ptr<dao::Fields> orderFields = database->DbTableDefs()->Item(QStringLiteral("Orders"))->TableFields();
        // "Date()" is Jet SQL evaluated when a row is added, and the status default needs its own
        // quotes inside the expression text.
        orderFields->Item(QStringLiteral("Order Date"))->SetDefaultValue(QStringLiteral("Date()"));
        orderFields->Item(QStringLiteral("Status"))->SetDefaultValue(QStringLiteral("\"Open\""));
        // The rows are written in one transaction and rolled back on any error, before the outer
        // handler deletes the file.
        workspace->BeginTrans();
        try {
            TRows(store, database, seed).Fill();
            workspace->CommitTrans();
        } catch (...) {
            workspace->Rollback();
            throw;
        }
        // A saved query holds SQL the engine takes: the translation for a contact without a
        // company. The control writes the one for the record in view, from the template its
        // settings keep.
        database->CreateQueryDef(kCompanyOrdersQuery,
                                 CompanyOrdersTemplate(store).replace(QRegularExpression(QStringLiteral("<<[^>]*>>")),
                                                                      QStringLiteral("\"\"")));
        // Closed on success here, and in the handler below before the file is removed.
        database->Close();
    } catch (...) {
        database->Close();
        QFile::remove(fileName);
        throw;
    }
}

void WriteDemoFollowSettings(const TActStore& store, const QString& linkedDatabase, const QString& tabCaption) {
    // Every file except the Act6 INI goes into this subfolder, which must exist before anything is
    // written.
    const QString settingsFolder = dataFolder() + QStringLiteral("BrTemp/");
    if (!plat::ForceDirectories(settingsFolder))
        throw plat::Exception(QStringLiteral("Cannot create the settings folder %1").arg(settingsFolder));
    const QString queryTemplate = CompanyOrdersTemplate(store);
    // The contact view's template section is the query name followed by "TBL_CONTACT".
    const QString contactSection = kCompanyOrdersQuery + QStringLiteral("TBL_CONTACT");
    // Act6 keeps one INI per tab, named after the lower-cased tab caption. The other generations
    // keep one INI per view and per tab, prefixed with the store file's name.
    if (store.Gen() == Generation::Act6) {
        writeSettings(dataFolder() + tabCaption.toLower() + QStringLiteral(".INI"), linkedDatabase, contactSection,
                      queryTemplate);
    } else {
        const QString base = plat::ExtractFileName(store.FileName());
        // The name is cut at its first dot; a name without a dot is kept whole, since left(-1)
        // returns the whole string. For example, "Sales.db" gives the prefix "Sales".
        const QString prefix = settingsFolder + fileNamePart(base.left(base.indexOf('.')));
        // The control's start-up follows the record under the tab name "Brindle" until the
        // plug-in names its tab.
        QStringList tabs{tabCaption};
        // The comparison ignores case, so a caption "brindle" does not write the same files twice.
        if (tabCaption.compare(QLatin1String("Brindle"), Qt::CaseInsensitive) != 0)
            tabs << QStringLiteral("Brindle");
        for (const QString& tab : tabs) {
            writeSettings(prefix + fileNamePart(QStringLiteral("TBL_CONTACT_") + tab + QStringLiteral(".INI")),
                          linkedDatabase, contactSection, queryTemplate);
            writeSettings(prefix + fileNamePart(QStringLiteral("TBL_COMPANY_") + tab + QStringLiteral(".INI")),
                          linkedDatabase, QString(), QString());
        }
        // Only the non-Act6 generations get link files for the company view.
        const QString company = label(store, Entity::Company, FieldId::CompanyName);
        writeLinkFile(settingsFolder + QStringLiteral("OrdersTBL_COMPANY.aal"), {company + QStringLiteral(" -> Company")});
        writeLinkFile(settingsFolder + QStringLiteral("CustomersTBL_COMPANY.aal"), {company + QStringLiteral(" -> Company")});
    }
    // Each link file holds lines of the form "ACT! field label -> linked column". Orders follow a
    // contact by e-mail, order lines by contact name, and customers by company.
    writeLinkFile(settingsFolder + QStringLiteral("OrdersTBL_CONTACT.aal"),
                  {label(store, Entity::Contact, FieldId::Email) + QStringLiteral(" -> Email")});
    writeLinkFile(settingsFolder + QStringLiteral("Order LinesTBL_CONTACT.aal"),
                  {label(store, Entity::Contact, FieldId::ContactName) + QStringLiteral(" -> Contact")});
    writeLinkFile(settingsFolder + QStringLiteral("CustomersTBL_CONTACT.aal"),
                  {label(store, Entity::Contact, FieldId::ContactCompany) + QStringLiteral(" -> Company")});
    // The detail link joins an order in either view to its lines by order number.
    for (const char* view : {"TBL_CONTACT", "TBL_COMPANY"})
        writeLinkFile(settingsFolder + kDemoLinkedTable + QLatin1String(view) + kDemoDetailTable + QStringLiteral("dal"),
                      {QStringLiteral("Order Number -> Order Number")});
    // The contact map of Orders: "Post Transaction" appends the contact in view at once.
    writeLinkFile(settingsFolder + QStringLiteral("OrdersTBL_CONTACT.aam"),
                  {label(store, Entity::Contact, FieldId::Email) + QStringLiteral(" -> Email"),
                   label(store, Entity::Contact, FieldId::ContactCompany) + QStringLiteral(" -> Company")});
}

}  // namespace act

#pragma once
// The database linked to the record in view, as DBList keeps it, and the small helpers of the
// same unit.
#include "platform/classes/Classes.h"
#include "platform/registry/Registry.h"

#include <QString>

class TActField;
class TBrindle;

// One entry of DBList: the database, the table to open in it and the detail table.
class TTableObj : public plat::TObject {
public:
    // linkSpec: a plain table name, or "[Brindle;table;rest]"; everything from the first "]"
    // on is ignored.
    TTableObj(const QString& databasePath, const QString& linkSpec);

    QString DatabasePath;  // for a folder source the folder, ending in a separator
    QString TableName;
    QString LinkRest;  // the detail table
};

// Removes from the active table's link file the pairs whose table field is one of these (a
// field deleted from the table links nothing); the file is left as it is without such pairs.
void DropLinkPairs(TBrindle& form, const QStringList& tableFields);

// Lets the linked database go: the tables close, the connection ends and forgets its database,
// the table lists, the record's linked databases and the stored defaults are emptied. Nothing
// is written; the caller stores the settings when it should.
void ForgetLinkedDatabase(TBrindle& form);

// The text trimmed, without one enclosing delimiter.
QString StripDelimiters(const QString& text, QChar delimiter);

// Deletes a registry key with every subkey; a failed deletion only beeps.
void DeleteRegistryTree(plat::HKEY root, const QString& keyPath);

// The catalogue entry of a link pair's ACT! name for the record type in view: the group or
// company catalogue in those views of ACT! 2005+, else the contact catalogue. In the ACT! 6
// group view a name found first as a contact field is taken from its next entry of that name.
// Null when there is none.
TActField* LinkCatalogueEntry(TBrindle& form, const QString& displayName);

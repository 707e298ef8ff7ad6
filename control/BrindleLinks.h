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

// The text trimmed, without one enclosing delimiter.
QString StripDelimiters(const QString& text, QChar delimiter);

// Deletes a registry key with every subkey; a failed deletion only beeps.
void DeleteRegistryTree(plat::HKEY root, const QString& keyPath);

// The catalogue entry of a link pair's ACT! name for the record type in view: the group or
// company catalogue in those views of ACT! 2005+, else the contact catalogue. In the ACT! 6
// group view a name found first as a contact field is taken from its next entry of that name.
// Null when there is none.
TActField* LinkCatalogueEntry(TBrindle& form, const QString& displayName);

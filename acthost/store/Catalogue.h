#pragma once
// The field catalogue a new database starts with, and what the store derives from a field's
// type: the ACT! 2005+ type word and how a value is kept and shown.
#include "acthost/store/ActStore.h"
#include "platform/com/Variant.h"

namespace act {

// The fields of a new database for the entity, in catalogue order (id field first).
QList<TFieldDef> DefaultFields(Entity entity, Generation generation);

// The SQL that computes a column the file keeps no value of (the ACT! 2005+ activity's
// "Time", its start's time of day); empty for a stored column. Such a field is read-only.
QString ComputedColumnSql(Entity entity, const QString& column);

// The column that links a sub-record (activity, opportunity, note) to its owner (contact,
// group or company): "CONTACTID", "GROUPID" or "COMPANYID"; a note also belongs to an
// opportunity ("OPPORTUNITYID"); empty for other pairs.
QString OwnerColumn(Entity sub, Entity owner);

// The stored form of a value written to the field: dates as ISO text, numbers checked,
// yes/no as "Yes"/"No". Raises EActError for a value that does not fit the type or, as text,
// is longer than the field.
QString StoredValue(const TFieldDef& field, const QString& value);
// The value as ACT! shows it: dates in the user's format, others as stored.
QString ShownValue(const TFieldDef& field, const QString& stored);
// The value as the plug-in object gives it: dates and date-times as dates (which read as
// ShownValue's text), others as ShownValue's text.
plat::Variant ShownVariant(const TFieldDef& field, const QString& stored);

}  // namespace act

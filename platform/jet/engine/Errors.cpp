/*
 * Turns engine error numbers into message texts and raises engine failures. ErrorText looks the
 * number up in a table built once, on the first call, and falls back to a "Reserved error" text
 * that quotes the number. Raise adjusts the text, replaces the context's Errors collection with a
 * single record for this failure and then throws a DAO error with the same number and text. The
 * header's one-argument Raise passes ErrorText's result, so both overloads end up here.
 */
#include "platform/jet/engine/Errors.h"

#include <QHash>

namespace plat::jet {

QString ErrorText(int32_t number) {
    // Only numbers listed here have a fixed text. Enum values without an entry, such as
    // errTableExists (3010), get the fallback below, so callers that raise them pass their own
    // text to the two-argument Raise.
    static const QHash<int32_t, QString> texts = {
        {errInvalidArgument, "Invalid argument."},
        {errNoCurrentIndex, "Operation invalid without a current index."},
        {errUpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit."},
        {errNoCurrentRecord, "No current record."},
        {errDuplicateKey,
         "The changes you requested to the table were not successful because they would create duplicate values "
         "in the index, primary key, or relationship. Change the data in the field or fields that contain duplicate "
         "data, remove the index, or redefine the index to permit duplicate entries and try again."},
        {errReadOnly, "Cannot update. Database or object is read-only."},
        {errNotValidPassword, "Not a valid password."},
        {errResourceExceeded, "System resource exceeded."},
        {errNoTransaction, "You tried to commit or rollback a transaction without first beginning a transaction."},
        {errLinkedTable, "Operation not supported on linked tables."},
        {errNullKey, "Index or primary key cannot contain a Null value."},
        {errCannotExecuteSelect, "Cannot execute a select query."},
        {errBadBookmark, "Not a valid bookmark."},
        {errFieldTooSmall,
         "The field is too small to accept the amount of data you attempted to add. Try inserting or pasting less "
         "data."},
        {errFieldNotUpdatable, "Field cannot be updated."},
        {errRecordDeleted, "Record is deleted."},
        {errNoIsam, "Could not find installable ISAM."},
        {errWriteConflict,
         "The database engine stopped the process because you and another user are attempting to change the same "
         "data at the same time."},
        {errDatabaseExists, "Database already exists."},
        {errLocked, "Could not update; currently locked."},
        {errInvalidOperation, "Invalid operation."},
        {errTypeMismatch, "Data type mismatch in criteria expression."},
        {errNotSupported, "Operation is not supported for this type of object."},
        {errInvalidFieldType, "Invalid field data type."},
        {errNothingDefined, "No field defined--cannot append TableDef or Index."},
        {errItemNotFound, "Item not found in this collection."},
        {errFieldInIndex,
         "Cannot delete a field that is part of an index or is needed by the system for relationships."},
        {errPrimaryKeyExists, "Primary key already exists."},
        {errIndexExists, "Index already exists."},
        {errCannotAppend, "Cannot append. An object with that name already exists in the collection."},
        {errObjectInvalid, "Object invalid or no longer set."},
        {errConversion, "Data type conversion error."},
        {errNumericOverflow, "Numeric field overflow."},
    };
    // Example: ErrorText(3010) finds no entry and returns "Reserved error (3010); there is no
    // message for this error." The fallback text is built on every call, even when the number is
    // found.
    return texts.value(number, QStringLiteral("Reserved error (%1); there is no message for this error.").arg(number));
}

void TEngineContext::Raise(int32_t number, const QString& text) {
    // The replacement is case-sensitive and matches the word anywhere, even inside a longer word.
    // A quoted name "password_log" in a 3011 message becomes "Password_log", while "PASSWORD" is
    // left as it is.
    QString description = text;
    // Callers tell a failed login by this word, so no other failure may carry it, even inside
    // a name it quotes.
    if (number != errNotValidPassword)
        description.replace(QStringLiteral("password"), QStringLiteral("Password"));
    // The collection is replaced, not appended to, so Errors() holds only the latest failure. It
    // is stored before the throw so that a catcher already sees it. The record names
    // "DAO.Database" as its source and leaves its last two fields empty and zero.
    errors_ = {dao::DaoErrorRecord{number, description, QStringLiteral("DAO.Database"), {}, 0}};
    throw dao::EDaoError(number, description);
}

}  // namespace plat::jet

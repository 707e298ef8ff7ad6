#pragma once
// The engine's failures: every one is raised through the engine context, which keeps it as
// the Errors collection until the next failure.
#include "platform/jet/Dao.h"

#include <QList>
#include <memory>

namespace plat::jet {

// Error numbers the engine raises (with the engine's texts, see Errors.cpp).
enum : int32_t {
    errReserved = 3000,
    errInvalidArgument = 3001,
    errTableExists = 3010,
    errObjectNotFound = 3011,
    errObjectExists = 3012,
    errNoCurrentIndex = 3019,
    errUpdateWithoutEdit = 3020,
    errNoCurrentRecord = 3021,
    errDuplicateKey = 3022,
    errFileNotFound = 3024,
    errReadOnly = 3027,
    errNotValidPassword = 3031,
    errNoTransaction = 3034,
    errResourceExceeded = 3035,
    errNotValidPath = 3044,
    errFileInUse = 3045,
    errCannotOpenFile = 3051,
    errLinkedTable = 3057,
    errTooFewParameters = 3061,
    errCannotExecuteSelect = 3065,
    errUnknownName = 3070,
    errSyntax = 3075,
    errInputTableNotFound = 3078,
    errUndefinedFunction = 3085,
    errCircularReference = 3103,
    errInvalidName = 3125,
    errFromClause = 3131,
    errInvalidSqlStatement = 3129,
    errOdbcConnectionFailed = 3151,
    errBadBookmark = 3159,
    errFieldTooSmall = 3163,
    errFieldNotUpdatable = 3164,
    errRecordDeleted = 3167,
    errNoIsam = 3170,
    errFieldDefinedTwice = 3191,
    errWriteConflict = 3197,
    errDatabaseExists = 3204,
    errLocked = 3218,
    errInvalidOperation = 3219,
    errNotSupported = 3251,
    errInvalidFieldType = 3259,
    errNothingDefined = 3264,
    errItemNotFound = 3265,
    errFieldInIndex = 3280,
    errPrimaryKeyExists = 3283,
    errIndexExists = 3284,
    errRequiredNull = 3314,
    errValidation = 3317,
    errUnrecognizedFormat = 3343,
    errNumericOverflow = 3349,
    errCannotAppend = 3367,
    errObjectInvalid = 3420,
    errConversion = 3421,
    errNotAnIndex = 3800,
};

// The engine's text for a number that has a fixed one.
QString ErrorText(int32_t number);

// What one engine shares with every object below it.
class TEngineContext {
public:
    // Records the failure as the engine's Errors collection and raises it. Only a failure about
    // a password keeps the lower-case word "password" in its text.
    [[noreturn]] void Raise(int32_t number, const QString& text);
    [[noreturn]] void Raise(int32_t number) { Raise(number, ErrorText(number)); }
    // Raises 3420 unless the object is still usable.
    void CheckValid(bool valid) {
        if (!valid)
            Raise(errObjectInvalid);
    }

    const QList<dao::DaoErrorRecord>& Errors() const { return errors_; }
    void ClearErrors() { errors_.clear(); }

    // Runs work whose failures are of no concern: they are dropped, and the Errors collection
    // stays as it was.
    template <class F>
    void Ignoring(F&& work) {
        const QList<dao::DaoErrorRecord> errors = errors_;
        try {
            work();
        } catch (const plat::Exception&) {
        }
        errors_ = errors;
    }

private:
    QList<dao::DaoErrorRecord> errors_;
};
using ContextPtr = std::shared_ptr<TEngineContext>;

}  // namespace plat::jet

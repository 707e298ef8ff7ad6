// The sub-records that a row makes under its ACT! 2005+ record: a notes or history entry, an
// activity or an opportunity, from the values its map lines gathered, and the notes entry of
// the NoteEntryFields.
#include "exchange/ActNetImport.h"

#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "exchange/MapLines.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"

using namespace plat;

namespace {

// A regarding text that the marker "User1:;" flags loses the markers of the user fields.
QString cleanedRegarding(const QString& value) {
    // The check ignores case, but the markers below are matched exactly. A value without "user1:;"
    // in any case comes back unchanged.
    if (!value.toLower().contains(QLatin1String("user1:;")))
        return value;
    QString text = value;
    // Only the first occurrence of each marker is replaced, with one space, and the result is then
    // trimmed. For example, "User1:;Call User2:; back" becomes " Call   back" and then "Call
    // back".
    for (const char* marker : {"User1:;", "User2:;", "User3:;", "User4:;", "User5:;", "User6:;", "User7:;", "User8:;",
                               "User9:;", "User10:"}) {
        const qsizetype at = text.indexOf(QLatin1String(marker));
        if (at >= 0)
            text.replace(at, static_cast<qsizetype>(qstrlen(marker)), QStringLiteral(" "));
    }
    return text.trimmed();
}

}  // namespace

// The contact is looked up first by a FULLNAME equal to the trimmed value, then by UniqueID. The
// result is empty when neither lookup answers.
QString TActNetImport::OwnerLookup(const QString& value) {
    const Variant contacts(QStringLiteral("TBL_CONTACT")), equals(QStringLiteral("="));
    QString answer = netText(netid::LookupRecords, {contacts, Variant(QStringLiteral("FULLNAME")), equals,
                                                    Variant(value.trimmed()), Variant(1), Variant(0)});
    if (answer.isEmpty())
        answer = netText(netid::LookupRecords, {contacts, Variant(QStringLiteral("UniqueID")), equals,
                                                Variant(value.trimmed()), Variant(1), Variant(0)});
    // Only the first ';'-separated field of the answer is kept, so "a;b" gives "a".
    return answer.section(';', 0, 0);
}

// The values of one row gather in sub_ over several calls, one per map line, and a later call with
// the same name overwrites the earlier value. Names that don't belong to entity_ 4, 1 or 2 are
// ignored.
void TActNetImport::FillSubValue(const QString& name, const QString& value) {
    TSubValues& v = sub_;
    if (entity_ == 4) {
        if (name == QLatin1String("manager id")) {
            if (!value.isEmpty())
                v.OwnerId = OwnerLookup(value);
        } else if (name == QLatin1String("attachment")) {
            v.Attachment = value;
        } else if (name == QLatin1String("date")) {
            // "date" and "create date" are joined in either order. Date D with create date C gives
            // "D C" whichever of the two arrives first.
            v.DateText = v.NoteCreateDate.isEmpty() ? value : value + ' ' + v.NoteCreateDate;
        } else if (name == QLatin1String("create date")) {
            v.NoteCreateDate = value;
            if (!v.DateText.isEmpty())
                v.DateText += ' ' + value;
        } else if (name == QLatin1String("regarding")) {
            v.NoteRegarding = cleanedRegarding(value);
        }
    } else if (entity_ == 1) {
        if (name == QLatin1String("scheduled by")) {
            // Unlike "manager id", this name is looked up even when the value is empty.
            v.OwnerId = OwnerLookup(value);
        } else if (name == QLatin1String("details")) {
            v.ActDetails = value;
        } else if (name == QLatin1String("date")) {
            v.ActDate = value.trimmed();
        } else if (name == QLatin1String("end date")) {
            v.ActEndDate = value.trimmed();
        } else if (name == QLatin1String("time")) {
            v.ActTime = value;
        } else if (name == QLatin1String("regarding")) {
            v.ActRegarding = value;
            // A regarding text with a CRLF is split only while no details have been gathered.
            // "Call\r\nBring notes" gives regarding "Call" and details "Bring notes". A "details"
            // line that comes later overwrites those details.
            const qsizetype crlf = value.indexOf(QLatin1String("\r\n"));
            if (crlf >= 0 && v.ActDetails.isEmpty()) {
                v.ActRegarding = value.left(crlf);
                v.ActDetails = value.mid(crlf + 2);
            }
        }
    } else if (entity_ == 2) {
        if (name == QLatin1String("opportunity name"))
            v.OppName = value;
        else if (name == QLatin1String("contact"))
            v.OppContact = value;
        else if (name == QLatin1String("details"))
            v.OppDetails = value;
        else if (name == QLatin1String("create date"))
            v.OppCreateDate = value;
    }
}

// recordId is both input and output. It comes in as the row's record and goes out as the new
// opportunity's id, or empty when no opportunity name was gathered.
void TActNetImport::CreateOpportunity(QString& recordId) {
    TSubValues& v = sub_;
    if (v.OppName.isEmpty()) {
        recordId.clear();
        return;
    }
    QString contactId;
    if (!v.OppContact.isEmpty()) {
        // Several contacts of that name: the opportunity goes to the first.
        contactId = netText(netid::LookupRecords, {Variant(QStringLiteral("TBL_CONTACT")), Variant(QStringLiteral("FULLNAME")),
                                                   Variant(QStringLiteral("=")), Variant(v.OppContact.trimmed()), Variant(1),
                                                   Variant(0)})
                        .section(';', 0, 0)
                        .trimmed();
        // When no contact has that full name, one is added under it.
        if (contactId.isEmpty())
            contactId = netText(netid::AddContact, {Variant(v.OppContact), Variant(0)});
    }
    // The contact is linked to the company's division only when a contact is known and the
    // division differs from the company.
    if (!contactId.isEmpty() && !v.Company.isEmpty() && !v.Division.isEmpty() && v.Division != v.Company) {
        const QString division = netText(netid::LinkContactCompany, {Variant(v.OppContact), Variant(v.Company),
                                                                     Variant(v.Division), Variant(0)});
        // A non-empty answer from the division link replaces recordId, and that value is what is
        // passed on to CreateOpportunity.
        if (!division.isEmpty())
            recordId = division;
        net(netid::SetContactData, {Variant(contactId), Variant(QStringLiteral("TBL_CONTACT")),
                                    Variant(QStringLiteral("COMPANYNAME")), Variant(v.Division)});
    }
    // The default create date is written back into sub_, so later steps of the row see it too.
    if (v.OppCreateDate.isEmpty())
        v.OppCreateDate = DateToStr(Date());
    // Without a contact, the record id is passed as the contact argument as well.
    if (contactId.isEmpty())
        contactId = recordId;
    DebugTrace(QStringLiteral("Create Opp: %1, %2, for: %3").arg(v.OppName, v.OppCreateDate, v.OppContact));
    recordId = netText(netid::CreateOpportunity, {Variant(v.OppName), Variant(contactId), Variant(recordId), Variant(QString()),
                                                  Variant(0), Variant(v.OppCreateDate), Variant(0)})
                   .section(';', 0, 0);
}

// Each map line's row value is written into the opportunity. The result lists "field: reason" for
// every value that ACT! refused and that was not set at creation.
QStringList TActNetImport::WriteOpportunityFields(const QString& opportunityId) {
    QStringList refused;
    for (const TMapLine& pair : pairs_) {
        form_.ACTMaster = false;
        const QString& actName = pair.ACTField;
        const QString& tableField = pair.TableField;
        const QString joined = form_.ACTFieldToColumn(2, actName);
        // The text after the first dot is the column: "T.USER1" gives "USER1". With no dot,
        // indexOf gives -1, so the whole text is kept.
        const QString column = joined.mid(joined.indexOf('.') + 1);
        const QString value = rowValue(tableField);
        // User, close reason, competitor and source columns are addressed by column name; every
        // other field is addressed by its ACT! field name.
        const bool byColumn = column.startsWith(QLatin1String("USER")) || column == QLatin1String("CLOSEREASON") ||
                              column == QLatin1String("COMPETITOR") || column == QLatin1String("SOURCE");
        // A value refused does not keep the lines after it from their fields. The name, the
        // contact and the create date went into the opportunity when it was made: ACT! may
        // refuse them now (a create date cannot be changed) and loses nothing.
        try {
            net(netid::SetOpportunityData, {Variant(form_.ACTTableName), Variant(opportunityId),
                                            Variant(byColumn ? column : actName), Variant(value), Variant(0)});
        } catch (...) {
            const QString why = TBrindle::ExceptionMessage();
            // While writesLost_ is set, a refusal ends the whole loop instead of being listed.
            if (writesLost_)
                throw;
            const QString name = actName.toLower();
            if (name == QLatin1String("opportunity name") || name == QLatin1String("contact") ||
                name == QLatin1String("create date"))
                DebugTrace(QStringLiteral("Opportunity field %1 kept from its creation: %2").arg(actName, why));
            else
                refused << QStringLiteral("%1: %2").arg(actName, why);
        }
        // A COMPANYNAME line also attaches the opportunity to the company of that name, even when
        // setting the value failed. A failure here is only traced.
        if (column.toUpper() == QLatin1String("COMPANYNAME")) {
            try {
                const QString companyId =
                    netText(netid::LookupRecords, {Variant(QStringLiteral("TBL_COMPANY")), Variant(QStringLiteral("NAME")),
                                                   Variant(QStringLiteral("=")), Variant(value.trimmed()), Variant(1), Variant(0)})
                        .section(';', 0, 0);
                if (!companyId.isEmpty())
                    net(netid::SetContactData, {Variant(companyId), Variant(QStringLiteral("TBL_COMPANY")),
                                                Variant(QStringLiteral("AppendContact")), Variant(opportunityId)});
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT opportunity company: ") + TBrindle::ExceptionMessage());
            }
        }
    }
    return refused;
}

void TActNetImport::AddNotesEntry(const QString& recordId) {
    const TSubValues& v = sub_;
    // A notes entry needs a date text plus an attachment or a regarding. bImportHistory decides
    // whether it becomes history or a note.
    if (v.DateText.isEmpty() || (v.Attachment.isEmpty() && v.NoteRegarding.isEmpty()))
        return;
    net(form_.bImportHistory ? netid::AddHistory : netid::AddNote,
        {Variant(form_.ACTTableName), Variant(v.DateText), Variant(v.NoteRegarding), Variant(v.Attachment),
         Variant(recordId), Variant(v.OwnerId)});
}

void TActNetImport::AddNoteEntryFields(const QString& recordId) {
    // These fields make a note of their own, stamped with the current time and carrying the owner
    // that FillSubValue found.
    if (form_.NoteEntryFields.Count() == 0 || recordId.isEmpty())
        return;
    const QString text = NoteEntryText(form_);
    if (text.isEmpty())
        return;
    net(netid::AddNote, {Variant(form_.ACTTableName), Variant(DateTimeToStr(Now())), Variant(text), Variant(QString()),
                         Variant(recordId), Variant(sub_.OwnerId)});
}

void TActNetImport::ScheduleActivity(const QString& recordId) {
    TSubValues& v = sub_;
    if (v.ActDate.isEmpty() && v.ActRegarding.isEmpty() && v.ActDetails.isEmpty())
        return;
    // The start is the date plus the trimmed time: "D" and "10:00 " give "D 10:00". With no date,
    // the time alone is taken and ActTime is emptied. With neither, the current time is used.
    QString date = v.ActDate;
    if (date.isEmpty())
        date = std::exchange(v.ActTime, QString());
    else if (!v.ActTime.trimmed().isEmpty())
        date += ' ' + v.ActTime.trimmed();  // a date and a time of day make one start
    if (date.isEmpty())
        date = DateTimeToStr(Now());
    // The regarding tests are case-sensitive and run in order, so "Meet" wins over "Call": "Call
    // to Meet" gives 1. An empty end date gives 2 whatever the regarding says.
    int kind = 1;
    if (v.ActRegarding.contains(QLatin1String("Call")))
        kind = 0;
    if (v.ActRegarding.contains(QLatin1String("Phone")))
        kind = 0;
    if (v.ActRegarding.contains(QLatin1String("Meet")))
        kind = 1;
    if (v.ActEndDate.isEmpty())
        kind = 2;
    // The regarding falls back to the details and is cut at the first line break. "A\r\nB" gives
    // "A\r", which is then chopped to "A". A break at position 0 is not cut, because the test is >
    // 0.
    QString regarding = v.ActRegarding.isEmpty() ? v.ActDetails : v.ActRegarding;
    const qsizetype lf = regarding.indexOf('\n');
    const qsizetype cr = regarding.indexOf('\r');
    if (lf > 0) {
        regarding = regarding.left(lf);
        if (regarding.endsWith('\r'))
            regarding.chop(1);
    } else if (cr > 0) {
        regarding = regarding.left(cr);
    }
    // The details go in whole, even when their first line also became the regarding.
    net(netid::ScheduleActivity, {Variant(form_.ACTTableName), Variant(recordId), Variant(QStringLiteral("High")),
                                  Variant(regarding), Variant(v.ActDetails), Variant(QString()), Variant(date),
                                  Variant(v.ActEndDate), Variant(v.OwnerId), Variant(kind)});
}

#pragma once
// The automation objects of the stand-in, over a session (ActSession.h). Every member call
// is written to the session's call log ("Object.Member" and the arguments as text) and can
// be made to fail by the session's failure switch; a failing member raises, and ACT! 6
// objects also set the application's error register (GetLastError) to kErrCallFailed.
//
// ACT! 6 objects
// --------------
// "ACTOLE.APPOBJECT": IsDBOpen, GetCurrentUserName, ACTVersion ("6.0"), GetUserPrivilege
//   (2 Administrator, 1 Standard or Manager, 0 Restricted), Caption (the main window title),
//   GetOpenDBName, GetAppPath, Preferences.GetDefaultLocation(n) (11: the tab-file folder,
//   1: the folder of the open database, other numbers: ACT!'s own folder; all end with a
//   separator), Views (no object while no database is open), GetLastError (0: no error),
//   ClearError, Command(104) (saves the record in view through the host; other command
//   numbers do nothing and answer False), SaveCurrentLookup(file) (the front view's lookup).
// Views: GetActive (the view in front), GetView(n) (the view of type n: 1 contact, 3 group,
//   8 company; other numbers give a contact view).
// View: Type, Active (ACT! runs with a database and the view is in front), GetCurrentID,
//   GetField(id) / SetField(id, value) (the record in view; SetField writes at once and marks
//   the record changed), HasRecordChanged, Update (saves: fires ContactChange when the record
//   had changed), SetActiveTab(name), GetActiveTab, LookupAll, CreateLookup(ids), GoTo(id),
//   Activities and Sales (grids: GetUniqueIDsOfSelectedRows gives the selected rows' ids
//   joined without separator, RefreshGrid drops rows that no longer exist, GetRowNumber(id)
//   selects that row and answers its number from 0 within the record's rows or -1,
//   Sort(field, ascending) is accepted), AddNewActivityEx(contact id, start, type 0 call /
//   1 meeting / 2 to-do, priority 0 high / 1 medium / 2 low, regarding, duration in minutes)
//   and CreateSalesForecast(contact id, product, competitor, details, units, unit price,
//   amount, probability, days to the close date) answer the new record's id.
// Id lists (CreateLookup, lookup files) may be given joined without separator (ACT! 6 ids
//   are 12 characters) or separated by ";", "," or line breaks.
//
// "ACTOLE.DATABASE": OpenEx(file) (the host's database is shared with the host, so its
//   writes reach the host's views; another file is opened on its own), IsOpen, Close,
//   GetActiveUsers(n) (the number of users logged on: 1 while ACT! runs with that file),
//   PhoneFormatting (0 as stored, 1 TAPI canonical, 2 "(617) 555-0100", 3 "617-555-0100";
//   applies to phone fields read through this object), BeginBatchInsert / EndBatchInsert (a
//   transaction), and one record set per table, the same object on every read: Contact,
//   Group, Activity, Sales, NoteHistory, Email, ListTable.
// Record set: a current set of records (all records of the table within the scope until a
//   lookup or query narrows it) and a current record.
//   Fieldcount, Fields (FieldIDAt(position from 0), Label(id), Type(id), Length(id),
//   FieldID(label or column; -1 when unknown), HasPopupList(id), PopupInfo(id, 0) with
//   PopupCount and Value(i from 1)), Data(id) read and write, GoTo(id), Lookup(id, value,
//   mode) (value empty: every record; else records whose field begins with the value, ids
//   and e-mail addresses equal to it, ignoring case; mode 1 replaces the set, 2 adds to it,
//   3 narrows it; answers the count), LookupAll, CreateLookup(ids), Query (text) and Execute
//   (terms ("Label" = "value") joined by AND / OR, AND binding first; a double quote inside
//   a value is written twice; the operators of TActStore::Lookup; an empty query selects
//   every record; answers the count), MoveFirst, MoveNext, IsEOF, RecordCount, Sort(id,
//   ascending), Add / Edit, then Data writes, then Update (answers the record's id), Delete,
//   SetContactScope(id), SetGroupScope(id), ClearContactScope, ClearScope,
//   LoadLookupQuery(file), Rebuild (the set again from the scope), name, Error, LastError.
//   Error is true when the last record operation failed; such failures do not raise: GoTo
//   a record that does not exist in the scope (a record outside the set but in the scope
//   becomes current; MoveNext from it reaches the end), no current record, a malformed query
//   or lookup file, writing a read-only field, Update without Add or Edit. A Data write
//   outside Add or Edit starts an Edit of the current record. Unknown field ids and values
//   that do not fit the field's type raise.
//   Group: Members (the contacts of the current group, as a record set that follows the
//   group; MoveFirst reads the membership again), AddContact(contact id) (joins at once).
//   Sales, Activity, NoteHistory: AssociateWithContact(contact id). Sales:
//   CompleteSale(status 1 won / 2 lost, date, reason); field ids 28, 29 and 37 read and take list entry ids (list kinds
//   1, 2 and 3) and 200, 201 and 202 the entries' names. Activity: IsRecurring, RecurringType (1 daily, 2 weekly, 3
//   monthly, 4 monthly by weekday), GetRecurringFrequency, GetRecurringUntilDate. NoteHistory: Isopen, open. Email: one
//   record per contact with an address (1 and 28 the contact id, 25 the address, 27 primary = 1), GetIDFromEmail;
//   Edit of the current record takes a new address for its contact.
//   ListTable: SetScope(kind), ClearScope, FindName(name) (goes to the entry; answers
//   whether found), Add / Data(25 kind, 26 name) / Update.
// Saved lookup file (SaveCurrentLookup, LoadLookupQuery): Windows-1252 text, CRLF: the line
//   "[ACT! Lookup]", the line "Type=<view type>", then one record id a line.
// "ACTOLE.AUXCMDS": DeleteAuxCommand(id), AddAuxCommand(id, program, folder, name,
//   description, small icon, large icon, flags), AuxCommandExistsInToolbar(record type, id),
//   AddAuxCommandToToolbar(record type, id); kept in BRINDLE_HOME/act/ActHost.ini.
// Event control: dispid 1 Register(flags [, sink]) answers -1 while ACT! does not run; with
//   a sink (an IDispatch) it answers a cookie (>= 1) and delivers the events to the sink by
//   the dispids of act::EventId until the event control object is released or registers
//   again; without one it answers 0; dispid 3
//   IsHostActive. A sink registered in another process than the host's gets no events.
//
// ACT! 2005+ plug-in object (_ACTNetObj), by dispatch id (see TACTNetObj in ACTNetObj.cpp):
//   tables are ACT! table names ("TBL_CONTACT", "dbo.TBL_ACCESSOR_ACTIVITY", ...); columns
//   are matched by column or display name, ignoring case; "UniqueID" is the record id. An
//   empty record id means the record shown in the view of that table. Dates and date-times
//   are given as dates (VT_DATE; as text they read in the user's format), other values as
//   text. Unknown tables, columns or records raise.
//   LookupRecords(table, column, operator, value, first, last): first = 1 starts a new
//   lookup; the records of each call are added to it; last = 1 shows it (the view's lookup,
//   its first record in view) and answers the number of records shown; otherwise the
//   answer is the ids found by this call joined with ";" (empty when none).
//   LookupRecordsEx(..., 1) answers the ids also with last = 1.
//   GetLookupCount(kind 0 contacts, 2 companies, 3 groups; other kinds count contacts),
//   GetLookupRecordID(table, index) (empty past the end). Note, history, opportunity and
//   activity readers take the record's notes (type 100), history (other types),
//   opportunities or activities in creation order; a record id of another record table than
//   the one named is taken where it is found; translate flag 0 gives the names of the
//   records that id fields name. AddNote / AddHistory(table, date, text, attachment, record
//   id, owner id) answer 1 (history entries get type 105); the record may also be an
//   opportunity, whose notes the note readers then take. ScheduleActivity(..., kind 0 call,
//   1 meeting, 2 to-do) answers 1. CreateField(table, name, 1, length) adds a character field
//   and rewrites ACT2005TableData.ini; other types raise. EmptyTable(1 contacts, 2
//   companies, 3 groups, 4 activities, 5 opportunities) answers the number deleted (the
//   users' own contact records stay). LinkContactCompany(contact name, company, division)
//   links the contact to the division (a company under the company; both made when
//   missing) and answers the division's id, or empty when no contact has that name.
//   UpdateRecord and CommitRecord commit the writes made so far (a failed commit raises;
//   see TActStore::SetGroupedWrites), save the record in view and write the Updated command
//   through the host's caption writer. A picture field (type word "picture") reads as the path
//   of a new temporary file holding the picture and is written from the path of a file, whose
//   bytes it then holds. TabPosition(-1) reads, another value sets.
//
// Lost writes. Writes that ACT! groups (TActStore::SetGroupedWrites) may be lost after the
// calls that made them returned; the next call that writes hears of it (the write it asked
// for is then not made) and fails with DISP_E_EXCEPTION, scode kWritesLostCode + n: n calls
// of the same object made just before it (kMaxLostCalls: that many or more) made the
// writes that were lost, and every earlier call of that object was kept. A caller counting
// its calls thus knows which of its work to count as failed. When another caller (the host,
// another object) heard of it first, the object's next call of any kind fails so instead.
#include "acthost/store/ActSession.h"
#include "platform/com/AutoObject.h"

#include <QPointer>

namespace act {

// LastError codes of the ACT! 6 objects.
enum TActError {
    kErrNone = 0,
    kErrNoRecord = 1,
    kErrNotFound = 2,
    kErrBadQuery = 3,
    kErrReadOnly = 4,
    kErrNotEditing = 5,
    kErrBadLookupFile = 6,
    kErrCallFailed = 7,
};

// See "Lost writes" above: the customer failure codes (bit 29) below 0xB0000000, n in the
// low 28 bits.
constexpr plat::HRESULT kWritesLostCode = plat::MakeHResult(0xA0000000);
constexpr quint32 kMaxLostCalls = 0x0FFFFFFF;

// An automation object of the stand-in: members log their calls and honour the failure
// switches of the session.
class TActObject : public plat::TAutoObject {
protected:
    TActObject(const QString& source, TActSession& session, QString objectName);

    // Members as TAutoObject's, logged and guarded; ids may be DISPID_UNKNOWN.
    void Call(const QString& name, plat::DISPID id, ArgCount args, MethodFn fn);
    void Prop(const QString& name, plat::DISPID id, GetterFn get, SetterFn put = nullptr);
    void Indexed(const QString& name, plat::DISPID id, ArgCount index, IndexedGetterFn get,
                 IndexedSetterFn put = nullptr);

    // The session; raises when it is gone.
    TActSession& S() const;
    // The plug-in object: failure switches also by "#<dispid>"; ACT! 6 objects instead set
    // the application error register when a call fails.
    bool plugin_ = false;

private:
    // logged: "Object.Member" as the call log names it.
    void enter(const QString& name, const QString& logged, plat::DISPID id, const plat::DispArgs& args) const;
    // Runs a member: logs the call, honours the failure switch, and sets the ACT! 6 error
    // register when it fails.
    template <class Body>
    plat::Variant guarded(const QString& name, const QString& logged, plat::DISPID id, const plat::DispArgs& args,
                          const Body& body);

    QPointer<TActSession> session_;
    QString object_;
    // For lost writes: this object's calls so far, the store's write group after the last of
    // them, and the first call after which that group was seen.
    quint64 calls_ = 0;
    quint64 group_ = 0;
    quint64 groupCall_ = 0;
    quint64 heard_ = 0;  // the lost group this object's caller was told of
    void noteGroup();
    // The failure of lost writes of `group`, for the calls before this one that wrote there.
    [[noreturn]] void raiseLost(const QString& why, quint64 group);
};

// The module of the stand-in's objects (DllCanUnloadNow).
plat::TComModule& ActModule();

// New objects (not yet referenced).
plat::IDispatch* NewAppObject(TActSession& session);
plat::IDispatch* NewDatabaseObject(TActSession& session);
plat::IDispatch* NewAuxCmdsObject(TActSession& session);
plat::IDispatch* NewEventObject(TActSession& session);
plat::IDispatch* NewACTNetObject(TActSession& session);

// The stand-in library's class factory of a class, answering from the session (which must
// live as long as the library); CLASS_E_CLASSNOTAVAILABLE for a class it does not serve.
plat::HRESULT StandInClassObject(const plat::CLSID& clsid, const plat::IID& iid, void** ppv, TActSession& session);

// Record ids from a text of ids joined without separator (ACT! 6) or separated by ";", ","
// or line breaks.
QStringList SplitIds(const QString& text, Generation generation);

}  // namespace act

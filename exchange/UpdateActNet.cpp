// The rows of the linked table into ACT! 2005+: each row's link values find its ACT! records
// (or a new one is made), and the mapped values are written into them or make their
// sub-records (SubRecords.cpp).
#include "exchange/ActNetImport.h"

#include "control/ActFieldsU.h"
#include "control/BrindleImpl1.h"
#include "control/BrindleLinks.h"
#include "control/HelperU.h"
#include "exchange/MapLines.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/graphics/Pictures.h"
#include "platform/timing/Clock.h"

#include <QFile>
#include <QScopeGuard>
#include <cmath>

using namespace plat;

namespace {

bool isRecordEntity(int entity) { return entity == 0 || entity == 3 || entity == 5; }

// A plug-in answer of ids joined with ";": each id once, trimmed, empties dropped.
QStringList splitIds(const QString& text) {
    QStringList ids;
    for (const QString& part : text.split(';')) {
        const QString id = part.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// The table and the column of an ACT! field, split at the first ".".
std::pair<QString, QString> splitColumn(const QString& joined) {
    const qsizetype dot = joined.indexOf('.');
    return dot < 0 ? std::pair{joined, QString()} : std::pair{joined.left(dot), joined.mid(dot + 1)};
}

bool isSummedType(db::TFieldType type) {
    switch (type) {
        case db::ftString:
        case db::ftWideString:
        case db::ftFixedChar:
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftWord:
        case db::ftLargeint:
        case db::ftFloat:
        case db::ftCurrency:
        case db::ftBCD:
        case db::ftFMTBcd:
            return true;
        default:
            return false;
    }
}

bool isTextType(db::TFieldType type) {
    return type == db::ftString || type == db::ftWideString || type == db::ftFixedChar;
}

// A number of a value to be summed: a leading "$" (with the blanks around it) and every ","
// of a text value go first.
std::optional<double> summand(const QString& value, bool text) {
    QString number = value.trimmed();
    const bool dollar = text && number.startsWith('$');
    if (dollar)
        number = StripDelimiters(number, '$').remove(',').trimmed();
    bool ok = false;
    const double d = number.toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

QString numberText(double value) { return QString::number(value, 'g', 15); }

}  // namespace

bool TBrindle::UpdateACTNetFromAccess(TStringList& lines, int entity) {
    if (!TExchangeRun::ACTReady(*this) || lines.Count() == 0 || !KADTable->Active())
        return true;
    return TActNetImport(*this, lines, entity).Run();
}

TActNetImport::TActNetImport(TBrindle& form, const TStringList& lines, int entity)
    : form_(form), lines_(lines), entity_(entity) {}

Variant TActNetImport::net(DISPID id, std::initializer_list<Variant> args) {
    const quint64 call = ++calls_;
    switch (id) {
        case netid::GetContactData:
        case netid::LookupRecords:
        case netid::GetLookupCount:
        case netid::LookupRecordsEx:
        case netid::UpdateRecord:
            break;
        default:
            lastWrite_ = call;
    }
    // The calls of a run take their arguments in one list, set in place call after call (a
    // call made while another is under way, from a handler the plug-in fired, has its own).
    const bool outer = !argsBusy_;
    DispArgs own;
    DispArgs& list = outer ? args_ : own;
    list.resize(args.size());
    std::copy(args.begin(), args.end(), list.begin());
    argsBusy_ = true;
    const auto done = qScopeGuard([&] { argsBusy_ = !outer; });
    try {
        return form_.ACTNet.InvokeWith(id, DISPATCH_METHOD, list);
    } catch (const EOleSysError& e) {
        const auto code = static_cast<quint32>(e.ErrorCode());
        if ((code & ~static_cast<quint32>(netid::kMaxLostCalls)) == static_cast<quint32>(netid::kWritesLost)) {
            const quint32 lost = code & netid::kMaxLostCalls;
            loseWrites(lost >= static_cast<quint32>(netid::kMaxLostCalls) || lost >= call ? 1 : call - lost, e.Message());
        }
        throw;
    }
}

void TActNetImport::counted(quint64 firstCall, bool created) {
    if (lastWrite_ <= firstCall)
        return;  // nothing of it can be lost
    counted_.push_back({lastWrite_, created ? 1u : 0u});
    if (counted_.size() > kCountedKept) {
        forgotten_ = counted_.front().LastWrite;
        counted_.pop_front();
    }
}

void TActNetImport::loseWrites(quint64 firstLost, const QString& why) {
    TExchangeRun& frame = run_->Frame();
    // The records written last come last, so those of the lost calls end the list.
    while (!counted_.empty() && counted_.back().LastWrite >= firstLost) {
        if (counted_.back().Created) {
            --frame.Created;
        } else {
            --frame.Updated;
            ++frame.Failed;
        }
        counted_.pop_back();
    }
    if (forgotten_ >= firstLost)
        DebugTrace(QStringLiteral("UpdateACTNetFromAccess: records counted long before were lost too"));
    writesLost_ = true;
    frame.Stop(QStringLiteral("ACT! did not keep the records: ") + why);
    DebugTrace(QStringLiteral("EXCEPT UpdateACTNetFromAccess lost writes: ") + why);
}

QString TActNetImport::netText(DISPID id, std::initializer_list<Variant> args) { return VarToStr(net(id, args)); }

QString TActNetImport::rowValue(const QString& tableField) const { return ImportRowValue(form_, tableField); }

const std::pair<QString, QString>& TActNetImport::tableAndColumn(int entity, const QString& actName) {
    const std::pair<int, QString> key{entity, actName};
    auto it = columns_.find(key);
    if (it == columns_.end())
        it = columns_.insert(key, splitColumn(form_.ACTFieldToColumn(entity, actName)));
    return *it;
}

bool TActNetImport::lastLinkIsContact() const {
    const TActField* last = nullptr;
    for (int i = 0; i < form_.LinkTableFields.Count() && i < form_.LinkACTFields.Count(); ++i)
        if (form_.KADTable->FindField(form_.LinkTableFields[i]))
            last = dynamic_cast<const TActField*>(form_.LinkACTFields.Objects(i));
    return last && last->TableName == QLatin1String("TBL_CONTACT");
}

bool TActNetImport::Run() {
    bool result = true;
    run_.emplace(form_);
    form_.SaveCurrentRecord();
    try {
        run_->Begin(QStringLiteral("Preparing records for update..."));
        form_.SalesForecastIDs.Clear();
        QString malformed;
        pairs_ = ImportPairs(lines_, malformed);
        lowerNames_.clear();
        for (const TMapLine& pair : std::as_const(pairs_))
            lowerNames_.append(pair.ACTField.toLower());
        if (!malformed.isNull()) {
            run_->Frame().Stop(QStringLiteral("The map line \"%1\" has no arrow.").arg(malformed));
        } else if (isRecordEntity(entity_) && form_.CheckMissingACTFields(lines_, entity_)) {
            form_.HideForNewFields();
            run_->Frame().NoBox = true;
            result = false;
        } else {
            // The table's fields of the pairs stay the same while the rows are walked (their
            // ACT! columns are found when a pair is first written).
            pairFields_.clear();
            for (const TMapLine& pair : std::as_const(pairs_))
                pairFields_.append(form_.KADTable->FindField(pair.TableField));
            pairColumns_.assign(pairs_.size(), std::nullopt);
            run_->Walk([this] { return row() == TRowEnd::Next; });
        }
    } catch (...) {
        const QString why = TBrindle::ExceptionMessage();
        run_->Frame().Stop(TExchangeRun::ACTStopReason(why));
        DebugTrace(QStringLiteral("EXCEPT UpdateACTNetFromAccess: ") + why);
    }
    try {
        // Whatever ACT! still holds is committed here; writes it lost count as failed (net).
        net(netid::UpdateRecord, {});
    } catch (...) {
        const QString why = TBrindle::ExceptionMessage();
        run_->Frame().Stop(why);
        DebugTrace(QStringLiteral("EXCEPT UpdateRecord: ") + why);
    }
    run_.reset();  // the report
    return result;
}

TActNetImport::TRowEnd TActNetImport::row() {
    firstName_.clear();
    lastName_.clear();
    if (!form_.bImportOnly && isRecordEntity(entity_) && form_.LinkACTFields.Count() == 0 && !form_.bSingleAccessUpdate)
        form_.bImportOnly = true;
    QStringList ids;
    if (!form_.bImportOnly) {
        const int searchEntity = isRecordEntity(entity_) ? entity_ : form_.RecordType == 3 ? 3 : form_.RecordType == 8 ? 5 : 0;
        bool first = true;
        for (int i = 0; i < form_.LinkTableFields.Count() && i < form_.LinkACTFields.Count(); ++i) {
            const QString tableField = form_.LinkTableFields[i];
            const auto* entry = dynamic_cast<const TActField*>(form_.LinkACTFields.Objects(i));
            if (!entry || !form_.KADTable->FindField(tableField))
                continue;
            const QString value = rowValue(tableField).trimmed();
            if (value.isEmpty())
                continue;
            const auto [table, column] = tableAndColumn(searchEntity, entry->DisplayName);
            const QStringList found = splitIds(netText(
                netid::LookupRecordsEx, {Variant(table), Variant(column), Variant(QStringLiteral("=")), Variant(value),
                                         Variant(first ? 1 : 0), Variant(0), Variant(1)}));
            // Every condition must hold: the records of a row are those all of its values name.
            if (first) {
                ids = found;
            } else {
                QStringList both;
                for (const QString& id : ids)
                    if (found.contains(id))
                        both.append(id);
                ids = both;
            }
            first = false;
        }
        if (first && form_.LinkACTFields.Count() > 0) {
            ++run_->Frame().Skipped;
            return TRowEnd::Next;
        }
    }
    net(netid::GetLookupCount, {Variant(form_.RecordType == 3 ? 3 : form_.RecordType == 8 ? 2 : 0)});
    if ((ids.isEmpty() && form_.bAutoAppend) || form_.bImportOnly) {
        QString id;
        try {
            create(id);
        } catch (...) {
            if (!writesLost_)
                throw;
            ++run_->Frame().Failed;  // the row's record was not made
            return TRowEnd::EndRun;
        }
        ids = splitIds(id);
        createdRecord_ = true;
    } else {
        createdRecord_ = false;
    }
    if (ids.isEmpty()) {
        ++run_->Frame().Skipped;
        return TRowEnd::Next;
    }
    for (int k = 0; k < ids.size() && !writesLost_; ++k) {
        if (k > 0 && form_.bUpdateFirstOnly)
            break;
        perRecord(ids[k]);
    }
    return writesLost_ ? TRowEnd::EndRun : TRowEnd::Next;
}

void TActNetImport::create(QString& id) {
    const quint64 firstCall = calls_;
    run_->SetStatus(QStringLiteral("Adding ACT record..."));
    const QString tick = QString::number(GetTickCount());
    if (entity_ == 3)
        id = netText(netid::AddGroup, {Variant(QStringLiteral("New Group") + tick), Variant(3)});
    else if (entity_ == 5)
        id = netText(netid::AddCompany, {Variant(QStringLiteral("New Company") + tick), Variant(5)});
    else
        id = netText(netid::AddContact, {Variant(QString()), Variant(entity_)});
    for (int i = 0; i < form_.LinkTableFields.Count() && i < form_.LinkACTFields.Count(); ++i) {
        const QString tableField = form_.LinkTableFields[i];
        const auto* entry = dynamic_cast<const TActField*>(form_.LinkACTFields.Objects(i));
        if (!entry || !form_.KADTable->FindField(tableField))
            continue;
        const QString value = rowValue(tableField);
        if (value.isEmpty())
            continue;
        net(netid::SetContactData, {Variant(id), Variant(entry->TableName), Variant(entry->FieldName), Variant(value)});
        if (entry->FieldName == QLatin1String("FIRSTNAME"))
            firstName_ = value;
        else if (entry->FieldName == QLatin1String("LASTNAME"))
            lastName_ = value;
    }
    const QString name = (firstName_ + ' ' + lastName_).trimmed();
    if (!name.isEmpty() && lastLinkIsContact()) {
        const Variant contacts(QStringLiteral("TBL_CONTACT"));
        if (netText(netid::GetContactData, {Variant(id), contacts, Variant(QStringLiteral("FULLNAME"))}).trimmed().isEmpty())
            net(netid::SetContactData, {Variant(id), contacts, Variant(QStringLiteral("FULLNAME")), Variant(name)});
    }
    run_->SetStatus(QStringLiteral("Adding ACT record...link-> ") + name);
    ++run_->Frame().Created;
    counted(firstCall, true);
}

void TActNetImport::perRecord(const QString& recordId) {
    // Only summing asks whether the run met the record before: a run that does not sum keeps
    // no list of the records it wrote, so its memory stays the same however many rows it walks.
    const bool seen = form_.bSumNum && seen_.contains(recordId);
    if (form_.bSumNum && !seen)
        seen_.insert(recordId);
    run_->SetStatus(QStringLiteral("Updating "));
    sub_ = TSubValues();
    written_.clear();
    const quint64 firstCall = calls_;
    try {
        writeFields(recordId, seen);
        QString target = recordId;
        QStringList refused;
        if (entity_ == 2) {
            CreateOpportunity(target);
            if (!target.isEmpty())
                refused = WriteOpportunityFields(target);
        }
        if (entity_ == 4)
            AddNotesEntry(target);
        // The entry belongs to what the row made: the record itself (also for an activity,
        // which is the record's), or the new opportunity (none when no opportunity was made).
        AddNoteEntryFields(target);
        if (entity_ == 1)
            ScheduleActivity(target);
        // The opportunity stays with the fields ACT! took; those it refused are named.
        if (!refused.isEmpty()) {
            run_->Frame().Fail(ImportRowName(form_), refused.join(QStringLiteral("; ")));
            return;
        }
        // A record that heard of lost writes where its work goes on (a company it joins)
        // missed the write it asked for.
        if (writesLost_) {
            ++run_->Frame().Failed;
            return;
        }
        ++run_->Frame().Updated;
        counted(firstCall, false);
    } catch (...) {
        const QString why = TBrindle::ExceptionMessage();
        DebugTrace(QStringLiteral("EXCEPT UpdateACTNetFromAccess record %1: %2").arg(recordId, why));
        if (TExchangeRun::ACTLocked(why)) {
            // Nothing of the record could be written, nor put back: the run ends here.
            run_->Frame().Fail(ImportRowName(form_), why);
            throw Exception(TExchangeRun::ACTStopReason(why));
        }
        undoWritten(recordId);
        run_->Frame().Fail(ImportRowName(form_), why);
    }
}

void TActNetImport::undoWritten(const QString& recordId) {
    if (writesLost_)
        return;
    for (qsizetype i = written_.size() - 1; i >= 0; --i) {
        const TWritten& w = written_[i];
        try {
            net(netid::SetContactData, {Variant(recordId), Variant(w.Table), Variant(w.Column), Variant(w.Old)});
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT UpdateACTNetFromAccess undo %1.%2: %3")
                           .arg(w.Table, w.Column, TBrindle::ExceptionMessage()));
        }
    }
    written_.clear();
}


void TActNetImport::writeFields(const QString& recordId, bool seen) {
    const auto placeOf = [this](qsizetype i) -> const TPairColumn& {
        std::optional<TPairColumn>& place = pairColumns_[i];
        if (!place) {
            const std::pair<QString, QString>& found = tableAndColumn(entity_, pairs_[i].ACTField);
            place = TPairColumn{found.first, found.second,
                                lowerNames_[i] == QLatin1String("company") ||
                                    found.second.compare(QLatin1String("COMPANYNAME"), Qt::CaseInsensitive) == 0};
        }
        return *place;
    };
    const bool fields = entity_ != 4 && entity_ != 1 && entity_ != 2;
    // What an existing record holds is read before the first write: should a later field be
    // refused, the written ones get it back. Read all at once, the record's writes still go to
    // ACT! together.
    QList<QString> olds(pairs_.size());
    if (fields && !createdRecord_)
        for (qsizetype i = 0; i < pairs_.size(); ++i) {
            const db::TField* field = pairFields_[i];
            if (!field || field->DataType() == db::ftBlob || field->DataType() == db::ftGraphic)
                continue;
            const TPairColumn& place = placeOf(i);
            olds[i] = netText(netid::GetContactData, {Variant(recordId), Variant(place.Table), Variant(place.Column)});
        }
    for (qsizetype i = 0; i < pairs_.size(); ++i) {
        form_.ACTMaster = false;
        const QString& tableField = pairs_[i].TableField;
        const db::TField* field = pairFields_[i];
        if (!field)
            continue;
        const QString& lower = lowerNames_[i];
        const TPairColumn* place = &placeOf(i);
        const QString& table = place->Table;
        const QString& column = place->Column;
        QString value = ImportFieldValue(*field);
        if (lower == QLatin1String("first name"))
            firstName_ = value;
        else if (lower == QLatin1String("last name"))
            lastName_ = value;
        else if (lower == QLatin1String("company"))
            sub_.Company = value;
        else if (lower == QLatin1String("division"))
            sub_.Division = value;
        if (!fields) {
            FillSubValue(lower, value);
            continue;
        }
        const db::TFieldType type = field->DataType();
        // A record met again in the run adds this row's numbers to what it holds; link values
        // name records and are never added up.
        if (form_.bSumNum && seen && isSummedType(type) && form_.LinkTableFields.IndexOf(tableField) < 0) {
            const std::optional<double> added = summand(value, isTextType(type));
            if (added)
                value = numberText(summand(olds[i], true).value_or(0.0) + *added);
        }
        if (type == db::ftBlob || type == db::ftGraphic) {
            writePicture(recordId, table, column, *field);
        } else {
            net(netid::SetContactData, {Variant(recordId), Variant(table), Variant(column), Variant(value)});
            written_.append({table, column, olds[i]});  // a new record held nothing
            if (place->JoinsCompany)
                value = netText(netid::GetContactData, {Variant(recordId), Variant(table), Variant(column)});
        }
        if (!firstName_.isEmpty() && !lastName_.isEmpty() && lastLinkIsContact()) {
            const QString name = firstName_ + ' ' + lastName_;
            const Variant fullName(QStringLiteral("FULLNAME"));
            if (netText(netid::GetContactData, {Variant(recordId), Variant(table), fullName}).trimmed().isEmpty())
                net(netid::SetContactData, {Variant(recordId), Variant(QStringLiteral("TBL_CONTACT")), fullName, Variant(name)});
            firstName_.clear();
            lastName_.clear();
        }
        if (place->JoinsCompany && !value.isEmpty())
            joinCompany(recordId, value);
    }
}

void TActNetImport::writePicture(const QString& recordId, const QString& table, const QString& column,
                                 const db::TField& field) {
    const QByteArray blob = field.AsBytes();
    if (blob.isEmpty()) {
        net(netid::SetContactData, {Variant(recordId), Variant(table), Variant(column), Variant(QString())});
        return;
    }
    // A JPEG inside an OLE wrapper starts six bytes before its "JFIF" mark.
    QByteArray jpeg;
    const qsizetype mark = blob.indexOf("JFIF");
    if (mark >= 0) {
        jpeg = blob.mid(std::max<qsizetype>(0, mark - 6));
    } else {
        const TDecodedPicture picture = DecodePicture(blob);
        if (picture.Image.isNull())
            throw EConvertError(QStringLiteral("The picture of %1 cannot be read: %2").arg(field.FieldName(), picture.Error));
        jpeg = EncodeJpeg(picture.Image);
    }
    const QString path = GetTempFileName(GetTempPath(), QStringLiteral("img"));
    const auto remove = qScopeGuard([&] {
        if (!path.isEmpty())
            DeleteFile(path);
    });
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(jpeg) != jpeg.size())
        throw EFileError(QStringLiteral("The picture cannot be written to a temporary file"));
    file.close();
    net(netid::SetContactData, {Variant(recordId), Variant(table), Variant(column), Variant(path)});
}

void TActNetImport::joinCompany(const QString& recordId, const QString& value) {
    try {
        const QString companyId = netText(netid::LookupRecords, {Variant(QStringLiteral("TBL_COMPANY")), Variant(QStringLiteral("NAME")),
                                                                 Variant(QStringLiteral("=")), Variant(value.trimmed()),
                                                                 Variant(1), Variant(0)})
                                      .section(';', 0, 0)
                                      .trimmed();
        const Variant append(QStringLiteral("AppendContact"));
        if (!companyId.isEmpty()) {
            net(netid::SetContactData, {Variant(companyId), Variant(QStringLiteral("TBL_COMPANY")), append, Variant(recordId)});
        } else if (form_.bAddCompanyRec) {
            const QString newId = netText(netid::AddCompany, {Variant(value), Variant(5)});
            if (!newId.isEmpty()) {
                net(netid::SetContactData, {Variant(recordId), Variant(QStringLiteral("TBL_CONTACT")),
                                            Variant(QStringLiteral("COMPANYNAME")), Variant(value)});
                net(netid::SetContactData, {Variant(newId), Variant(QStringLiteral("TBL_COMPANY")), append, Variant(recordId)});
            }
        }
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT company of %1: %2").arg(recordId, TBrindle::ExceptionMessage()));
    }
}

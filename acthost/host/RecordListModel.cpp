#include "acthost/host/RecordListModel.h"

#include "platform/core/Trace.h"
#include "platform/messages/Messages.h"

#include <algorithm>

namespace acthost {
namespace {

// The columns of a view's list: fields by fixed id, then by label; a field the catalogue
// lacks is left out.
QList<act::TFieldDef> listColumns(const act::TActStore& db, act::ViewType view) {
    const act::Entity entity = act::EntityOfView(view);
    QList<int> ids;
    QStringList labels;
    switch (view) {
    case act::ViewType::Contact:
        ids = {act::FieldId::ContactName, act::FieldId::ContactCompany};
        labels = {QStringLiteral("Phone"), QStringLiteral("City"), QStringLiteral("E-mail")};
        break;
    case act::ViewType::Group:
        ids = {act::FieldId::GroupName, 26};
        break;
    case act::ViewType::Company:
        ids = {act::FieldId::CompanyName};
        labels = {QStringLiteral("Phone"), QStringLiteral("City")};
        break;
    }
    QList<act::TFieldDef> columns;
    const auto add = [&columns](const std::optional<act::TFieldDef>& f) {
        if (f && std::none_of(columns.begin(), columns.end(), [&f](const act::TFieldDef& c) { return c.Id == f->Id; }))
            columns << *f;
    };
    for (int id : ids)
        add(db.FieldById(entity, id));
    for (const QString& label : labels)
        add(db.FieldByLabel(entity, label));
    return columns;
}

}  // namespace

TRecordListModel::TRecordListModel(act::TActSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {}

void TRecordListModel::SetView(act::ViewType view) {
    view_ = view;
    Reload();
}

void TRecordListModel::Reload() {
    beginResetModel();
    cache_.clear();
    rows_.clear();
    columns_.clear();
    ids_.clear();
    if (act::TActStore* db = session_.Store()) {
        columns_ = listColumns(*db, view_);
        ids_ = session_.LookupIds(view_);
    }
    for (int i = 0; i < ids_.size(); ++i)
        rows_.insert(ids_[i], i);
    endResetModel();
}

void TRecordListModel::Refresh(const QString& id) {
    cache_.remove(id);
    const int row = RowOf(id);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

QString TRecordListModel::IdAt(int row) const { return row >= 0 && row < ids_.size() ? ids_[row] : QString(); }

int TRecordListModel::RowOf(const QString& id) const { return rows_.value(id, -1); }

QStringList TRecordListModel::Columns() const {
    QStringList names;
    for (const act::TFieldDef& f : columns_)
        names << f.Column;
    return names;
}

int TRecordListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ids_.size(); }

int TRecordListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_.size(); }

QVariant TRecordListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= ids_.size())
        return {};
    const QString& id = ids_[index.row()];
    auto it = cache_.find(id);
    if (it == cache_.end()) {
        act::TRecord record;
        try {
            record = session_.Db().Record(act::EntityOfView(view_), id);
        } catch (const plat::Exception& e) {
            // Painted while the store waits for a lock: read once the wait is over.
            if (plat::ServingWhileWaiting())
                return {};
            plat::Trace(QStringLiteral("Record list: %1").arg(e.Message()));  // deleted meanwhile: shown empty
        }
        it = cache_.insert(id, record);
    }
    return it->value(columns_[index.column()].Column);
}

QVariant TRecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return columns_[section].Label;
}

}  // namespace acthost

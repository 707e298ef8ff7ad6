#include "control/TransferU.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"

#include <cmath>

using namespace plat;

namespace {

QString ACT6Text(const char* pattern, plat::TDateTime value) {
    plat::TFormatSettings settings = plat::SystemFormatSettings();
    settings.TimeAMString = QStringLiteral("AM");
    settings.TimePMString = QStringLiteral("PM");
    return plat::FormatDateTime(QLatin1String(pattern), value, settings);
}

}  // namespace

QString ACT6DateTimeText(plat::TDateTime value) { return ACT6Text("MM/dd/yyyy hh:mm tt", value); }
QString ACT6TimeText(plat::TDateTime value) { return ACT6Text("hh:mm tt", value); }

QString PhoneWithCountryCode(const QString& value, const QString& countryCode) {
    if (value.isEmpty() || value.contains('+'))
        return value;
    const qsizetype blank = value.indexOf(' ') + 1;  // its position from 1; 0 without one
    if (blank >= 2 && blank <= 4)
        return '+' + value;
    return '+' + countryCode + ' ' + value;
}

QList<TDateTime> OccurrenceStarts(const TRecurrence& r, int limit) {
    QList<TDateTime> starts{r.Start};
    int days = 0;
    switch (r.Type) {
    case 1: days = 1; break;
    case 2: days = 7; break;
    case 3: break;
    case 4: days = 30; break;
    default: return starts;
    }
    if (r.Frequency < 1)
        return starts;
    const double lastDay = std::floor(r.Until.Value);
    const QDateTime first = ToQDateTime(r.Start);
    for (int n = 1; starts.size() < limit; ++n) {
        const TDateTime start = r.Type == 3 ? FromQDateTime(first.addMonths(r.Frequency * n))
                                            : TDateTime(r.Start.Value + static_cast<double>(days) * r.Frequency * n);
        if (std::floor(start.Value) > lastDay)
            break;
        starts.append(start);
    }
    return starts;
}

TIdRule IdRuleOf(int entity, int fieldId) {
    switch (entity) {
    case 1:
        if (fieldId == 38)
            return TIdRule::GroupName;
        if (fieldId == 37 || fieldId == 39 || fieldId == 40)
            return TIdRule::Name;
        break;
    case 2:
        if (fieldId == 26)
            return TIdRule::GroupName;
        if (fieldId == 6 || fieldId == 25)
            return TIdRule::Name;
        break;
    case 3:
        if (fieldId == 6)
            return TIdRule::Name;
        break;
    case 4:
        if (fieldId == 30)
            return TIdRule::GroupName;
        if (fieldId == 6 || fieldId == 29)
            return TIdRule::Name;
        break;
    default: break;
    }
    if (fieldId == 6)
        return TIdRule::Contact;
    if (fieldId == 1)
        return TIdRule::OwnId;
    return TIdRule::None;
}

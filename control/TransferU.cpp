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
    int step = 0;
    switch (r.Type) {
    case 1: step = 1; break;
    case 2: step = 7; break;
    case 3: step = 30; break;
    case 4: step = 30; break;
    default: return starts;
    }
    if (r.Frequency < 1)
        return starts;
    // The days from the start's day to the until date's, both counted, in steps of the
    // recurrence: a count that is a whole number of steps gives one occurrence more.
    const double days = std::max(0.0, std::floor(r.Until.Value) - std::floor(r.Start.Value) + 1);
    const qint64 count = static_cast<qint64>(days) / step / r.Frequency + 1;
    const QDateTime first = ToQDateTime(r.Start);
    for (qint64 n = 1; n < count && starts.size() < limit; ++n) {
        const int k = static_cast<int>(n);
        starts.append(r.Type != 3          ? TDateTime(r.Start.Value + static_cast<double>(step) * r.Frequency * k)
                      : r.Frequency == 12 ? FromQDateTime(first.addYears(k))
                                          : FromQDateTime(first.addMonths(r.Frequency * k)));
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

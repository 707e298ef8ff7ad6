#include "platform/com/Guid.h"

#include "platform/com/HResult.h"
#include "platform/core/Hex.h"

namespace plat {
namespace {

// Read digit by digit (the digits are checked): every GUID a table stores passes here.
uint32_t hexAt(const QString& text, int pos, int digits) {
    uint32_t value = 0;
    for (int i = pos; i < pos + digits; ++i)
        value = value << 4 | static_cast<uint32_t>(HexDigit(text[i]));
    return value;
}

}  // namespace

bool TryParseGuid(const QString& text, GUID* out) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (int i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : HexDigit(text[i]) < 0)
            return false;
    }
    if (!out)
        return true;
    out->Data1 = hexAt(text, 1, 8);
    out->Data2 = static_cast<uint16_t>(hexAt(text, 10, 4));
    out->Data3 = static_cast<uint16_t>(hexAt(text, 15, 4));
    static constexpr int bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
        out->Data4[i] = static_cast<uint8_t>(hexAt(text, bytePos[i], 2));
    return true;
}

GUID StringToGUID(const QString& text) {
    GUID g;
    if (!TryParseGuid(text, &g))
        OleCheck(CO_E_CLASSSTRING);
    return g;
}

QString GUIDToString(const GUID& g) {
    // Written digit by digit: every GUID a table stores passes here.
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString text(38, Qt::Uninitialized);
    QChar* out = text.data();
    const auto hex = [&out](uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            *out++ = QChar(kDigits[(value >> shift) & 0xF]);
    };
    *out++ = u'{';
    hex(g.Data1, 8);
    *out++ = u'-';
    hex(g.Data2, 4);
    *out++ = u'-';
    hex(g.Data3, 4);
    *out++ = u'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            *out++ = u'-';
        hex(g.Data4[i], 2);
    }
    *out++ = u'}';
    return text;
}

}  // namespace plat

size_t std::hash<plat::GUID>::operator()(const plat::GUID& g) const noexcept {
    size_t h = g.Data1;
    h = h * 31 + g.Data2;
    h = h * 31 + g.Data3;
    for (uint8_t b : g.Data4)
        h = h * 131 + b;
    return h;
}

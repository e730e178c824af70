#include "tables.h"

namespace qorva {
namespace utf {

namespace {

constexpr unsigned char kTooShort = 1u << 0;  // a lead, then no continuation
constexpr unsigned char kTooLong = 1u << 1;   // ASCII, then a continuation
constexpr unsigned char kOverlong3 = 1u << 2; // E0 80..9F
constexpr unsigned char kTooLarge = 1u << 3;  // F4..FF 90..BF
constexpr unsigned char kSurrogate = 1u << 4; // ED A0..BF
constexpr unsigned char kOverlong2 = 1u << 5; // C0, C1, then a continuation
constexpr unsigned char kOverlong4 = 1u << 6; // F0 80..8F, and F5..FF 80..8F
constexpr unsigned char kTwoConts = 1u << 7;  // a continuation after one

constexpr unsigned char BeforeHigh(unsigned n) {
    unsigned r = 0;
    r |= n <= 0x7 ? kTooLong : 0u;
    r |= n >= 0x8 && n <= 0xB ? kTwoConts : 0u;
    r |= n >= 0xC ? kTooShort : 0u;
    r |= n == 0xC ? kOverlong2 : 0u;
    r |= n == 0xE ? kOverlong3 | kSurrogate : 0u;
    r |= n == 0xF ? kTooLarge | kOverlong4 : 0u;
    return static_cast<unsigned char>(r);
}

constexpr unsigned char BeforeLow(unsigned n) {
    unsigned r = kTooShort | kTooLong | kTwoConts;
    r |= n <= 0x1 ? kOverlong2 : 0u;
    r |= n == 0x0 ? kOverlong3 : 0u;
    r |= n == 0xD ? kSurrogate : 0u;
    r |= n >= 0x4 ? kTooLarge : 0u;
    r |= n == 0x0 || n >= 0x5 ? kOverlong4 : 0u;
    return static_cast<unsigned char>(r);
}

constexpr unsigned char ThisHigh(unsigned n) {
    unsigned r = 0;
    r |= n <= 0x7 || n >= 0xC ? kTooShort : 0u;
    r |= n >= 0x8 && n <= 0xB ? kTooLong | kOverlong2 | kTwoConts : 0u;
    r |= n == 0x8 || n == 0x9 ? kOverlong3 : 0u;
    r |= n >= 0x9 && n <= 0xB ? kTooLarge : 0u;
    r |= n == 0xA || n == 0xB ? kSurrogate : 0u;
    r |= n == 0x8 ? kOverlong4 : 0u;
    return static_cast<unsigned char>(r);
}

constexpr Row16 NibbleTable(unsigned char (*rule)(unsigned)) {
    Row16 t{};
    for (unsigned i = 0; i < 16; ++i) {
        t.b[i] = rule(i);
    }
    return t;
}

// Lane i of a row takes `width` bytes from 4 * i (width 2: 16-bit lanes)
// when its `length` says so: see the two tables.
constexpr ShuffleTable MakeTable(bool pack) {
    ShuffleTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned i = 0; i < (pack ? 4u : 8u); ++i) {
            const unsigned used = pack ? ((m >> (2 * i)) & 3u) + 1 : 2 * ((m >> i) & 1u);
            for (unsigned j = 0; j < used; ++j) {
                t.shuffle[m].b[k++] = static_cast<unsigned char>((pack ? 4 : 2) * i + j);
            }
        }
        t.count[m] = static_cast<unsigned char>(pack ? k : k / 2);
        for (; k < 16; ++k) {
            t.shuffle[m].b[k] = 0x80;
        }
    }
    return t;
}

} // namespace

constexpr Row16 kBeforeHigh = NibbleTable(BeforeHigh);
constexpr Row16 kBeforeLow = NibbleTable(BeforeLow);
constexpr Row16 kThisHigh = NibbleTable(ThisHigh);
constexpr ShuffleTable kCompactUnits = MakeTable(false);
constexpr ShuffleTable kPackBytes = MakeTable(true);

} // namespace utf
} // namespace qorva

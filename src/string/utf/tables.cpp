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

enum class Kind { kUnits, kBytes, kOneOrTwo };

// The row for each mask: 8 lanes of 2 bytes, each kept whole or dropped by
// its bit (kUnits); 4 lanes of 4 bytes, the first 1 to 3 kept by their 2 bits
// (kBytes); 8 lanes of 2 bytes, the first or both kept by its bit
// (kOneOrTwo). Counts in units for kUnits, else in bytes.
constexpr ShuffleTable MakeTable(Kind kind) {
    ShuffleTable t{};
    const unsigned lanes = kind == Kind::kBytes ? 4 : 8;
    const unsigned width = kind == Kind::kBytes ? 4 : 2;
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned i = 0; i < lanes; ++i) {
            const unsigned bit = (m >> i) & 1u;
            const unsigned used = kind == Kind::kUnits   ? 2 * bit
                                  : kind == Kind::kBytes ? ((m >> (2 * i)) & 3u) + 1
                                                         : 1 + bit;
            for (unsigned j = 0; j < used; ++j) {
                t.shuffle[m].b[k++] = static_cast<unsigned char>(width * i + j);
            }
        }
        t.count[m] = static_cast<unsigned char>(kind == Kind::kUnits ? k / 2 : k);
        for (; k < 16; ++k) {
            t.shuffle[m].b[k] = 0x80;
        }
    }
    return t;
}

enum class Three { kMask, kForm, kOuter, kMiddle };

constexpr Row16 ThreeRow(Three kind) {
    Row16 t{};
    for (unsigned i = 0; i < 16; ++i) {
        const bool lead = i % 3 == 0;
        const unsigned k = i / 2; // the character of a 16-bit lane
        const bool high = i % 2 == 1;
        switch (kind) {
        case Three::kMask:
            t.b[i] = static_cast<unsigned char>(i >= 12 ? 0 : lead ? 0xF0 : 0xC0);
            break;
        case Three::kForm:
            t.b[i] = static_cast<unsigned char>(i >= 12 ? 0 : lead ? 0xE0 : 0x80);
            break;
        case Three::kOuter:
            t.b[i] = static_cast<unsigned char>(k >= 4 ? 0x80 : high ? 3 * k : 3 * k + 2);
            break;
        case Three::kMiddle:
            t.b[i] = static_cast<unsigned char>(k >= 4 || high ? 0x80 : 3 * k + 1);
            break;
        }
    }
    return t;
}

constexpr LaneMasks MakeLaneMasks() {
    LaneMasks t{};
    for (unsigned i = 64; i < 128; ++i) {
        t.b[i] = 0xFF;
    }
    return t;
}

} // namespace

constexpr Row16 kBeforeHigh = NibbleTable(BeforeHigh);
constexpr Row16 kBeforeLow = NibbleTable(BeforeLow);
constexpr Row16 kThisHigh = NibbleTable(ThisHigh);
constexpr ShuffleTable kCompactUnits = MakeTable(Kind::kUnits);
constexpr ShuffleTable kPackBytes = MakeTable(Kind::kBytes);
constexpr ShuffleTable kPackOneOrTwo = MakeTable(Kind::kOneOrTwo);
constexpr Row16 kThreeMask = ThreeRow(Three::kMask);
constexpr Row16 kThreeForm = ThreeRow(Three::kForm);
constexpr Row16 kThreeOuter = ThreeRow(Three::kOuter);
constexpr Row16 kThreeMiddle = ThreeRow(Three::kMiddle);
constexpr LaneMasks kLaterLanes = MakeLaneMasks();

namespace {

// `unit` 1 for bytes, 2 for units: element i of the result comes from
// element `first` + i / 2 of a (even i) or of b (odd i).
constexpr Row64 ZipRow(int unit, int first) {
    Row64 r{};
    const int elements = 64 / unit;
    for (int i = 0; i < elements; ++i) {
        const int from = first + i / 2 + (i % 2 != 0 ? elements : 0);
        for (int byte = 0; byte < unit; ++byte) {
            // Unit indexes are 16-bit elements, little-endian.
            r.b[unit * i + byte] = static_cast<unsigned char>(byte == 0 ? from & 0xFF : from >> 8);
        }
    }
    return r;
}

} // namespace

constexpr Across kZipBytes = {ZipRow(1, 0), ZipRow(1, 32)};
constexpr Across kZipUnits = {ZipRow(2, 0), ZipRow(2, 16)};

namespace {

constexpr Row64 EvenBytes() {
    Row64 r{};
    for (int i = 0; i < 64; ++i) {
        r.b[i] = static_cast<unsigned char>(2 * i);
    }
    return r;
}

} // namespace

constexpr Row64 kEvenBytes = EvenBytes();

} // namespace utf
} // namespace qorva

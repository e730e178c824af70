// Private: the vector loop from UTF-16 to UTF-8, over the vector type V; part
// of loops-inl.h, which says how it is compiled.

// Where the bytes of a block go: the output and, where the stores of the
// block might pass the room (kCut), the room and the end of the bytes that
// count (padding may come after them).
template <bool kCut> struct Sink {
    char* out;
    std::size_t room;
    std::size_t limit;
};

// Stores lane `lane` of `v`, whose first `count` bytes belong at `at`: all 16
// bytes where the room has them, else only the bytes before the limit,
// through a copy on the stack (only the last stores of a conversion into a
// room of its exact size come there).
template <bool kCut>
QORVA_UTF_INLINE void Put(const Sink<kCut>& sink, std::size_t at, Vec v, int lane, std::size_t count) {
    if (!kCut || at + 16 <= sink.room) {
        V::StoreLane(sink.out + at, v, lane);
    } else if (at < sink.limit) {
        alignas(16) char staged[16];
        V::StoreLane(staged, v, lane);
        std::memcpy(sink.out + at, staged, count < sink.limit - at ? count : sink.limit - at);
    }
}

// The bytes of the pairs among the units `v`, 2 a lane, given the unit
// before each (`before`; each low surrogate comes after its high one): those
// of the high surrogates (`high`) and of the low ones (`low`). From the high
// surrogate h, with w = (h & 3FF) + 40 holding the plane in its top bits:
// F0 | w >> 8, 80 | (w >> 2) & 3F. From the low one l and the low 2 bits of
// h: 80 | (h & 3) << 4 | (l >> 6) & F, 80 | l & 3F.
QORVA_UTF_INLINE void PairParts(Vec v, Vec before, Vec& high, Vec& low) {
    const Vec low6 = V::Set16(0x3F);
    const Vec cont = V::Set16(0x80);
    const Vec w = V::Add16(V::And(v, V::Set16(0x3FF)), V::Set16(0x40));
    high = V::Or(V::Or(V::Shr16<8>(w), V::Set16(0xF0)), V::Shl16<8>(V::Or(V::And(V::Shr16<2>(w), low6), cont)));
    low = V::Or(V::Or(V::Or(V::Shl16<4>(V::And(before, V::Set16(0x03))), V::And(V::Shr16<6>(v), V::Set16(0x0F))), cont),
                V::Shl16<8>(V::Or(V::And(v, low6), cont)));
}

// The bytes of the pairs among the units `v` (`starts`: their high
// surrogates), PairParts' as each lane asks.
QORVA_UTF_INLINE Vec PairBytes(Vec v, Vec before, Vec starts) {
    Vec high;
    Vec low;
    PairParts(v, before, high, low);
    return V::Blend(starts, high, low);
}

// The bytes of the units `v`, given the unit before each (`before`) and
// after each (`next`); `below80` marks ASCII. A pair gives its first two
// bytes with its high surrogate and the last two with its low one. Returns
// the lengths less 1, 2 bits a unit, for StoreUtf8 of `word` and `third`.
QORVA_UTF_INLINE std::uint64_t EncodeBlock(Vec v, Vec before, Vec next, Vec below80, Vec& word, Vec& third) {
    const Vec zero = V::Zero();
    const Vec low6 = V::Set16(0x3F);
    const Vec cont = V::Set16(0x80);
    const Vec half_bits = V::Set16(0xFC00);
    const Vec below800 = V::Eq16(V::And(v, V::Set16(0xF800)), zero);
    const Vec surrogate = V::Eq16(V::And(v, V::Set16(0xF800)), V::Set16(0xD800));
    const Vec two = V::Or(V::Or(V::Shr16<6>(v), V::Set16(0xC0)), V::Shl16<8>(V::Or(V::And(v, low6), cont)));
    Vec u = v;
    Vec halves = zero; // lanes that give half of a pair
    Vec half_words = zero;
    if (V::Mask8(surrogate) != 0) {
        const Vec starts =
            V::And(V::Eq16(V::And(v, half_bits), V::Set16(0xD800)), V::Eq16(V::And(next, half_bits), V::Set16(0xDC00)));
        const Vec ends = V::And(V::Eq16(V::And(v, half_bits), V::Set16(0xDC00)),
                                V::Eq16(V::And(before, half_bits), V::Set16(0xD800)));
        halves = V::Or(starts, ends);
        u = V::Blend(V::AndNot(halves, surrogate), V::Set16(0xFFFD), v);
        half_words = PairBytes(v, before, starts);
    }
    const Vec three_lo =
        V::Or(V::Or(V::Shr16<12>(u), V::Set16(0xE0)), V::Shl16<8>(V::Or(V::And(V::Shr16<6>(u), low6), cont)));
    third = V::Or(V::And(u, low6), cont);
    word = V::Blend(halves, half_words, V::Blend(below800, V::Blend(below80, v, two), three_lo));
    // Lengths less 1, 2 bits a lane: (from 0x80) + (from 0x800, not half of
    // a pair).
    const std::uint64_t from80 = ~V::Mask8(below80) & kEven;
    const std::uint64_t from800 = ~V::Mask8(V::Or(below800, halves)) & kEven;
    return (from80 & ~from800) | (from800 << 1);
}

enum class Kind { kShort, kThree, kPairs, kAny };

#include "utf16_to_utf8_avx512-inl.h"

// Stores the 1 to 3 bytes of each 32-bit lane of Zip16(word, third) from
// `at`, their lengths less 1 in `lengths` (2 bits a lane), packed.
template <bool kCut>
QORVA_UTF_INLINE void StoreUtf8(const Sink<kCut>& sink, std::size_t at, Vec word, Vec third, std::uint64_t lengths) {
    if constexpr (V::kAcross) {
        StoreUtf8Across(sink, at, word, third, lengths);
        return;
    }
    Vec a;
    Vec b;
    V::Zip16(word, third, a, b);
    unsigned count_a[V::kLanes];
    unsigned count_b[V::kLanes];
    const Vec packed_a = ShuffleRows(a, lengths, 0, 16, kPackBytes, count_a);
    const Vec packed_b = ShuffleRows(b, lengths, 8, 16, kPackBytes, count_b);
    QORVA_UTF_EACH_LANE
    for (int l = 0; l < V::kLanes; ++l) {
        Put(sink, at, packed_a, l, count_a[l]);
        at += count_a[l];
        Put(sink, at, packed_b, l, count_b[l]);
        at += count_b[l];
    }
}

constexpr std::size_t kUnits = kBlock / 2; // UTF-16 units a block

// Whether the block `v` holds only units below 0x800 (one or two bytes each,
// as in Latin, Greek or Cyrillic text), which one shuffle a lane packs.
QORVA_UTF_INLINE bool AllShort(Vec v) {
    return V::EqBits16(V::And(v, V::Set16(0xF800)), V::Zero()) == kAll;
}

// Stores the bytes of such a block from `at`, packed.
template <bool kCut> QORVA_UTF_INLINE void PackShort(Vec v, Vec below80, const Sink<kCut>& sink, std::size_t at) {
    const Vec two =
        V::Or(V::Or(V::Shr16<6>(v), V::Set16(0xC0)), V::Shl16<8>(V::Or(V::And(v, V::Set16(0x3F)), V::Set16(0x80))));
    if constexpr (V::kAcross) {
        PackShortAcross(sink, at, v, two);
        return;
    }
    const std::uint64_t twos = ~V::Mask16(below80) & ((1ull << kUnits) - 1);
    unsigned counts[V::kLanes];
    const Vec packed = ShuffleRows(V::Blend(below80, v, two), twos, 0, 8, kPackOneOrTwo, counts);
    QORVA_UTF_EACH_LANE
    for (int l = 0; l < V::kLanes; ++l) {
        Put(sink, at, packed, l, counts[l]);
        at += counts[l];
    }
}

// Whether the units of the block `v` in the lanes `live` (2 bits a unit) are
// all from 0x800 and not surrogates (three bytes each, as in Chinese or
// Japanese text), which fixed shuffles pack; the padding of a short input
// is left out, so that its zeros do not send a short CJK text the slow way.
QORVA_UTF_INLINE bool AllThree(Vec v, std::uint64_t live) {
    const Vec top = V::And(v, V::Set16(0xF800));
    return ((V::EqBits16(top, V::Zero()) | V::EqBits16(top, V::Set16(0xD800))) & live) == 0;
}

// Stores the bytes of such a block from `at`, 12 from each 4 units.
template <bool kCut> QORVA_UTF_INLINE void PackThree(Vec v, const Sink<kCut>& sink, std::size_t at) {
    const Vec low6 = V::Set16(0x3F);
    const Vec cont = V::Set16(0x80);
    const Vec first =
        V::Or(V::Or(V::Shr16<12>(v), V::Set16(0xE0)), V::Shl16<8>(V::Or(V::And(V::Shr16<6>(v), low6), cont)));
    if constexpr (V::kAcross) {
        PackThreeAcross(sink, at, first, V::Or(V::And(v, low6), cont));
        return;
    }
    Vec a;
    Vec b;
    V::Zip16(first, V::Or(V::And(v, low6), cont), a, b);
    const Vec pack = V::Table(kPackBytes.shuffle[0xAA]); // every lane 3 bytes
    const Vec packed_a = V::Shuffle(a, pack);
    const Vec packed_b = V::Shuffle(b, pack);
    QORVA_UTF_EACH_LANE
    for (int l = 0; l < V::kLanes; ++l) {
        const std::size_t to = at + 24 * static_cast<std::size_t>(l);
        Put(sink, to, packed_a, l, 12);
        Put(sink, to + 12, packed_b, l, 12);
    }
}

// Whether the block `v` holds only whole pairs: a high surrogate in each
// even lane, a low one in each odd lane (as in a run of emoji). Their bytes,
// 2 a lane, are PairBytes in order.
inline bool AllPairs(Vec v) {
    constexpr std::uint64_t kHighs = kAll & 0x3333333333333333ull; // even units
    const Vec half = V::And(v, V::Set16(0xFC00));
    return V::EqBits16(half, V::Set16(0xD800)) == kHighs && V::EqBits16(half, V::Set16(0xDC00)) == (kAll & ~kHighs);
}

// The bytes of units whose lengths less 1 are `lengths` (2 bits a unit).
inline std::size_t Bytes(std::uint64_t lengths, std::size_t units) {
    return units + PopCount(lengths & kEven) + 2 * std::size_t{PopCount(lengths & (kEven << 1))};
}

// How far past the bytes of a block of `kind` its stores may reach: 16-byte
// stores of lanes that hold at least 8 units of 1 or 2 bytes, 4 units of 3,
// 8 halves of pairs (exactly), or 4 units of any length.
constexpr std::size_t Reach(Kind kind) {
    return kind == Kind::kShort ? 8 : kind == Kind::kThree ? 4 : kind == Kind::kPairs ? 0 : 12;
}

// Stores the bytes of a block of `kind` from `at`: `v` for short or three-byte
// units, else what EncodeBlock gave.
template <bool kCut>
QORVA_UTF_INLINE void StoreBlock(const Sink<kCut>& sink, std::size_t at, Kind kind, Vec v, Vec below80, Vec word,
                                 Vec third, std::uint64_t lengths) {
    if (kind == Kind::kShort) {
        PackShort(v, below80, sink, at);
    } else if (kind == Kind::kThree) {
        PackThree(v, sink, at);
    } else if (kind == Kind::kPairs) {
        if constexpr (V::kAcross) {
            PutAcross(sink, at, word, kBlock);
            return;
        }
        QORVA_UTF_EACH_LANE
        for (int l = 0; l < V::kLanes; ++l) {
            Put(sink, at + 16 * static_cast<std::size_t>(l), word, l, 16);
        }
    } else {
        StoreUtf8(sink, at, word, third, lengths);
    }
}

// Whether the units `v` (`below80`: those below 0x80) are all ASCII; a mask
// compare where the vector has them.
QORVA_UTF_INLINE bool AllAscii(Vec v, Vec below80) {
    if constexpr (V::kAcross) {
        return AsciiUnitsAcross(v) == 0xFFFFFFFFu;
    }
    return V::Mask8(below80) == kAll;
}

// Where a conversion is, between its blocks: the input left starts at `s`
// and its bytes at `bytes`; `prev` is the block before (zeros after ASCII).
struct Encoder {
    const char16_t* const begin;
    const char16_t* const end;
    char* const out;
    const std::size_t room;
    const char16_t* s;
    std::size_t bytes;
    Vec prev;
};

// Converts the block at `e.s`, or a run of ASCII blocks. Without kTail, the
// block is whole and the room has its stores. With kTail, the last units,
// where a block is more than they, are taken as the block that ends with the
// input, whose first units are converted again to the bytes they gave; input
// shorter than a block (and on the levels that load under a mask, any last
// units: measured faster than the block again) is a block padded with zeros,
// whose bytes may be stored past the bytes due but never count; stores that
// would pass the room are cut to the bytes due. Returns false, converting
// nothing, where the room is short of the bytes.
template <bool kTail> QORVA_UTF_INLINE bool EncodeStep(Encoder& e) {
    const auto left = static_cast<std::size_t>(e.end - e.s);
    std::size_t take = kUnits; // new units in the block
    std::size_t skip = 0;      // units converted before
    std::size_t pad = 0;       // zeros after the input
    const char16_t* at = e.s;  // the block's first unit (unless padded)
    bool padded = false;
    if (kTail && left < kUnits) {
        take = left;
        if (!V::kMaskedUnits && static_cast<std::size_t>(e.end - e.begin) >= kUnits) {
            // Blocks so far took kUnits each, so a unit comes before `at`.
            at = e.end - kUnits;
            skip = kUnits - left;
        } else {
            padded = true;
            pad = kUnits - left;
        }
    }
    const Vec v = kTail && padded ? V::LoadFirstUnits(e.s, left) : V::Load(at);
    const Vec below80 = V::Eq16(V::And(v, V::Set16(0xFF80)), V::Zero());
    if (AllAscii(v, below80) && (!kTail || e.bytes + kUnits - skip <= e.room)) {
        V::StoreNarrowed(e.out + e.bytes - skip, v);
        e.bytes += take;
        e.s += take;
        // A run of ASCII goes on two blocks a step.
        while (static_cast<std::size_t>(e.end - e.s) >= 2 * kUnits && e.room - e.bytes >= 2 * kUnits) {
            const Vec a = V::Load(e.s);
            const Vec b = V::Load(e.s + kUnits);
            if (V::EqBits16(V::And(V::Or(a, b), V::Set16(0xFF80)), V::Zero()) != kAll) {
                break;
            }
            V::StoreNarrowedPair(e.out + e.bytes, a, b);
            e.bytes += 2 * kUnits;
            e.s += 2 * kUnits;
        }
        e.prev = V::Zero();
        return true;
    }
    const std::uint64_t live = kAll >> (2 * pad); // the lanes of input units
    Kind kind;
    std::uint64_t lengths;
    if constexpr (V::kAcross) {
        kind = KindAcross(v, pad, lengths);
    } else {
        kind = AllShort(v) ? Kind::kShort : AllThree(v, live) ? Kind::kThree : AllPairs(v) ? Kind::kPairs : Kind::kAny;
        lengths = kind == Kind::kThree ? kEven << 1 : kind == Kind::kPairs ? kEven : ~V::Mask8(below80) & kEven;
    }
    Vec word = v;
    Vec third = v;
    if (kind == Kind::kPairs || kind == Kind::kAny) {
        // The units before and after: none after the input's last.
        const Vec before = skip != 0 ? V::Load(at - 1) : V::Prev<2>(v, e.prev);
        if (kind == Kind::kPairs) {
            word = PairBytes(v, before, V::Eq16(V::And(v, V::Set16(0xFC00)), V::Set16(0xD800)));
        } else {
            const Vec next = left <= kUnits ? V::NextUnits(v) : V::Load(at + 1);
            if constexpr (V::kAcross) {
                lengths = EncodeBlockAcross(v, before, next, word, third);
            } else {
                lengths = EncodeBlock(v, before, next, below80, word, third);
            }
        }
    }
    const std::size_t again = skip != 0 ? Bytes(lengths & ((1ull << (2 * skip)) - 1), skip) : 0;
    // New bytes: a zero of the padding counts one byte, whatever its lane's
    // length says (the stores, which write its bytes too, still go by that).
    const std::size_t got = Bytes(lengths & live, kUnits) - again - pad;
    if (kTail && e.room - e.bytes < got) {
        return false;
    }
    const std::size_t to = e.bytes - again;
    if (!kTail || e.room - to >= Bytes(lengths, kUnits) + Reach(kind)) {
        StoreBlock(Sink<false>{e.out, e.room, 0}, to, kind, v, below80, word, third, lengths);
    } else {
        StoreBlock(Sink<true>{e.out, e.room, e.bytes + got}, to, kind, v, below80, word, third, lengths);
    }
    e.bytes += got;
    e.prev = v;
    e.s += take;
    return true;
}

// Units that are all ASCII, narrowed two blocks a step; the last ones as the
// block that ends with the input (n is a block or more).
inline Run NarrowRun(const char16_t* s, std::size_t n, char* out) {
    std::size_t i = 0;
    for (; n - i >= 2 * kUnits; i += 2 * kUnits) {
        V::StoreNarrowedPair(out + i, V::Load(s + i), V::Load(s + i + kUnits));
    }
    if (n - i >= kUnits) {
        V::StoreNarrowed(out + i, V::Load(s + i));
        i += kUnits;
    }
    if (i != n) {
        V::StoreNarrowed(out + n - kUnits, V::Load(s + n - kUnits));
    }
    return Run{n, n};
}

// Converts every unit, a block at a time, the last few as EncodeStep says,
// into a room of at least their bytes. A pair the block ends in the middle
// of goes out in two halves, with this block and the next. A room of one
// byte a unit, which the room is at least the size of, means that every
// unit is ASCII.
inline Run Utf16ToUtf8Run(const char16_t* begin, std::size_t n, char* out, std::size_t room) {
    if (room == n && n >= kUnits) {
        return NarrowRun(begin, n, out);
    }
    Encoder e{begin, begin + n, out, room, begin, 0, V::Zero()};
    while (static_cast<std::size_t>(e.end - e.s) >= kUnits && e.room - e.bytes >= 3 * kUnits + Reach(Kind::kAny)) {
        EncodeStep<false>(e);
    }
    while (e.s < e.end && EncodeStep<true>(e)) {
    }
    return Run{static_cast<std::size_t>(e.s - begin), e.bytes};
}

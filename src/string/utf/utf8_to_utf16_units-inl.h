// Private: the units of the loop from UTF-8 to UTF-16: the general block
// step's (packed to the front, within the room where it is short) and the
// fixed step of three-byte characters; part of utf8_to_utf16-inl.h.

// Stores the first `count` units of lane `lane` of `v` into `room` units (at
// least `count`): one 16-byte store where 8 units fit, else a copy of the
// lane's first units (only the last stores of a conversion into a room of
// its exact size).
QORVA_UTF_INLINE void StoreLaneWithin(char16_t* out, std::size_t room, Vec v, int lane, unsigned count) {
    if (room >= 8) {
        V::StoreLane(out, v, lane);
        return;
    }
    alignas(16) char16_t units[8];
    V::StoreLane(units, v, lane);
    std::memcpy(out, units, count * sizeof(char16_t));
}

// The levels that pack across the whole vector (V::kAcross) take these
// steps in place of the per-lane tables. Templates, so that the other
// levels, whose types lack the operations, never compile them.
template <class W = V> QORVA_UTF_INLINE void ZipUnitsAcross(Vec lo, Vec hi, Vec& a, Vec& b) {
    W::ZipAcross8(lo, hi, a, b);
}

// Two compresses and two stores of exactly the units kept.
template <class W = V>
QORVA_UTF_INLINE std::size_t CompressUnitsAcross(char16_t* out, Vec a, Vec b, std::uint64_t keep) {
    const unsigned in_a = PopCount(keep & 0xFFFFFFFFu);
    const unsigned in_b = PopCount(keep >> 32);
    W::StoreFirstUnits(out, W::CompressUnits(a, keep), in_a);
    W::StoreFirstUnits(out + in_a, W::CompressUnits(b, keep >> 32), in_b);
    return std::size_t{in_a} + in_b;
}

// The 16-bit units of bytes `lo` (low halves) and `hi` (high halves), in the
// order that CompressUnits takes them: lane by lane (Zip8), or in order
// across the vector.
QORVA_UTF_INLINE void ZipUnits(Vec lo, Vec hi, Vec& a, Vec& b) {
    if constexpr (V::kAcross) {
        ZipUnitsAcross(lo, hi, a, b);
    } else {
        V::Zip8(lo, hi, a, b);
    }
}

// Stores the units of `a` and `b` (in ZipUnits' order) whose bits are set in
// `keep`, packed; the stores reach at most 8 units past the units kept, or
// (kBounded) stay inside `room` units. Returns the units kept.
template <bool kBounded>
QORVA_UTF_INLINE std::size_t CompressUnits(char16_t* out, Vec a, Vec b, std::uint64_t keep, std::size_t room) {
    if constexpr (V::kAcross) {
        return CompressUnitsAcross(out, a, b, keep); // never past the units kept
    }
    if (!kBounded) {
        return PackLanes(out, a, b, keep, kCompactUnits);
    }
    // PackLanes' pieces in its order (lane 0 of a, of b, lane 1 ...), each
    // kept within the room.
    unsigned counts[2][V::kLanes];
    const Vec pieces[2] = {ShuffleRows(a, keep, 0, 16, kCompactUnits, counts[0]),
                           ShuffleRows(b, keep, 8, 16, kCompactUnits, counts[1])};
    std::size_t n = 0;
    QORVA_UTF_EACH_LANE
    for (int i = 0; i < 2 * V::kLanes; ++i) {
        StoreLaneWithin(out + n, room - n, pieces[i % 2], i / 2, counts[i % 2][i / 2]);
        n += counts[i % 2][i / 2];
    }
    return n;
}

// The units of a block whose rules hold, for the lanes in `keep`; kBounded:
// into `room` units (at least those kept), else with 8 units more.
template <bool kBounded>
QORVA_UTF_INLINE std::size_t WriteUnits(Vec v, Vec p1, Vec p2, Vec p3, std::uint64_t keep, char16_t* out,
                                        std::size_t room) {
    // The low byte of a unit that ends a character of 2 or 3 bytes (or the
    // low surrogate): this byte's 6 bits and 2 from the byte before; the
    // high byte: 4 bits of the byte before and, under a three-byte lead 2
    // places back, its 4 bits.
    const Vec ascii = V::GtS8(v, V::Set8(0xFF));
    const Vec lo = Select(ascii, v, V::Or(V::And(v, V::Set8(0x3F)), V::And(V::Shl16<6>(p1), V::Set8(0xC0))));
    const Vec hi = V::AndNot(ascii, V::Or(V::And(V::Shr16<2>(p1), V::Set8(0x0F)),
                                          V::And(V::And(V::Shl16<4>(p2), V::Set8(0xF0)), AtLeast(p2, 0xE0))));
    Vec a;
    Vec b;
    ZipUnits(lo, hi, a, b);
    if (V::AtLeastBits8(V::MaxU8(v, p3), V::Set8(0xF0)) != 0) {
        // Four-byte characters: the high surrogate from the third byte,
        // D7C0 + (lead & 7) << 8 + (second & 3F) << 2 + (third >> 4 & 3);
        // the low one from the fourth, DC00 | (third & F) << 6 | fourth & 3F.
        Vec high_a;
        Vec high_b;
        ZipUnits(V::Or(V::And(V::Shl16<2>(p1), V::Set8(0xFC)), V::And(V::Shr16<4>(v), V::Set8(0x03))),
                 V::And(p2, V::Set8(0x07)), high_a, high_b);
        Vec low_a;
        Vec low_b;
        ZipUnits(lo, V::Or(V::And(V::Shr16<2>(p1), V::Set8(0x03)), V::Set8(0xDC)), low_a, low_b);
        const Vec third = AtLeast(p2, 0xF0);
        const Vec fourth = AtLeast(p3, 0xF0);
        Vec third_a;
        Vec third_b;
        ZipUnits(third, third, third_a, third_b);
        Vec fourth_a;
        Vec fourth_b;
        ZipUnits(fourth, fourth, fourth_a, fourth_b);
        const Vec base = V::Set16(0xD7C0);
        a = Select(third_a, V::Add16(high_a, base), Select(fourth_a, low_a, a));
        b = Select(third_b, V::Add16(high_b, base), Select(fourth_b, low_b, b));
    }
    return CompressUnits<kBounded>(out, a, b, keep, room);
}

// Text in three-byte characters alone (most CJK text) from `s`, the start of
// a character: 4 characters (12 bytes) in each 128-bit lane, the lanes 12
// bytes apart, through fixed shuffles, while the bytes have that form and
// the room holds the stores (8 units a lane, 4 apart). Adds the units to
// `units`; returns where it stopped, at the start of a character. (Not
// inlined, so that the general step's registers are left alone.)
template <bool kWrite>
__attribute__((noinline)) const unsigned char* ThreeByteRun(const unsigned char* s, const unsigned char* end,
                                                            char16_t* out, std::size_t room, std::size_t& units) {
    constexpr std::size_t kIn = 12 * std::size_t{V::kLanes};
    constexpr std::size_t kOut = 4 * std::size_t{V::kLanes};
    constexpr std::uint64_t kCharLanes = 0x0F0F0F0Full & ((1ull << (8 * V::kLanes)) - 1); // of Mask16
    const Vec mask = V::Table(kThreeMask);
    const Vec form = V::Table(kThreeForm);
    const Vec outer = V::Table(kThreeOuter);
    const Vec middle = V::Table(kThreeMiddle);
    // (The lanes read up to a block from s.)
    while (static_cast<std::size_t>(end - s) >= kBlock && (!kWrite || room - units >= kOut + 4)) {
        const Vec v = V::LoadLanes(s, 12);
        if (V::EqBits8(V::And(v, mask), form) != kAll) {
            break;
        }
        // (lead & F) << 12 | (middle & 3F) << 6 | last & 3F; no overlong form
        // (below 800) and no surrogate.
        const Vec x = V::Shuffle(v, outer);
        const Vec y = V::Shuffle(v, middle);
        const Vec units16 = V::Or(V::Or(V::And(V::Shl16<4>(x), V::Set16(0xF000)), V::And(x, V::Set16(0x3F))),
                                  V::And(V::Shl16<6>(y), V::Set16(0x0FC0)));
        const Vec top = V::And(units16, V::Set16(0xF800));
        if ((V::Mask16(V::Or(V::Eq16(top, V::Zero()), V::Eq16(top, V::Set16(0xD800)))) & kCharLanes) != 0) {
            break;
        }
        if (kWrite) {
            QORVA_UTF_EACH_LANE
            for (int l = 0; l < V::kLanes; ++l) {
                V::StoreLane(out + units + 4 * static_cast<std::size_t>(l), units16, l);
            }
        }
        units += kOut;
        s += kIn;
    }
    return s;
}

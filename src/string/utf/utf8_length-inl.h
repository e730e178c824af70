// Private: the scans of a wide text for its end, with its UTF-8 size or
// whether it is ASCII, over the vector type V; part of loops-inl.h, which
// says how they are compiled.

// BlockExtra for the levels that pack across the vector: the compares as
// masks of a bit a unit, counted there.
template <class W = V>
QORVA_UTF_INLINE std::size_t BlockExtraAcross(Vec v, std::uint64_t valid, std::uint64_t carry, std::uint64_t& high) {
    const std::uint64_t units = W::Extract(valid, kEven);
    const std::uint64_t from80 = ~W::EqUnits(V::And(v, V::Set16(0xFF80)), V::Zero()) & units;
    high = 0;
    if (from80 == 0) {
        return 0;
    }
    const Vec top = V::And(v, V::Set16(0xF800));
    const std::uint64_t from800 = ~W::EqUnits(top, V::Zero()) & units;
    const std::size_t extra = std::size_t{PopCount(from80)} + PopCount(from800);
    if ((W::EqUnits(top, V::Set16(0xD800)) & units) == 0) {
        return extra;
    }
    const Vec half = V::And(v, V::Set16(0xFC00));
    const std::uint64_t highs = W::EqUnits(half, V::Set16(0xD800)) & units;
    const std::uint64_t lows = W::EqUnits(half, V::Set16(0xDC00)) & units;
    high = W::Deposit(highs, kEven); // in BlockExtra's form, 2 bits a unit
    return extra - 2 * std::size_t{PopCount(lows & ((highs << 1) | (carry & 1)))};
}

// The UTF-8 bytes of the `valid` units of a block (2 bits a unit) past one
// a unit: 1 more from 0x80, 1 more from 0x800, and 2 less for each low
// surrogate after a high one (`carry`: the high surrogate that ended the
// block before).
QORVA_UTF_INLINE std::size_t BlockExtra(Vec v, std::uint64_t valid, std::uint64_t carry, std::uint64_t& high) {
    if constexpr (V::kAcross) {
        return BlockExtraAcross(v, valid, carry, high);
    }
    const Vec zero = V::Zero();
    const std::uint64_t from80 = ~V::EqBits16(V::And(v, V::Set16(0xFF80)), zero) & valid;
    high = 0;
    if (from80 == 0) {
        return 0;
    }
    const Vec top = V::And(v, V::Set16(0xF800));
    const std::uint64_t from800 = ~V::EqBits16(top, zero) & valid;
    const std::size_t extra = PopCount((from80 & kEven) | (from800 & (kEven << 1)));
    if ((V::EqBits16(top, V::Set16(0xD800)) & valid) == 0) {
        return extra;
    }
    high = V::EqBits16(V::And(v, V::Set16(0xFC00)), V::Set16(0xD800)) & valid;
    const std::uint64_t low = V::EqBits16(V::And(v, V::Set16(0xFC00)), V::Set16(0xDC00)) & valid;
    return extra - 2 * std::size_t{PopCount(low & ((high << 2) | carry) & kEven)};
}

// For the levels that pack lane by lane: the UTF-8 bytes past one a unit of
// blocks, counted in the vector's 16-bit lanes with no branch on the kind of
// text. A unit counts 2 more, less 1 below 0x800 and 1 more below 0x80 (a
// compare's -1 each); a surrogate 2 more (3 bytes, as U+FFFD), less 2 for
// each low one after a high one (4 bytes a pair). The lanes are summed into
// the total before they could wrap, at most -4 a step of two blocks. An
// aggregate, made by Start(): an implicit constructor would be compiled
// outside the level's target. A template, so that its steps are compiled
// only where they run: the types that pack across the vector lack some of
// their operations.
template <class W = V> struct LaneCount {
    static constexpr unsigned kSteps = 8000;
    Vec lanes;
    unsigned left;
    std::size_t extra;

    static LaneCount Start() { return LaneCount{V::Zero(), kSteps, 0}; }

    // Two blocks `a` and `b` without a surrogate, given their units' top 5
    // bits (`ta`, `tb`).
    QORVA_UTF_INLINE void AddShort(Vec a, Vec ta, Vec b, Vec tb) { Add(Below(a, ta, b, tb)); }
    // Two blocks of any units; `highs`: the high surrogates of the block
    // before in its last lane, then those of `b`.
    QORVA_UTF_INLINE void AddAny(Vec a, Vec ta, Vec b, Vec tb, Vec& highs) {
        const Vec half = V::Set16(0xFC00);
        const Vec ha = V::Eq16(V::And(a, half), V::Set16(0xD800));
        const Vec hb = V::Eq16(V::And(b, half), V::Set16(0xD800));
        const Vec pa = V::And(V::Eq16(V::And(a, half), V::Set16(0xDC00)), V::template Prev<2>(ha, highs));
        const Vec pb = V::And(V::Eq16(V::And(b, half), V::Set16(0xDC00)), V::template Prev<2>(hb, ha));
        const Vec pairs = V::Add16(pa, pb);
        Add(V::Add16(Below(a, ta, b, tb), V::Add16(pairs, pairs)));
        highs = hb;
    }
    // The bytes counted.
    QORVA_UTF_INLINE std::size_t Total() const { return extra - Counted(); }

private:
    // -1 for each unit below 0x800 and each below 0x80.
    static QORVA_UTF_INLINE Vec Below(Vec a, Vec ta, Vec b, Vec tb) {
        const Vec zero = V::Zero();
        const Vec m80 = V::Set16(0xFF80);
        return V::Add16(V::Add16(V::Eq16(V::And(a, m80), zero), V::Eq16(ta, zero)),
                        V::Add16(V::Eq16(V::And(b, m80), zero), V::Eq16(tb, zero)));
    }
    // The lanes' counts of units below, summed (each lane is 0 or less).
    QORVA_UTF_INLINE std::size_t Counted() const {
        std::int16_t each[kUnits];
        std::memcpy(each, &lanes, sizeof each);
        std::size_t sum = 0;
        for (const std::int16_t n : each) {
            sum += static_cast<std::size_t>(-n);
        }
        return sum;
    }
    QORVA_UTF_INLINE void Add(Vec step) {
        lanes = V::Add16(lanes, step);
        extra += 4 * kUnits;
        if (--left == 0) {
            extra -= Counted();
            lanes = V::Zero();
            left = kSteps;
        }
    }
};

// Whether the units `v`, given their top 5 bits `top`, hold a surrogate.
QORVA_UTF_INLINE Vec Surrogates(Vec top) {
    return V::Eq16(top, V::Set16(0xD800));
}

// Adds to `extra` the bytes past one a unit of the `valid` units of the
// block `v` before its first 0 unit, if any; returns the 0 units' lanes.
// `carry`: the high surrogate that ended the block before, updated.
QORVA_UTF_INLINE std::uint64_t MeasureBlock(Vec v, std::uint64_t valid, std::uint64_t& carry, std::size_t& extra) {
    const std::uint64_t zeros = V::EqBits16(v, V::Zero()) & valid;
    // The lanes before the first 0 unit (all where there is none).
    valid &= (zeros & (0 - zeros)) - 1;
    std::uint64_t high = 0;
    extra += BlockExtra(v, valid, carry, high);
    carry = high >> (V::kBytes - 2);
    return zeros;
}

// MeasureBlock of a whole block after the first, for the levels that pack
// across the vector: ASCII without a 0 unit by one saturating subtract and a
// zero test (a unit less 1 wraps to FFFF below 1), then the masks; a block
// with surrogates but no 0 unit by masks of a bit a unit.
template <class W = V>
QORVA_UTF_INLINE std::uint64_t MeasureNextAcross(Vec v, std::uint64_t& carry, std::size_t& extra) {
    if (W::AllZero(W::SubsU16(V::Add16(v, V::Set16(0xFFFF)), V::Set16(0x7E)))) {
        carry = 0;
        return 0;
    }
    const Vec top = V::And(v, V::Set16(0xF800));
    const std::uint64_t zeros = W::EqUnits(v, V::Zero());
    constexpr std::uint64_t kUnitBits = 0xFFFFFFFFu;
    const auto more = [&] {
        return std::size_t{PopCount(~W::EqUnits(V::And(v, V::Set16(0xFF80)), V::Zero()) & kUnitBits)} +
               PopCount(~W::EqUnits(top, V::Zero()) & kUnitBits);
    };
    if ((zeros | W::EqUnits(top, V::Set16(0xD800))) == 0) {
        extra += more();
        carry = 0;
        return 0;
    }
    if (zeros != 0) {
        return MeasureBlock(v, kAll, carry, extra);
    }
    // 2 less for each low surrogate after a high one (`carry`: a high one
    // that ended the block before).
    const Vec half = V::And(v, V::Set16(0xFC00));
    const std::uint64_t highs = W::EqUnits(half, V::Set16(0xD800));
    const std::uint64_t lows = W::EqUnits(half, V::Set16(0xDC00));
    extra += more() - 2 * std::size_t{PopCount(lows & ((highs << 1) | carry))};
    carry = highs >> 31;
    return 0;
}

// The units before the first 0 unit and their UTF-8 size. Aligned blocks,
// so that no load crosses into a page the text does not reach; the text is
// aligned to its units (utf.h), so each block holds whole units. Where the
// vector packs across it, a block a step. Where it packs lane by lane, two
// blocks a step counted in lanes (while they hold no surrogate the short
// way, from the first surrogate on the way that pairs them), until a pair of
// blocks holds a 0 unit; that pair, and a block that starts no pair of
// aligned blocks, a block at a time (the two loads of a step come from one
// aligned pair of blocks).
inline WideMeasure MeasureWideRun(const char16_t* text) {
    const auto offset = reinterpret_cast<std::uintptr_t>(text) % kBlock; // bytes, even (utf.h)
    const char16_t* s = text - offset / 2;
    std::uint64_t carry = 0;
    std::size_t extra = 0;
    std::uint64_t zeros = MeasureBlock(V::LoadAligned(s), kAll & ~((1ull << offset) - 1), carry, extra);
    [[maybe_unused]] LaneCount<> count = LaneCount<>::Start();
    [[maybe_unused]] bool any = false; // a surrogate seen: every step pairs them from then on
    while (zeros == 0) {
        s += kUnits;
        const Vec v = V::LoadAligned(s);
        if constexpr (V::kAcross) {
            zeros = MeasureNextAcross(v, carry, extra);
            continue;
        }
        if (reinterpret_cast<std::uintptr_t>(s) % (2 * kBlock) != 0) {
            zeros = MeasureBlock(v, kAll, carry, extra);
            continue;
        }
        // The high surrogate that ended the block before, as
        // BlockExtra carries it, in the last lane of AddAny's `highs`.
        Vec highs = carry != 0 ? V::Set16(0xFFFF) : V::Zero();
        for (;; s += 2 * kUnits) {
            const Vec a = V::LoadAligned(s);
            const Vec b = V::LoadAligned(s + kUnits);
            const Vec ta = V::And(a, V::Set16(0xF800));
            const Vec tb = V::And(b, V::Set16(0xF800));
            const Vec stop = V::Or(V::Eq16(a, V::Zero()), V::Eq16(b, V::Zero()));
            if (!any && V::Mask8(V::Or(stop, V::Or(Surrogates(ta), Surrogates(tb)))) == 0) {
                count.AddShort(a, ta, b, tb);
                highs = V::Zero();
                continue;
            }
            if (V::Mask8(stop) != 0) {
                break;
            }
            any = true;
            count.AddAny(a, ta, b, tb, highs);
        }
        carry = V::Mask8(highs) >> (V::kBytes - 2);
        zeros = MeasureBlock(V::LoadAligned(s), kAll, carry, extra);
    }
    if constexpr (!V::kAcross) {
        extra += count.Total();
    }
    const auto units = static_cast<std::size_t>(s - text) + LowestBit(zeros) / 2;
    return WideMeasure{units, units + extra};
}

// The units of `v` equal to those of `w`: for WideLengthRun, a bit a unit
// on the levels that compare into masks (no trip through a vector, since
// the conversion after the scan waits for its length), else the bytes' two.
constexpr unsigned kBitsPerUnit = V::kAcross ? 1 : 2;
template <class W = V> QORVA_UTF_INLINE std::uint64_t UnitsEqual(Vec v, Vec w) {
    if constexpr (V::kAcross) {
        return W::EqUnits(v, w);
    }
    return V::EqBits16(v, w);
}

// The units before the first 0 unit where they are at most `limit`, else a
// number above `limit`: a short text's length without its size; then also
// whether those units are all ASCII. Aligned blocks, as above.
inline std::size_t WideLengthRun(const char16_t* text, std::size_t limit, bool& ascii) {
    constexpr std::uint64_t kAllUnits = kAll >> (kUnits * (2 - kBitsPerUnit));
    const auto offset = reinterpret_cast<std::uintptr_t>(text) % kBlock / 2; // units (utf.h)
    const char16_t* s = text - offset;
    std::uint64_t valid = kAllUnits & ~((1ull << (offset * kBitsPerUnit)) - 1);
    Vec v = V::LoadAligned(s);
    std::uint64_t zeros = UnitsEqual(v, V::Zero()) & valid;
    std::uint64_t from80 = 0; // lanes of units from 0x80
    while (zeros == 0) {
        from80 |= ~UnitsEqual(V::And(v, V::Set16(0xFF80)), V::Zero()) & valid;
        s += kUnits;
        const auto before = static_cast<std::size_t>(s - text); // units, none of them 0
        if (before > limit) {
            return before;
        }
        valid = kAllUnits;
        v = V::LoadAligned(s);
        zeros = UnitsEqual(v, V::Zero());
    }
    valid &= (zeros & (0 - zeros)) - 1; // the lanes before the 0 unit
    from80 |= ~UnitsEqual(V::And(v, V::Set16(0xFF80)), V::Zero()) & valid;
    ascii = from80 == 0;
    return static_cast<std::size_t>(s - text) + LowestBit(zeros) / kBitsPerUnit;
}

// ShortWideToUtf8 (utf.h): the text's length, then its conversion (narrowed
// where it is ASCII and a block or more, without the conversion's set-up).
// The room of 3 bytes a unit of `limit` is never short, so the run takes
// every unit.
inline Run ShortWideRun(const char16_t* text, std::size_t limit, char* out) {
    bool ascii = false;
    const std::size_t units = WideLengthRun(text, limit, ascii);
    if (units > limit) {
        return Run{units, 0};
    }
    if (!V::kAcross && ascii && units >= kUnits) {
        return NarrowRun(text, units, out);
    }
    // (Where the vector packs across it, the conversion narrows: a room of
    // one byte a unit.)
    return Run{units, Utf16ToUtf8Run(text, units, out, ascii && units >= kUnits ? units : 3 * limit).out};
}

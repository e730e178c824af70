// Private: the steps of the vector loop from UTF-16 to UTF-8 for the levels
// that pack across the whole vector (V::kAcross), in place of the per-lane
// tables; part of utf16_to_utf8-inl.h. Templates, so that the other levels,
// whose types lack the operations, never compile them. Their stores are
// exactly the bytes due, so they reach nothing past them.

// A bit a unit of `v` below 0x80.
template <class W = V> QORVA_UTF_INLINE std::uint64_t AsciiUnitsAcross(Vec v) {
    return W::EqUnits(V::And(v, V::Set16(0xFF80)), V::Zero());
}

// Stores the first `count` bytes of `v` at `at`, or where that would pass
// the limit (kCut), only those before it.
template <bool kCut, class W = V>
QORVA_UTF_INLINE void PutAcross(const Sink<kCut>& sink, std::size_t at, Vec v, std::size_t count) {
    if (kCut) {
        if (at >= sink.limit) {
            return;
        }
        count = count < sink.limit - at ? count : sink.limit - at;
    }
    W::StoreFirst(sink.out + at, v, count);
}

// The bytes of each unit in its 32-bit lane of ZipAcross16(word, third),
// the first 1 to 3 of them kept as `lengths` says (2 bits a unit, the length
// less 1): two compresses, 16 units each.
template <bool kCut, class W = V>
QORVA_UTF_INLINE void StoreUtf8Across(const Sink<kCut>& sink, std::size_t at, Vec word, Vec third,
                                      std::uint64_t lengths) {
    Vec a;
    Vec b;
    W::ZipAcross16(word, third, a, b);
    // A length less 1 of 0, 1 or 2 goes to bits 1-2 of its unit's 4 bits
    // (0, 2 or 4); the bytes kept are 1, 3 or 7.
    constexpr std::uint64_t kFields = 0x6666666666666666ull;
    const std::uint64_t spread_a = W::Deposit(lengths, kFields);
    const std::uint64_t spread_b = W::Deposit(lengths >> 32, kFields);
    constexpr std::uint64_t kFirst = 0x1111111111111111ull;
    constexpr std::uint64_t kThird = 0x4444444444444444ull;
    const std::uint64_t keep_a = kFirst | spread_a | ((spread_a & kThird) >> 1);
    const std::uint64_t keep_b = kFirst | spread_b | ((spread_b & kThird) >> 1);
    PutAcross(sink, at, W::CompressBytes(a, keep_a), PopCount(keep_a));
    PutAcross(sink, at + PopCount(keep_a), W::CompressBytes(b, keep_b), PopCount(keep_b));
}

// The bytes of a block of units below 0x800, 1 or 2 a unit (`two`: the two
// bytes of each), compressed.
template <bool kCut, class W = V>
QORVA_UTF_INLINE void PackShortAcross(const Sink<kCut>& sink, std::size_t at, Vec v, Vec two) {
    const std::uint64_t ascii = AsciiUnitsAcross(v);
    const std::uint64_t keep = W::Deposit(~ascii, kEven << 1) | kEven;
    PutAcross(sink, at, W::CompressBytes(W::BlendUnits(ascii, v, two), keep), PopCount(keep));
}

// The 3 bytes of each unit of a block, from `first` (the first two) and
// `third`: 48 bytes from each 16 units.
template <bool kCut, class W = V>
QORVA_UTF_INLINE void PackThreeAcross(const Sink<kCut>& sink, std::size_t at, Vec first, Vec third) {
    Vec a;
    Vec b;
    W::ZipAcross16(first, third, a, b);
    constexpr std::uint64_t kThreeOfFour = 0x7777777777777777ull;
    PutAcross(sink, at, W::CompressBytes(a, kThreeOfFour), 48);
    PutAcross(sink, at + 48, W::CompressBytes(b, kThreeOfFour), 48);
}

// EncodeBlock for the levels that pack across the vector, with its
// compares in mask registers (a bit a unit) and blends under them.
template <class W = V>
QORVA_UTF_INLINE std::uint64_t EncodeBlockAcross(Vec v, Vec before, Vec next, Vec& word, Vec& third) {
    const Vec low6 = V::Set16(0x3F);
    const Vec cont = V::Set16(0x80);
    const Vec half_bits = V::Set16(0xFC00);
    const Vec top = V::And(v, V::Set16(0xF800));
    const std::uint64_t below80 = W::EqUnits(V::And(v, V::Set16(0xFF80)), V::Zero());
    const std::uint64_t below800 = W::EqUnits(top, V::Zero());
    const std::uint64_t surrogate = W::EqUnits(top, V::Set16(0xD800));
    const Vec two = V::Or(V::Or(V::Shr16<6>(v), V::Set16(0xC0)), V::Shl16<8>(V::Or(V::And(v, low6), cont)));
    Vec u = v;
    std::uint64_t halves = 0; // units that give half of a pair
    Vec half_words = V::Zero();
    if (surrogate != 0) {
        const std::uint64_t starts =
            W::EqUnits(V::And(v, half_bits), V::Set16(0xD800)) & W::EqUnits(V::And(next, half_bits), V::Set16(0xDC00));
        const std::uint64_t ends = W::EqUnits(V::And(v, half_bits), V::Set16(0xDC00)) &
                                   W::EqUnits(V::And(before, half_bits), V::Set16(0xD800));
        halves = starts | ends;
        u = W::BlendUnits(surrogate & ~halves, V::Set16(0xFFFD), v);
        Vec high;
        Vec low;
        PairParts(v, before, high, low);
        half_words = W::BlendUnits(starts, high, low);
    }
    const Vec three_lo =
        V::Or(V::Or(V::Shr16<12>(u), V::Set16(0xE0)), V::Shl16<8>(V::Or(V::And(V::Shr16<6>(u), low6), cont)));
    third = V::Or(V::And(u, low6), cont);
    word = W::BlendUnits(halves, half_words, W::BlendUnits(below800, W::BlendUnits(below80, v, two), three_lo));
    // Lengths less 1, 2 bits a unit, as EncodeBlock gives them.
    const std::uint64_t from80 = ~below80 & 0xFFFFFFFFu;
    const std::uint64_t from800 = ~(below800 | halves) & 0xFFFFFFFFu;
    return W::Deposit(from80 & ~from800, kEven) | W::Deposit(from800, kEven << 1);
}

// The kind of the block `v` (`pad`: the zeros after the input) and the
// lengths less 1 of its units, as EncodeStep finds them, for the levels that
// pack across the vector: the compares as masks of a bit a unit. (A block
// of any units gets its lengths from EncodeBlockAcross.)
template <class W = V> QORVA_UTF_INLINE Kind KindAcross(Vec v, std::size_t pad, std::uint64_t& lengths) {
    constexpr std::uint64_t kUnitBits = 0xFFFFFFFFu;
    const Vec top = V::And(v, V::Set16(0xF800));
    const std::uint64_t below800 = W::EqUnits(top, V::Zero());
    if (below800 == kUnitBits) {
        lengths = W::Deposit(~AsciiUnitsAcross(v), kEven);
        return Kind::kShort;
    }
    const std::uint64_t surrogates = W::EqUnits(top, V::Set16(0xD800));
    if (((below800 | surrogates) & (kUnitBits >> pad)) == 0) {
        lengths = kEven << 1;
        return Kind::kThree;
    }
    lengths = kEven;
    if (surrogates == kUnitBits) {
        const Vec half = V::And(v, V::Set16(0xFC00));
        if (W::EqUnits(half, V::Set16(0xD800)) == 0x55555555u && W::EqUnits(half, V::Set16(0xDC00)) == 0xAAAAAAAAu) {
            return Kind::kPairs; // high surrogates in the even units, low ones in the odd
        }
    }
    return Kind::kAny;
}

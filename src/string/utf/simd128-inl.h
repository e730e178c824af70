// Private: the 128-bit vector type (SSSE3), with the operation names that
// every width shares (simd256-inl.h, simd512-inl.h). Included only inside a level's
// namespace and target region (compile_level.h), which compiles these
// functions for that level.

struct Ssse3 {
    using Vec = __m128i;
    static constexpr int kBytes = 16;
    static constexpr bool kAcross = false; // packs lane by lane, through tables
    static constexpr int kLanes = 1;       // lanes of 128 bits
    // LoadFirstUnits loads under a mask (else through a copy on the stack).
    static constexpr bool kMaskedUnits = false;

    static Vec Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    // Each 128-bit lane l from the 16 bytes at p + step * l.
    static Vec LoadLanes(const void* p, int) { return Load(p); }
    QORVA_UTF_READS_PAST static Vec LoadAligned(const void* p) {
        return _mm_load_si128(static_cast<const __m128i*>(p));
    }
    // The first `n` bytes (or 16-bit units) at p, fewer than a vector's,
    // zeros after them; nothing past them is read.
    static Vec LoadFirst(const void* p, std::size_t n) { return LoadPadded<Vec>(p, n); }
    static Vec LoadFirstUnits(const char16_t* p, std::size_t n) { return LoadPadded<Vec>(p, 2 * n); }
    static Vec Zero() { return _mm_setzero_si128(); }
    static Vec Set8(unsigned b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static Vec Set16(unsigned u) { return _mm_set1_epi16(static_cast<short>(u)); }
    static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
    static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); } // ~a & b
    // `yes` where `mask` (whole bytes of ones or zeros) is set, else `no`.
    static Vec Blend(Vec mask, Vec yes, Vec no) { return Or(And(mask, yes), AndNot(mask, no)); }
    static Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec Eq8(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec Eq16(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
    static Vec GtS8(Vec a, Vec b) { return _mm_cmpgt_epi8(a, b); } // signed
    static Vec MaxU8(Vec a, Vec b) { return _mm_max_epu8(a, b); }
    static Vec SubsU8(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
    template <int k> static Vec Shl16(Vec v) { return _mm_slli_epi16(v, k); }
    template <int k> static Vec Shr16(Vec v) { return _mm_srli_epi16(v, k); }
    static std::uint64_t Mask8(Vec v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
    // One bit for each 16-bit lane of a mask, in order.
    static std::uint64_t Mask16(Vec m) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(m, m))) & 0xFFu;
    }

    // The bits of compares, one a byte (equal, signed greater, unsigned at
    // least) or two a 16-bit unit (equal).
    static std::uint64_t EqBits8(Vec a, Vec b) { return Mask8(Eq8(a, b)); }
    static std::uint64_t GtBits8(Vec a, Vec b) { return Mask8(GtS8(a, b)); }
    static std::uint64_t AtLeastBits8(Vec v, Vec t) { return Mask8(Eq8(MaxU8(v, t), v)); }
    static std::uint64_t EqBits16(Vec a, Vec b) { return Mask8(Eq16(a, b)); }

    // The bytes `k` places back, from `prev` (the block before) at the start.
    template <int k> static Vec Prev(Vec v, Vec prev) { return _mm_alignr_epi8(v, prev, 16 - k); }
    // The units one place on, a 0 after the last.
    static Vec NextUnits(Vec v) { return _mm_srli_si128(v, 2); }
    // Interleaves bytes (or 16-bit lanes) into lanes twice as wide: each
    // 128-bit lane of `a` takes the low half of that lane, `b` the high half.
    static void Zip8(Vec lo, Vec hi, Vec& a, Vec& b) {
        a = _mm_unpacklo_epi8(lo, hi);
        b = _mm_unpackhi_epi8(lo, hi);
    }
    static void Zip16(Vec lo, Vec hi, Vec& a, Vec& b) {
        a = _mm_unpacklo_epi16(lo, hi);
        b = _mm_unpackhi_epi16(lo, hi);
    }
    static void StoreLane(void* p, Vec v, int) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    // Bytes widened to units; units (all below 0x100) narrowed to bytes.
    static void StoreWidened(char16_t* out, Vec v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
    }
    static void StoreNarrowed(char* out, Vec v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
    }
    static void StoreNarrowedPair(char* out, Vec a, Vec b) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
    }
    // Each 128-bit lane shuffled by its own index (pshufb).
    static Vec Shuffle(Vec v, Vec index) { return _mm_shuffle_epi8(v, index); }
    // A 16-byte row in every lane; one row for each lane.
    static Vec Table(const Row16& row) { return _mm_load_si128(reinterpret_cast<const __m128i*>(row.b)); }
    static Vec Rows(const Row16* const* rows) { return Table(*rows[0]); }
};

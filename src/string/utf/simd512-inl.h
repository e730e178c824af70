// Private: the 512-bit vector type (AVX-512 F, BW, VBMI and VBMI2, with
// BMI2), with the operation names of simd128-inl.h. Like AVX2's, many operations
// work within each 128-bit lane (Zip8, Zip16, Shuffle, Rows); the packing
// works across the whole vector instead (kAcross: ZipAcross8,
// ZipAcross16, the compresses and masked stores), which the loops use in
// place of the per-lane tables. The compares give mask registers; the loops
// want vectors of 0 or FF, so each compare turns its mask back into one.
// Calls only _mm*_ and _bzhi/_pdep/_pext intrinsics and the types __m128i,
// __m256i, __m512i, so that a test can compile this text against plain
// models of them.

struct Avx512 {
    using Vec = __m512i;
    static constexpr int kBytes = 64;
    static constexpr int kLanes = 4;
    static constexpr bool kMaskedUnits = true;
    static constexpr bool kAcross = true;

    static Vec Load(const void* p) { return _mm512_loadu_si512(p); }
    // Lane l from the 16 bytes at p + step * l.
    static Vec LoadLanes(const void* p, int step) {
        const auto* b = static_cast<const unsigned char*>(p);
        const Vec two = _mm512_inserti32x4(_mm512_castsi128_si512(LoadRow(b)), LoadRow(b + step), 1);
        const auto offset = static_cast<std::size_t>(step);
        return _mm512_inserti32x4(_mm512_inserti32x4(two, LoadRow(b + 2 * offset), 2), LoadRow(b + 3 * offset), 3);
    }
    static __m128i LoadRow(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    QORVA_UTF_READS_PAST static Vec LoadAligned(const void* p) { return _mm512_load_si512(p); }
    // The first `n` bytes (or 16-bit units) at p, fewer than a vector's,
    // zeros after them: masked loads, which read nothing past them (and
    // cannot fault there).
    static Vec LoadFirst(const void* p, std::size_t n) { return _mm512_maskz_loadu_epi8((1ull << n) - 1, p); }
    static Vec LoadFirstUnits(const char16_t* p, std::size_t n) {
        return _mm512_maskz_loadu_epi16(static_cast<__mmask32>((1u << n) - 1), p);
    }
    static Vec Zero() { return _mm512_setzero_si512(); }
    static Vec Set8(unsigned b) { return _mm512_set1_epi8(static_cast<char>(b)); }
    static Vec Set16(unsigned u) { return _mm512_set1_epi16(static_cast<short>(u)); }
    static Vec And(Vec a, Vec b) { return _mm512_and_si512(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm512_or_si512(a, b); }
    static Vec Xor(Vec a, Vec b) { return _mm512_xor_si512(a, b); }
    static Vec AndNot(Vec a, Vec b) { return _mm512_andnot_si512(a, b); }
    // The bytes of `yes` where the top bit of `mask`'s byte is set, else of `no`.
    static Vec Blend(Vec mask, Vec yes, Vec no) { return _mm512_mask_blend_epi8(_mm512_movepi8_mask(mask), no, yes); }
    static Vec Add16(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
    static Vec Eq8(Vec a, Vec b) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b)); }
    static Vec Eq16(Vec a, Vec b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static Vec GtS8(Vec a, Vec b) { return _mm512_movm_epi8(_mm512_cmpgt_epi8_mask(a, b)); }
    static Vec MaxU8(Vec a, Vec b) { return _mm512_max_epu8(a, b); }
    static Vec SubsU8(Vec a, Vec b) { return _mm512_subs_epu8(a, b); }
    static Vec SubsU16(Vec a, Vec b) { return _mm512_subs_epu16(a, b); }
    // Whether every byte of v is 0.
    static bool AllZero(Vec v) { return _mm512_test_epi64_mask(v, v) == 0; }
    template <int k> static Vec Shl16(Vec v) { return _mm512_slli_epi16(v, k); }
    template <int k> static Vec Shr16(Vec v) { return _mm512_srli_epi16(v, k); }
    static std::uint64_t Mask8(Vec v) { return _mm512_movepi8_mask(v); }
    static std::uint64_t Mask16(Vec m) { return _mm512_movepi16_mask(m); }

    // The bits of compares, one a byte (equal, signed greater, unsigned at
    // least) or two a 16-bit unit (equal), straight from the mask registers.
    static std::uint64_t EqBits8(Vec a, Vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static std::uint64_t GtBits8(Vec a, Vec b) { return _mm512_cmpgt_epi8_mask(a, b); }
    static std::uint64_t AtLeastBits8(Vec v, Vec t) { return _mm512_cmpge_epu8_mask(v, t); }
    static std::uint64_t EqBits16(Vec a, Vec b) { return Mask8(Eq16(a, b)); }

    // alignr works within lanes: the lane before each comes in by a shift of
    // whole 64-bit words (the last lane of `prev`, then lanes 0 to 2 of v).
    template <int k> static Vec Prev(Vec v, Vec prev) {
        return _mm512_alignr_epi8(v, _mm512_alignr_epi64(v, prev, 6), 16 - k);
    }
    // Likewise the lane after each: lanes 1 to 3, then zeros.
    static Vec NextUnits(Vec v) { return _mm512_alignr_epi8(_mm512_alignr_epi64(Zero(), v, 2), v, 2); }
    static void Zip8(Vec lo, Vec hi, Vec& a, Vec& b) {
        a = _mm512_unpacklo_epi8(lo, hi);
        b = _mm512_unpackhi_epi8(lo, hi);
    }
    static void Zip16(Vec lo, Vec hi, Vec& a, Vec& b) {
        a = _mm512_unpacklo_epi16(lo, hi);
        b = _mm512_unpackhi_epi16(lo, hi);
    }
    // The lane's number must be an immediate: one case for each.
    static __m128i Lane(Vec v, int lane) {
        if (lane == 1) {
            return _mm512_extracti32x4_epi32(v, 1);
        }
        if (lane == 2) {
            return _mm512_extracti32x4_epi32(v, 2);
        }
        if (lane == 3) {
            return _mm512_extracti32x4_epi32(v, 3);
        }
        return _mm512_castsi512_si128(v);
    }
    static void StoreLane(void* p, Vec v, int lane) { _mm_storeu_si128(static_cast<__m128i*>(p), Lane(v, lane)); }
    static void StoreWidened(char16_t* out, Vec v) {
        _mm512_storeu_si512(out, WidenLow(v));
        _mm512_storeu_si512(out + 32, WidenHigh(v));
    }
    // Bytes 0-31 (32-63) of v zero-extended to units.
    static Vec WidenLow(Vec v) { return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v)); }
    static Vec WidenHigh(Vec v) { return _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1)); }
    static void StoreNarrowed(char* out, Vec v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtepi16_epi8(v));
    }
    // The low bytes of both, in one permute across the two vectors.
    static void StoreNarrowedPair(char* out, Vec a, Vec b) {
        _mm512_storeu_si512(out, _mm512_permutex2var_epi8(a, Index(kEvenBytes), b));
    }
    static Vec Shuffle(Vec v, Vec index) { return _mm512_shuffle_epi8(v, index); }

    // Across the whole vector: the bytes of `lo` and `hi` as 16-bit units in
    // order (a: those of bytes 0-31, b: 32-63); the units of `low` and `high`
    // as 32-bit lanes in order (a: units 0-15, b: 16-31).
    static void ZipAcross8(Vec lo, Vec hi, Vec& a, Vec& b) {
        a = _mm512_permutex2var_epi8(lo, Index(kZipBytes.low), hi);
        b = _mm512_permutex2var_epi8(lo, Index(kZipBytes.high), hi);
    }
    static void ZipAcross16(Vec low, Vec high, Vec& a, Vec& b) {
        a = _mm512_permutex2var_epi16(low, Index(kZipUnits.low), high);
        b = _mm512_permutex2var_epi16(low, Index(kZipUnits.high), high);
    }
    static Vec Index(const Row64& row) { return _mm512_load_si512(row.b); }
    // The bytes (or units) of v whose bits are set in `keep`, in order, at the
    // front; zeros after them.
    static Vec CompressBytes(Vec v, std::uint64_t keep) { return _mm512_maskz_compress_epi8(keep, v); }
    static Vec CompressUnits(Vec v, std::uint64_t keep) {
        return _mm512_maskz_compress_epi16(static_cast<__mmask32>(keep), v);
    }
    // Stores the first `n` bytes (at most 64) or units (at most 32) of v at
    // p, and nothing else: masked stores, which touch no byte past them.
    static void StoreFirst(char* p, Vec v, std::size_t n) {
        _mm512_mask_storeu_epi8(p, _bzhi_u64(~0ull, static_cast<unsigned>(n)), v);
    }
    static void StoreFirstUnits(char16_t* p, Vec v, std::size_t n) {
        _mm512_mask_storeu_epi16(p, static_cast<__mmask32>(_bzhi_u64(~0ull, static_cast<unsigned>(n))), v);
    }
    // A bit a 16-bit unit where a and b are equal; the units of `yes` under
    // the bits of `mask`, else of `no`.
    static std::uint64_t EqUnits(Vec a, Vec b) { return _mm512_cmpeq_epi16_mask(a, b); }
    static Vec BlendUnits(std::uint64_t mask, Vec yes, Vec no) {
        return _mm512_mask_blend_epi16(static_cast<__mmask32>(mask), no, yes);
    }
    // The bits of x where `where` has bits, one by one into the low bits.
    static std::uint64_t Extract(std::uint64_t x, std::uint64_t where) { return _pext_u64(x, where); }
    // The low bits of x, one by one, into the bits set in `where`.
    static std::uint64_t Deposit(std::uint64_t x, std::uint64_t where) { return _pdep_u64(x, where); }

    static __m128i Row(const Row16& row) { return _mm_load_si128(reinterpret_cast<const __m128i*>(row.b)); }
    static Vec Table(const Row16& row) { return _mm512_broadcast_i32x4(Row(row)); }
    static Vec Rows(const Row16* const* rows) {
        const Vec two = _mm512_inserti32x4(_mm512_castsi128_si512(Row(*rows[0])), Row(*rows[1]), 1);
        return _mm512_inserti32x4(_mm512_inserti32x4(two, Row(*rows[2]), 2), Row(*rows[3]), 3);
    }
};

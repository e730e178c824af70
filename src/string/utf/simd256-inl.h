// Private: the 256-bit vector type (AVX2), with the operation names of
// simd128-inl.h. Many AVX2 operations work within each 128-bit lane; the loops
// are written for that (Zip8, Zip16, Shuffle, Rows work lane by lane).

struct Avx2 {
    using Vec = __m256i;
    static constexpr int kBytes = 32;
    static constexpr bool kAcross = false; // packs lane by lane, through tables
    static constexpr int kLanes = 2;
    static constexpr bool kMaskedUnits = true;

    static Vec Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static Vec LoadLanes(const void* p, int step) {
        const auto* b = static_cast<const unsigned char*>(p);
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b))),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + step)), 1);
    }
    QORVA_UTF_READS_PAST static Vec LoadAligned(const void* p) {
        return _mm256_load_si256(static_cast<const __m256i*>(p));
    }
    // The first `n` bytes (or 16-bit units) at p, fewer than a vector's,
    // zeros after them; nothing past them is read.
    static Vec LoadFirst(const void* p, std::size_t n) { return LoadPadded<Vec>(p, n); }
    // The units by a masked load of their whole 32-bit pairs (no fault, and
    // no read, past them) and a broadcast of an odd last unit: a copy on the
    // stack would be read back before its stores could be forwarded.
    static Vec LoadFirstUnits(const char16_t* p, std::size_t n) {
        const __m256i pairs =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n / 2)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i v = _mm256_maskload_epi32(reinterpret_cast<const int*>(p), pairs);
        if (n % 2 == 0) {
            return v;
        }
        const __m256i last =
            _mm256_cmpeq_epi16(_mm256_set1_epi16(static_cast<short>(n - 1)),
                               _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        return _mm256_blendv_epi8(v, _mm256_set1_epi16(static_cast<short>(p[n - 1])), last);
    }
    static Vec Zero() { return _mm256_setzero_si256(); }
    static Vec Set8(unsigned b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static Vec Set16(unsigned u) { return _mm256_set1_epi16(static_cast<short>(u)); }
    static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
    static Vec Blend(Vec mask, Vec yes, Vec no) { return _mm256_blendv_epi8(no, yes, mask); }
    static Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    static Vec Eq8(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Vec Eq16(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
    static Vec GtS8(Vec a, Vec b) { return _mm256_cmpgt_epi8(a, b); }
    static Vec MaxU8(Vec a, Vec b) { return _mm256_max_epu8(a, b); }
    static Vec SubsU8(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
    template <int k> static Vec Shl16(Vec v) { return _mm256_slli_epi16(v, k); }
    template <int k> static Vec Shr16(Vec v) { return _mm256_srli_epi16(v, k); }
    static std::uint64_t Mask8(Vec v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

    // The bits of compares, one a byte (equal, signed greater, unsigned at
    // least) or two a 16-bit unit (equal).
    static std::uint64_t EqBits8(Vec a, Vec b) { return Mask8(Eq8(a, b)); }
    static std::uint64_t GtBits8(Vec a, Vec b) { return Mask8(GtS8(a, b)); }
    static std::uint64_t AtLeastBits8(Vec v, Vec t) { return Mask8(Eq8(MaxU8(v, t), v)); }
    static std::uint64_t EqBits16(Vec a, Vec b) { return Mask8(Eq16(a, b)); }

    // The lane before each lane comes in by a permute: alignr works within
    // lanes.
    template <int k> static Vec Prev(Vec v, Vec prev) {
        return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(prev, v, 0x21), 16 - k);
    }
    static Vec NextUnits(Vec v) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 2); }
    static void Zip8(Vec lo, Vec hi, Vec& a, Vec& b) {
        a = _mm256_unpacklo_epi8(lo, hi);
        b = _mm256_unpackhi_epi8(lo, hi);
    }
    static void Zip16(Vec lo, Vec hi, Vec& a, Vec& b) {
        a = _mm256_unpacklo_epi16(lo, hi);
        b = _mm256_unpackhi_epi16(lo, hi);
    }
    static void StoreLane(void* p, Vec v, int lane) {
        _mm_storeu_si128(static_cast<__m128i*>(p),
                         lane == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1));
    }
    static void StoreWidened(char16_t* out, Vec v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
    }
    static void StoreNarrowed(char* out, Vec v) {
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    }
    static void StoreNarrowedPair(char* out, Vec a, Vec b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    static std::uint64_t Mask16(Vec m) {
        const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(m, m)));
        return (bits & 0xFFu) | ((bits >> 8) & 0xFF00u);
    }
    static Vec Shuffle(Vec v, Vec index) { return _mm256_shuffle_epi8(v, index); }
    static Vec Table(const Row16& row) {
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(row.b)));
    }
    static Vec Rows(const Row16* const* rows) {
        const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[0]->b));
        const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[1]->b));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
};

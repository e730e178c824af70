// Private: the list of vector loops, written once over a vector type V
// (simd128-inl.h, simd256-inl.h, simd512-inl.h) and compiled once for each
// instruction-set level, inside that level's namespace and target region
// (compile_level.h). Each loop takes whole blocks while they and their stores
// fit, and stops at the start of a character; the driver (convert.cpp) takes
// what is left.
//
// UTF-8 to UTF-16 (utf8_to_utf16-inl.h), one block of bytes a step whatever the
// lengths in it: a lane gives a unit where a character (or the third byte of
// a four-byte one, the high surrogate) ends; those units are packed to the
// front. A character cut by the block's end gives its units with the next
// block. The UTF-16 size of UTF-8: the same loop counting, or a cheap count
// (utf16_length-inl.h). UTF-16 to UTF-8 (utf16_to_utf8-inl.h): each unit gives 1 to
// 3 bytes (a pair 2 + 2, from its two lanes), packed to the front. The scans of
// wide text for its end and its UTF-8 size (utf8_length-inl.h).

using Vec = V::Vec;
constexpr std::size_t kBlock = V::kBytes;
constexpr std::uint64_t kAll = V::kBytes == 64 ? ~0ull : (1ull << V::kBytes) - 1;
constexpr std::uint64_t kEven = kAll & 0x5555555555555555ull; // one bit per 16-bit lane

inline unsigned PopCount(std::uint64_t m) {
    return static_cast<unsigned>(__builtin_popcountll(m));
}

inline unsigned LowestBit(std::uint64_t m) {
    return static_cast<unsigned>(__builtin_ctzll(m));
}

inline unsigned HighestBit(std::uint64_t m) {
    return 63u - static_cast<unsigned>(__builtin_clzll(m));
}

inline Vec AtLeast(Vec v, unsigned t) {
    return V::Eq8(V::MaxU8(v, V::Set8(t)), v);
}

inline Vec Select(Vec mask, Vec yes, Vec no) {
    return V::Or(V::And(mask, yes), V::AndNot(mask, no));
}

// Shuffles each 128-bit lane l of `v` by the table's row for bits
// `first` + `stride` * l and up of `groups`, into `packed`, with the row's
// count of each lane.
QORVA_UTF_INLINE Vec ShuffleRows(Vec v, std::uint64_t groups, int first, int stride, const ShuffleTable& table,
                                 unsigned (&counts)[V::kLanes]) {
    const Row16* rows[V::kLanes];
    QORVA_UTF_EACH_LANE
    for (int l = 0; l < V::kLanes; ++l) {
        const auto g = static_cast<unsigned>((groups >> (first + stride * l)) & 0xFF);
        rows[l] = &table.shuffle[g];
        counts[l] = table.count[g];
    }
    return V::Shuffle(v, V::Rows(rows));
}

// Packs `a` and `b` lane by lane (lane l of a by bits 16 l.. of `groups`, of
// b by bits 16 l + 8..) and stores them one after the other: lane 0 of a,
// of b, lane 1 of a, of b. Each store is 16 bytes.
template <typename Unit>
QORVA_UTF_INLINE std::size_t PackLanes(Unit* out, Vec a, Vec b, std::uint64_t groups, const ShuffleTable& table) {
    unsigned count_a[V::kLanes];
    unsigned count_b[V::kLanes];
    const Vec packed_a = ShuffleRows(a, groups, 0, 16, table, count_a);
    const Vec packed_b = ShuffleRows(b, groups, 8, 16, table, count_b);
    std::size_t n = 0;
    QORVA_UTF_EACH_LANE
    for (int l = 0; l < V::kLanes; ++l) {
        V::StoreLane(out + n, packed_a, l);
        n += count_a[l];
        V::StoreLane(out + n, packed_b, l);
        n += count_b[l];
    }
    return n;
}

#include "utf16_length-inl.h"
#include "utf16_to_utf8-inl.h"
#include "utf8_length-inl.h"
#include "utf8_to_utf16-inl.h"

// `target`: the instruction sets the loops are compiled for.
constexpr Loops MakeLoops(const char* target) noexcept {
    return Loops{target,        kBlock,         Utf8ToUtf16Run<true>, Utf8ToUtf16Run<false>,
                 CountUtf16Run, Utf16ToUtf8Run, MeasureWideRun,       ShortWideRun};
}

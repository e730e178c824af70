// Private: the vector loops from UTF-8 to UTF-16, over the vector type V; part
// of kernels.h, which says how they are compiled.

// The lookup tables of the rules, loaded once for a loop.
struct Rules {
    Vec before_high;
    Vec before_low;
    Vec this_high;
};

// (A template, so that only the branch of the level's kind is compiled.)
template <class W = V> inline Rules LoadRules() {
    if constexpr (W::kShuffle) {
        return Rules{W::Table(kBeforeHigh), W::Table(kBeforeLow), W::Table(kThisHigh)};
    } else {
        return Rules{W::Zero(), W::Zero(), W::Zero()};
    }
}

// Non-zero in the lanes where the block `v` breaks the rules of UTF-8, given
// the bytes 1, 2 and 3 places back.
// (A template, so that only the branch of the level's kind is compiled.)
template <class W = V> QORVA_UTF_INLINE Vec Utf8Errors(const Rules& rules, Vec v, Vec p1, Vec p2, Vec p3) {
    if constexpr (W::kShuffle) {
        const Vec nibble = W::Set8(0x0F);
        const Vec special = W::And(W::And(W::Shuffle(rules.before_high, W::And(W::template Shr16<4>(p1), nibble)),
                                          W::Shuffle(rules.before_low, W::And(p1, nibble))),
                                   W::Shuffle(rules.this_high, W::And(W::template Shr16<4>(v), nibble)));
        // Bit 7 where a lead 2 places back (E0 up) or 3 back (F0 up) asks
        // for a continuation: there two continuations in a row are right.
        const Vec must =
            W::And(W::Or(W::SubsU8(p2, W::Set8(0xE0 - 0x80)), W::SubsU8(p3, W::Set8(0xF0 - 0x80))), W::Set8(0x80));
        return W::Xor(special, must);
    } else {
        // A continuation exactly where a lead 1, 2 or 3 places back asks for
        // one; in signed bytes the continuations 80..BF are those below C0.
        const Vec is_cont = W::GtS8(W::Set8(0xC0), v);
        const Vec need = W::Or(AtLeast(p1, 0xC0), W::Or(AtLeast(p2, 0xE0), AtLeast(p3, 0xF0)));
        Vec err = W::Or(W::Eq8(W::And(v, W::Set8(0xFE)), W::Set8(0xC0)), AtLeast(v, 0xF5)); // C0, C1, F5..FF
        // The second byte's range: no overlong form, no surrogate, nothing
        // above U+10FFFF.
        const Vec e0 = W::And(W::Eq8(p1, W::Set8(0xE0)), W::GtS8(W::Set8(0xA0), v));
        const Vec ed = W::And(W::Eq8(p1, W::Set8(0xED)), W::GtS8(v, W::Set8(0x9F)));
        const Vec f0 = W::And(W::Eq8(p1, W::Set8(0xF0)), W::GtS8(W::Set8(0x90), v));
        const Vec f4 = W::And(W::Eq8(p1, W::Set8(0xF4)), W::GtS8(v, W::Set8(0x8F)));
        err = W::Or(err, W::Or(W::Or(e0, ed), W::Or(f0, f4)));
        return W::Or(err, W::Xor(is_cont, need));
    }
}

#include "decode_units.h"

inline unsigned HighestBit(std::uint64_t m) {
    return 63u - static_cast<unsigned>(__builtin_clzll(m));
}

// For tests: bytes taken other than in the general block step.
inline void CountDetour(Detour way, std::size_t n) {
#if defined(QORVA_UTF_COUNT_VECTOR_UNITS)
    CountBytes(way, n);
#else
    static_cast<void>(way);
    static_cast<void>(n);
#endif
}

// Back to the lead of a character the block before `s` left unfinished (none
// after ASCII); of its units only a high surrogate went out, when the block
// cut it after its third byte.
QORVA_UTF_INLINE const unsigned char* BackToLead(const unsigned char* s, bool after_ascii, std::size_t& units) {
    if (!after_ascii) {
        if (s[-1] >= 0xC0) {
            return s - 1;
        }
        if (s[-2] >= 0xE0) {
            return s - 2;
        }
        if (s[-3] >= 0xF0) {
            units -= 1;
            return s - 3;
        }
    }
    return s;
}

// One block of a conversion (kWrite) or count: a whole block, or (kLast) the
// last bytes, fewer than a block. In an input that holds a whole block those
// come in the block that ends at the input's end, its lanes taken before left
// out; in a shorter one, as a block padded with zeros. Where the block breaks
// the rules, takes one character (or maximal ill-formed subpart) at a time up
// to the first byte found wrong. Moves `next` on and adds to
// `units`; `prev` is the block before (zeros where that does not count) and
// `after_ascii` false where it may have left a character open; `dense`,
// whether it gave fewer units than half its bytes. Returns
// false, at the start of a character, where the `room` left is short of the
// block's units.
template <bool kWrite, bool kLast>
QORVA_UTF_INLINE bool DecodeBlock(const unsigned char*& next, std::size_t& units, Vec& prev, bool& after_ascii,
                                  bool& dense, const unsigned char* begin, const unsigned char* end, const Rules& rules,
                                  char16_t* out, std::size_t room, bool& ill_formed) {
    const unsigned char* const s = next;
    const std::size_t take = kLast ? static_cast<std::size_t>(end - s) : kBlock; // bytes not taken before
    const std::size_t taken = kBlock - take;                                     // lanes taken before
    const bool overlaps = kLast && end - begin >= static_cast<std::ptrdiff_t>(kBlock);
    const unsigned char* const base = overlaps ? end - kBlock : s; // the block's lane 0
    Vec v;
    if (!kLast || overlaps) {
        v = V::Load(base);
    } else {
        alignas(64) unsigned char last[kBlock];
        std::memcpy(last, s, take);
        std::memset(last + take, 0, kBlock - take);
        v = V::Load(last);
        CountDetour(Detour::kOffBlocks, take);
    }
    const unsigned char* at = nullptr; // the first byte found wrong
    if (V::Mask8(v) == 0) {
        // All ASCII: the character the last block left open is cut short.
        if (!after_ascii && (s[-1] >= 0xC0 || s[-2] >= 0xE0 || s[-3] >= 0xF0)) {
            at = s;
        } else {
            if (kWrite) {
                // In the last whole block the lanes taken before gave their
                // own units: they are written again, in place.
                const std::size_t again = overlaps ? taken : 0;
                if (room - units >= kBlock - again) {
                    V::StoreWidened(out + units - again, v);
                } else if (room - units >= take) {
                    alignas(64) char16_t staged[kBlock];
                    V::StoreWidened(staged, v);
                    std::memcpy(out + units, staged, take * sizeof(char16_t));
                } else {
                    return false;
                }
            }
            units += take;
            next = s + take;
            if (!kLast) {
                // A run of ASCII goes on two blocks a step.
                while (static_cast<std::size_t>(end - next) >= 2 * kBlock && (!kWrite || room - units >= 2 * kBlock)) {
                    const Vec a = V::Load(next);
                    const Vec b = V::Load(next + kBlock);
                    if (V::Mask8(V::Or(a, b)) != 0) {
                        break;
                    }
                    if (kWrite) {
                        V::StoreWidened(out + units, a);
                        V::StoreWidened(out + units + kBlock, b);
                    }
                    units += 2 * kBlock;
                    next += 2 * kBlock;
                }
            }
            prev = V::Zero(); // only ASCII before: as at the start
            after_ascii = true;
            return true;
        }
    }
    Vec before = prev;
    std::uint64_t fresh = kAll; // the lanes not taken before
    if (overlaps) {
        fresh = kAll & ~((1ull << taken) - 1);
        if (after_ascii) {
            // Nothing before asks for more (the lanes taken before may end
            // in replaced bytes): they become zeros, as at the start.
            v = V::And(v, V::Load(kLaterLanes.b + 64 - taken));
            before = V::Zero();
        } else if (taken == 1) {
            before = V::template Prev<1>(prev, prev); // its last bytes: those before the block
        } else if (taken == 2) {
            before = V::template Prev<2>(prev, prev);
        } else {
            before = V::Zero(); // the lanes taken before hold the three bytes before
        }
    }
    const Vec p1 = V::Prev<1>(v, before);
    const Vec p2 = V::Prev<2>(v, before);
    const Vec p3 = V::Prev<3>(v, before);
    if (at == nullptr) {
        // In a padded block, a character cut short by the end of the input
        // is wrong at the first zero; in the last whole block, at its last
        // lane.
        std::uint64_t wrong = ~V::Mask8(V::Eq8(Utf8Errors(rules, v, p1, p2, p3), V::Zero())) & fresh;
        if (overlaps && (end[-1] >= 0xC0 || end[-2] >= 0xE0 || end[-3] >= 0xF0)) {
            wrong |= 1ull << (kBlock - 1);
        }
        if (wrong != 0) {
            at = base + LowestBit(wrong);
        }
    }
    // The lanes that may give units: those not taken before, not padding,
    // and where the block breaks the rules, before the last character that
    // starts ahead of the first byte found wrong: the characters before it
    // are whole and keep the rules. From there (or, with no such start, from
    // the lead of a character the block before left open) one character at
    // a time.
    std::uint64_t lanes = fresh & (kLast && !overlaps ? (1ull << take) - 1 : kAll);
    const unsigned char* p = nullptr;
    if (at != nullptr) {
        const std::uint64_t starts =
            ~V::Mask8(V::GtS8(V::Set8(0xC0), v)) & fresh & ((1ull << static_cast<unsigned>(at - base)) - 1);
        // (Fewer than 8 bytes go faster one character at a time.)
        if (!V::kShuffle || starts < 0x100) {
            p = BackToLead(s, after_ascii, units);
            lanes = 0;
        } else {
            const unsigned start = HighestBit(starts);
            p = base + start;
            lanes &= (1ull << start) - 1;
        }
    }
    if (lanes != 0) {
        // A lane gives a unit unless it holds a lead or the second byte of
        // a three- or four-byte character.
        const std::uint64_t keep = ~V::Mask8(V::Or(AtLeast(v, 0xC0), AtLeast(p1, 0xE0))) & lanes;
        const std::size_t got = PopCount(keep);
        if (kWrite) {
            if (room - units >= got + 8) {
                WriteUnits<false>(v, p1, p2, p3, keep, out + units, 0);
            } else if (room - units >= got) {
                WriteUnits<true>(v, p1, p2, p3, keep, out + units, room - units);
            } else {
                return false;
            }
        }
        units += got;
        dense = 2 * got < take;
    }
    if (p != nullptr) {
        const unsigned char* const first = p;
        // At the start of a character: nothing before it asks for more.
        prev = V::Zero();
        after_ascii = true;
        bool full = false;
        while (p <= at && p < end) {
            if (kWrite && room - units < 2) {
                full = true;
                break;
            }
            if (*p < 0x80) {
                if (kWrite) {
                    out[units] = *p;
                }
                ++units;
                ++p;
            } else {
                std::size_t u = units; // (not taken by address: it stays in a register)
                p = scalar::DecodeOne(p, end, kWrite ? out : nullptr, u, ill_formed);
                units = u;
            }
        }
        CountDetour(Detour::kOffBlocks, static_cast<std::size_t>(p - first));
        next = p;
        return !full;
    }
    prev = v;
    // The last block leaves nothing open: a character cut short by the end
    // broke the rules.
    after_ascii = kLast;
    next = s + take;
    return true;
}

// Converts (kWrite) or counts UTF-8 a block at a time; stops early, at the
// start of a character, only where the `room` left is short of a block's
// units.
template <bool kWrite>
Run Utf8ToUtf16Run(const unsigned char* begin, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed) {
    const unsigned char* const end = begin + n;
    const Rules rules = LoadRules();
    const unsigned char* s = begin;
    std::size_t units = 0;
    Vec prev = V::Zero(); // as if ASCII came before
    bool after_ascii = true;
    bool dense = false;
    while (s < end) {
        if (V::kShuffle && dense && static_cast<std::size_t>(end - s) >= kBlock) {
            // After a block of mostly long characters: from a three-byte
            // lead here (or that the block before left open), the fixed
            // step while it lasts.
            std::size_t u = units;
            const unsigned char* const lead = BackToLead(s, after_ascii, u);
            dense = false;
            if ((*lead & 0xF0) == 0xE0) {
                const unsigned char* const stop = ThreeByteRun<kWrite>(lead, end, out, room, u);
                if (stop != lead) {
                    CountDetour(Detour::kThreeByteSteps, static_cast<std::size_t>(stop - lead));
                    units = u;
                    s = stop;
                    prev = V::Zero();
                    after_ascii = true;
                    continue;
                }
            }
        }
        const bool go = static_cast<std::size_t>(end - s) >= kBlock
                            ? DecodeBlock<kWrite, false>(s, units, prev, after_ascii, dense, begin, end, rules, out,
                                                         room, ill_formed)
                            : DecodeBlock<kWrite, true>(s, units, prev, after_ascii, dense, begin, end, rules, out,
                                                        room, ill_formed);
        if (!go) {
            break;
        }
    }
    s = BackToLead(s, after_ascii, units);
    return Run{static_cast<std::size_t>(s - begin), units};
}

// What a block adds to its bytes' count, in the lanes of `lanes`: one less for a
// continuation, one more for a four-byte lead (wrapping below 0).
inline std::size_t CountChange(Vec v, std::uint64_t lanes) {
    const std::uint64_t conts = V::Mask8(V::GtS8(V::Set8(0xC0), v)) & lanes;
    const std::uint64_t fours = V::Mask8(AtLeast(v, 0xF0)) & lanes;
    return static_cast<std::size_t>(PopCount(fours)) - PopCount(conts);
}

// The UTF-16 size of UTF-8 if it is well-formed: bytes that are not
// continuations, and one more for each four-byte lead. The last bytes in the
// block that ends at the input's end, its lanes counted before left out; in
// a shorter input, as a block padded with zeros.
inline Run CountUtf16Run(const unsigned char* begin, std::size_t n) {
    std::size_t units = n;
    std::size_t i = 0;
    // Two blocks a step; ASCII changes nothing.
    for (; i + 2 * kBlock <= n; i += 2 * kBlock) {
        const Vec a = V::Load(begin + i);
        const Vec b = V::Load(begin + i + kBlock);
        if (V::Mask8(V::Or(a, b)) != 0) {
            units += CountChange(a, kAll) + CountChange(b, kAll);
        }
    }
    if (i + kBlock <= n) {
        units += CountChange(V::Load(begin + i), kAll);
        i += kBlock;
    }
    if (i < n) {
        if (n >= kBlock) {
            const std::size_t taken = kBlock - (n - i);
            units += CountChange(V::Load(begin + n - kBlock), kAll & ~((1ull << taken) - 1));
        } else {
            alignas(64) unsigned char last[kBlock];
            std::memcpy(last, begin, n);
            std::memset(last + n, 0, kBlock - n);
            units += CountChange(V::Load(last), kAll);
        }
    }
    return Run{n, units};
}

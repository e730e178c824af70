// Private: the vector loop from UTF-8 to UTF-16, which converts or counts,
// over the vector type V; part of loops-inl.h, which says how it is compiled.

// The lookup tables of the rules, loaded once for a loop.
struct Rules {
    Vec before_high;
    Vec before_low;
    Vec this_high;
};

inline Rules LoadRules() {
    return Rules{V::Table(kBeforeHigh), V::Table(kBeforeLow), V::Table(kThisHigh)};
}

// Non-zero in the lanes where the block `v` breaks the rules of UTF-8, given
// the bytes 1, 2 and 3 places back.
QORVA_UTF_INLINE Vec Utf8Errors(const Rules& rules, Vec v, Vec p1, Vec p2, Vec p3) {
    const Vec nibble = V::Set8(0x0F);
    const Vec special = V::And(V::And(V::Shuffle(rules.before_high, V::And(V::Shr16<4>(p1), nibble)),
                                      V::Shuffle(rules.before_low, V::And(p1, nibble))),
                               V::Shuffle(rules.this_high, V::And(V::Shr16<4>(v), nibble)));
    // Bit 7 where a lead 2 places back (E0 up) or 3 back (F0 up) asks for a
    // continuation: there two continuations in a row are right.
    const Vec must =
        V::And(V::Or(V::SubsU8(p2, V::Set8(0xE0 - 0x80)), V::SubsU8(p3, V::Set8(0xF0 - 0x80))), V::Set8(0x80));
    return V::Xor(special, must);
}

#include "utf8_to_utf16_units-inl.h"

// Where a conversion (kWrite) or count is, between its blocks: the next
// block starts at `s`; `units` were written (or counted) before it. Unless
// `after_ascii`, a character that began before `s` may still be open; `prev`
// is the block before (zeros after ASCII, as at the start). `dense`: the last
// block gave fewer units than half its bytes. `out` is null when counting.
struct Decoder {
    const unsigned char* const begin;
    const unsigned char* const end;
    char16_t* const out;
    const std::size_t room;
    const Rules rules;
    bool& ill_formed; // set where ill-formed input is replaced
    const unsigned char* s;
    std::size_t units;
    Vec prev;
    bool after_ascii;
    bool dense;
};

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

// The first `n` bytes of `v` (ASCII), widened, by masked stores of exactly
// those units.
template <class W = V> QORVA_UTF_INLINE void StoreWidenedAcross(char16_t* out, Vec v, std::size_t n) {
    const std::size_t low = n < kBlock / 2 ? n : kBlock / 2;
    W::StoreFirstUnits(out, W::WidenLow(v), low);
    W::StoreFirstUnits(out + low, W::WidenHigh(v), n - low);
}

// A block `v` of ASCII alone, whose `take` new bytes start at `d.s`; the
// `again` lanes before them (of the last whole block, which ends with the
// input) gave their units with the block before, and are written again, in
// place. Then, unless it is the last, a run of ASCII two blocks a step.
// Returns false, taking nothing, where the room is short.
template <bool kWrite, bool kLast>
QORVA_UTF_INLINE bool AsciiBlock(Decoder& d, Vec v, std::size_t take, std::size_t again) {
    if (kWrite) {
        if (d.room - d.units >= kBlock - again) {
            V::StoreWidened(d.out + d.units - again, v);
        } else if (d.room - d.units >= take) {
            // (Only a padded block, again 0: its zeros would pass the room.)
            if constexpr (V::kAcross) {
                StoreWidenedAcross(d.out + d.units, v, take);
            } else {
                alignas(64) char16_t staged[kBlock];
                V::StoreWidened(staged, v);
                std::memcpy(d.out + d.units, staged, take * sizeof(char16_t));
            }
        } else {
            return false;
        }
    }
    d.units += take;
    d.s += take;
    if (!kLast) {
        while (static_cast<std::size_t>(d.end - d.s) >= 2 * kBlock && (!kWrite || d.room - d.units >= 2 * kBlock)) {
            const Vec a = V::Load(d.s);
            const Vec b = V::Load(d.s + kBlock);
            if (V::Mask8(V::Or(a, b)) != 0) {
                break;
            }
            if (kWrite) {
                V::StoreWidened(d.out + d.units, a);
                V::StoreWidened(d.out + d.units + kBlock, b);
            }
            d.units += 2 * kBlock;
            d.s += 2 * kBlock;
        }
    }
    d.prev = V::Zero();
    d.after_ascii = true;
    return true;
}

// From `p`, the start of a character, one character (or maximal ill-formed
// subpart) at a time, up to and with the one that holds `at`, the first byte
// found wrong; the blocks start again after it. Returns false, at the start
// of a character, where the room is short.
template <bool kWrite>
QORVA_UTF_INLINE bool DecodeOneByOne(Decoder& d, const unsigned char* p, const unsigned char* at) {
    // At the start of a character: nothing before it asks for more.
    d.prev = V::Zero();
    d.after_ascii = true;
    bool full = false;
    while (p <= at && p < d.end) {
        if (kWrite && d.room - d.units < 2) {
            full = true;
            break;
        }
        if (*p < 0x80) {
            if (kWrite) {
                d.out[d.units] = *p;
            }
            ++d.units;
            ++p;
        } else {
            std::size_t units = d.units; // (not taken by address: d stays in registers)
            p = scalar::DecodeOne(p, d.end, kWrite ? d.out : nullptr, units, d.ill_formed);
            d.units = units;
        }
    }
    d.s = p;
    return !full;
}

// One block: a whole block at `d.s`, or (kLast) the last bytes, fewer than a
// block. In an input that holds a whole block those come in the block that
// ends at the input's end, its lanes taken before left out; in a shorter
// one, as a block padded with zeros. Where the block breaks the rules, the
// characters before the last one that starts ahead of the first byte found
// wrong go through the block step, the rest one at a time. Returns false, at
// the start of a character, where the room left is short of the block's
// units.
template <bool kWrite, bool kLast> QORVA_UTF_INLINE bool DecodeBlock(Decoder& d) {
    const unsigned char* const s = d.s;
    const std::size_t take = kLast ? static_cast<std::size_t>(d.end - s) : kBlock; // bytes not taken before
    const std::size_t taken = kBlock - take;                                       // lanes taken before
    const bool overlaps = kLast && d.end - d.begin >= static_cast<std::ptrdiff_t>(kBlock);
    const unsigned char* const base = overlaps ? d.end - kBlock : s; // the block's lane 0
    Vec v = !kLast || overlaps ? V::Load(base) : V::LoadFirst(s, take);
    const unsigned char* at = nullptr; // the first byte found wrong
    if (V::Mask8(v) == 0) {
        if (d.after_ascii || (s[-1] < 0xC0 && s[-2] < 0xE0 && s[-3] < 0xF0)) {
            return AsciiBlock<kWrite, kLast>(d, v, take, overlaps ? taken : 0);
        }
        at = s; // the character the block before left open is cut short
    }
    Vec before = d.prev;
    std::uint64_t fresh = kAll; // the lanes not taken before
    if (overlaps) {
        fresh = kAll & ~((1ull << taken) - 1);
        if (d.after_ascii) {
            // Nothing before asks for more (the lanes taken before may end
            // in replaced bytes): they become zeros, as at the start.
            v = V::And(v, V::Load(kLaterLanes.b + 64 - taken));
            before = V::Zero();
        } else if (taken == 1) {
            before = V::Prev<1>(d.prev, d.prev); // its last bytes: those before the block
        } else if (taken == 2) {
            before = V::Prev<2>(d.prev, d.prev);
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
        std::uint64_t wrong = ~V::EqBits8(Utf8Errors(d.rules, v, p1, p2, p3), V::Zero()) & fresh;
        if (overlaps && (d.end[-1] >= 0xC0 || d.end[-2] >= 0xE0 || d.end[-3] >= 0xF0)) {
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
    // the lead of a character the block before left open) one at a time.
    std::uint64_t lanes = fresh & (kLast && !overlaps ? (1ull << take) - 1 : kAll);
    const unsigned char* p = nullptr;
    if (at != nullptr) {
        const std::uint64_t starts =
            ~V::GtBits8(V::Set8(0xC0), v) & fresh & ((1ull << static_cast<unsigned>(at - base)) - 1);
        // (Fewer than 8 bytes go faster one character at a time.)
        if (starts < 0x100) {
            p = BackToLead(s, d.after_ascii, d.units);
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
        const std::uint64_t keep = ~(V::AtLeastBits8(v, V::Set8(0xC0)) | V::AtLeastBits8(p1, V::Set8(0xE0))) & lanes;
        const std::size_t got = PopCount(keep);
        if (kWrite) {
            if (d.room - d.units >= got + 8) {
                WriteUnits<false>(v, p1, p2, p3, keep, d.out + d.units, 0);
            } else if (d.room - d.units >= got) {
                WriteUnits<true>(v, p1, p2, p3, keep, d.out + d.units, d.room - d.units);
            } else {
                return false;
            }
        }
        d.units += got;
        d.dense = 2 * got < take;
    }
    if (p != nullptr) {
        return DecodeOneByOne<kWrite>(d, p, at);
    }
    d.prev = v;
    // The last block leaves nothing open: a character cut short by the end
    // broke the rules.
    d.after_ascii = kLast;
    d.s = s + take;
    return true;
}

// After a block of mostly long characters: from a three-byte lead at `d.s`
// (or that the block before left open), the fixed step while it lasts.
// Returns false, changing nothing else, where it takes nothing.
template <bool kWrite> QORVA_UTF_INLINE bool ThreeByteSteps(Decoder& d) {
    d.dense = false;
    std::size_t units = d.units;
    const unsigned char* const lead = BackToLead(d.s, d.after_ascii, units);
    if ((*lead & 0xF0) != 0xE0) {
        return false;
    }
    const unsigned char* const stop = ThreeByteRun<kWrite>(lead, d.end, d.out, d.room, units);
    if (stop == lead) {
        return false;
    }
    d.units = units;
    d.s = stop;
    d.prev = V::Zero();
    d.after_ascii = true;
    return true;
}

// Converts (kWrite) or counts UTF-8 a block at a time; stops early, at the
// start of a character, only where the `room` left is short of a block's
// units.
template <bool kWrite>
Run Utf8ToUtf16Run(const unsigned char* begin, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed) {
    Decoder d{begin, begin + n, out, room, LoadRules(), ill_formed, begin, 0, V::Zero(), true, false};
    while (d.s < d.end) {
        if (static_cast<std::size_t>(d.end - d.s) >= kBlock) {
            if (d.dense && ThreeByteSteps<kWrite>(d)) {
                continue;
            }
            if (!DecodeBlock<kWrite, false>(d)) {
                break;
            }
        } else if (!DecodeBlock<kWrite, true>(d)) {
            break;
        }
    }
    const unsigned char* const s = BackToLead(d.s, d.after_ascii, d.units);
    return Run{static_cast<std::size_t>(s - begin), d.units};
}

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

// Stores the units of `a` and `b` (in Zip8's order) whose bits are set in
// `keep`, packed; may write up to kBlock units. Returns the units kept.
// (A template, so that only the branch of the level's kind is compiled.)
template <class W = V> QORVA_UTF_INLINE std::size_t CompressUnits(char16_t* out, Vec a, Vec b, std::uint64_t keep) {
    if constexpr (W::kShuffle) {
        return PackLanes(out, a, b, keep, kCompactUnits);
    } else {
        // Every lane is stored and only kept lanes advance: no branch on
        // the data.
        alignas(64) char16_t units[kBlock];
        for (int l = 0; l < W::kLanes; ++l) {
            W::StoreLane(units + 16 * l, a, l);
            W::StoreLane(units + 16 * l + 8, b, l);
        }
        std::size_t n = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            out[n] = units[i];
            n += (keep >> i) & 1u;
        }
        return n;
    }
}

// The units of a block whose rules hold, for the lanes in `keep`.
QORVA_UTF_INLINE std::size_t WriteUnits(Vec v, Vec p1, Vec p2, Vec p3, std::uint64_t keep, char16_t* out) {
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
    V::Zip8(lo, hi, a, b);
    if (V::Mask8(AtLeast(V::MaxU8(v, p3), 0xF0)) != 0) {
        // Four-byte characters: the high surrogate from the third byte,
        // D7C0 + (lead & 7) << 8 + (second & 3F) << 2 + (third >> 4 & 3);
        // the low one from the fourth, DC00 | (third & F) << 6 | fourth & 3F.
        Vec high_a;
        Vec high_b;
        V::Zip8(V::Or(V::And(V::Shl16<2>(p1), V::Set8(0xFC)), V::And(V::Shr16<4>(v), V::Set8(0x03))),
                V::And(p2, V::Set8(0x07)), high_a, high_b);
        Vec low_a;
        Vec low_b;
        V::Zip8(lo, V::Or(V::And(V::Shr16<2>(p1), V::Set8(0x03)), V::Set8(0xDC)), low_a, low_b);
        const Vec third = AtLeast(p2, 0xF0);
        const Vec fourth = AtLeast(p3, 0xF0);
        Vec third_a;
        Vec third_b;
        V::Zip8(third, third, third_a, third_b);
        Vec fourth_a;
        Vec fourth_b;
        V::Zip8(fourth, fourth, fourth_a, fourth_b);
        const Vec base = V::Set16(0xD7C0);
        a = Select(third_a, V::Add16(high_a, base), Select(fourth_a, low_a, a));
        b = Select(third_b, V::Add16(high_b, base), Select(fourth_b, low_b, b));
    }
    return CompressUnits(out, a, b, keep);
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

// Converts (kWrite) or counts UTF-8 a block at a time, the last few bytes as
// a block padded with zeros; stops early, at the start of a character, only
// where the `room` left is short of a block's units. A block whose stores
// would pass the room goes through a buffer. Where a block breaks the rules,
// takes one character (or maximal ill-formed subpart) at a time up to the
// first byte found wrong, then blocks again.
template <bool kWrite>
Run Utf8ToUtf16Run(const unsigned char* begin, std::size_t n, char16_t* out, std::size_t room, bool& ill_formed) {
    const unsigned char* s = begin;
    const unsigned char* const end = begin + n;
    std::size_t units = 0;
    const Rules rules = LoadRules();
    Vec prev = V::Zero(); // as if ASCII came before
    bool after_ascii = true;
    alignas(64) unsigned char last[kBlock];
    alignas(64) char16_t staged[kBlock];
    while (s < end) {
        const auto left = static_cast<std::size_t>(end - s);
        const std::size_t take = left < kBlock ? left : kBlock; // real bytes in the block
        if (take < kBlock) {
            std::memcpy(last, s, take);
            std::memset(last + take, 0, kBlock - take);
        }
        const Vec v = V::Load(take < kBlock ? last : s);
        std::uint64_t wrong = 0;
        if (V::Mask8(v) == 0) {
            // All ASCII: the character the last block left open is cut short.
            if (!after_ascii && (s[-1] >= 0xC0 || s[-2] >= 0xE0 || s[-3] >= 0xF0)) {
                wrong = 1;
            } else {
                if (kWrite) {
                    if (room - units >= kBlock) {
                        V::StoreWidened(out + units, v);
                    } else if (room - units >= take) {
                        V::StoreWidened(staged, v);
                        std::memcpy(out + units, staged, take * sizeof(char16_t));
                    } else {
                        break;
                    }
                }
                units += take;
                s += take;
                // A run of ASCII goes on two blocks a step.
                while (static_cast<std::size_t>(end - s) >= 2 * kBlock && (!kWrite || room - units >= 2 * kBlock)) {
                    const Vec a = V::Load(s);
                    const Vec b = V::Load(s + kBlock);
                    if (V::Mask8(V::Or(a, b)) != 0) {
                        break;
                    }
                    if (kWrite) {
                        V::StoreWidened(out + units, a);
                        V::StoreWidened(out + units + kBlock, b);
                    }
                    units += 2 * kBlock;
                    s += 2 * kBlock;
                }
                prev = V::Zero(); // only ASCII before: as at the start
                after_ascii = true;
                continue;
            }
        }
        const Vec p1 = V::Prev<1>(v, prev);
        const Vec p2 = V::Prev<2>(v, prev);
        const Vec p3 = V::Prev<3>(v, prev);
        if (wrong == 0) {
            // In a padded block, a character cut short by the end of the
            // input is wrong at the first zero.
            wrong = ~V::Mask8(V::Eq8(Utf8Errors(rules, v, p1, p2, p3), V::Zero())) & kAll;
        }
        if (wrong != 0) {
            const unsigned char* const at = s + LowestBit(wrong);
            s = BackToLead(s, after_ascii, units);
            bool full = false;
            while (s <= at && s < end) {
                if (kWrite && room - units < 2) {
                    full = true;
                    break;
                }
                if (*s < 0x80) {
                    if (kWrite) {
                        out[units] = *s;
                    }
                    ++units;
                    ++s;
                } else {
                    s = scalar::DecodeOne(s, end, kWrite ? out : nullptr, units, ill_formed);
                }
            }
            // At the start of a character: nothing before it asks for more.
            prev = V::Zero();
            after_ascii = true;
            if (full) {
                break;
            }
            continue;
        }
        // A lane gives a unit unless it holds a lead or the second byte of
        // a three- or four-byte character (or is padding).
        const std::uint64_t keep =
            ~V::Mask8(V::Or(AtLeast(v, 0xC0), AtLeast(p1, 0xE0))) & (take < kBlock ? (1ull << take) - 1 : kAll);
        const std::size_t got = PopCount(keep);
        if (kWrite) {
            // The stores reach at most 8 units past the units kept.
            if (room - units >= got + 8) {
                WriteUnits(v, p1, p2, p3, keep, out + units);
            } else if (room - units >= got) {
                WriteUnits(v, p1, p2, p3, keep, staged);
                std::memcpy(out + units, staged, got * sizeof(char16_t));
            } else {
                break;
            }
        }
        units += got;
        prev = v;
        // A padded block leaves nothing open: its zeros would have broken
        // the rules after a character cut short.
        after_ascii = take < kBlock;
        s += take;
    }
    s = BackToLead(s, after_ascii, units);
    return Run{static_cast<std::size_t>(s - begin), units};
}

// The UTF-16 size of UTF-8 if it is well-formed: bytes that are not
// continuations, and one more for each four-byte lead. The last bytes as a
// block padded with zeros.
inline Run CountUtf16Run(const unsigned char* begin, std::size_t n) {
    std::size_t units = 0;
    alignas(64) unsigned char last[kBlock];
    for (std::size_t i = 0; i < n; i += kBlock) {
        const std::size_t take = n - i < kBlock ? n - i : kBlock;
        if (take < kBlock) {
            std::memcpy(last, begin + i, take);
            std::memset(last + take, 0, kBlock - take);
        }
        const Vec v = V::Load(take < kBlock ? last : begin + i);
        units += take;
        if (V::Mask8(v) != 0) {
            const std::uint64_t conts = V::Mask8(V::GtS8(V::Set8(0xC0), v));
            const std::uint64_t fours = V::Mask8(AtLeast(v, 0xF0));
            units = units - PopCount(conts) + PopCount(fours);
        }
    }
    return Run{n, units};
}

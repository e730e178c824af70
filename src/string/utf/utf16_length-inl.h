// Private: the cheap count of the UTF-16 size of UTF-8, over the vector type
// V; part of loops-inl.h, which says how it is compiled.

// What a block adds to its bytes' count, in the lanes of `lanes`: one less for a
// continuation, one more for a four-byte lead (wrapping below 0).
inline std::size_t CountChange(Vec v, std::uint64_t lanes) {
    const std::uint64_t conts = V::GtBits8(V::Set8(0xC0), v) & lanes;
    const std::uint64_t fours = V::AtLeastBits8(v, V::Set8(0xF0)) & lanes;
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
            units += CountChange(V::LoadFirst(begin, n), kAll);
        }
    }
    return Run{n, units};
}

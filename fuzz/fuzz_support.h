// Shared by the fuzz targets: a check that aborts (so libFuzzer reports the
// input) and a reader that turns the input into operations.
#ifndef QORVA_FUZZ_FUZZ_SUPPORT_H
#define QORVA_FUZZ_FUZZ_SUPPORT_H

#include "../src/string/utf/utf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace qorva_fuzz {

// Hands out the input a byte at a time; 0 once it is used up.
struct ByteReader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t Byte() {
        if (n == 0) {
            return 0;
        }
        --n;
        return *p++;
    }
};

// Calls run(level) on every level of the converter this processor has, the
// portable one last, then goes back to the best level.
template <class Run> void OnEveryLevel(Run run) {
    using qorva::utf::Level;
    for (const Level level : {Level::kAvx512, Level::kAvx2, Level::kAvx, Level::kSsse3, Level::kSse2, Level::kScalar}) {
        if (qorva::utf::UseLevel(level)) {
            run(level);
        }
    }
    qorva::utf::UseLevel(qorva::utf::BestLevel());
}

} // namespace qorva_fuzz

#endif

// Shared by the fuzz targets: a check that aborts (so libFuzzer reports the
// input) and a reader that turns the input into operations.
#ifndef QORVA_FUZZ_FUZZ_SUPPORT_H
#define QORVA_FUZZ_FUZZ_SUPPORT_H

#include "../src/string/utf/utf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// Calls run(level) on every level of the converter this processor has, then
// goes back to the default level.
template <class Run> void OnEveryLevel(Run run) {
    for (const qorva::utf::Level level : qorva::utf::kLevels) {
        if (qorva::utf::UseLevel(level)) {
            run(level);
        }
    }
    qorva::utf::UseLevel(qorva::utf::DefaultLevel());
}

} // namespace qorva_fuzz

#endif

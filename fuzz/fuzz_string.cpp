// QORVAInfoString against a plain model (an optional byte string) over
// random sequences of every narrow and wide operation, self-aliasing calls
// included.
#include <qorva.h>

#include "../src/string/info_string_impl.h"
#include "../src/string/utf/utf.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

using Kestrane::Platform::QORVA::QORVAInfoString;
using Kestrane::Platform::QORVA::QORVAWideChar;
using Model = std::optional<std::string>;

namespace {

struct Input : qorva_fuzz::ByteReader {
    std::string Text() {
        const std::size_t len = Byte() % 24;
        std::string out;
        for (std::size_t i = 0; i < len && n > 0; ++i) {
            out.push_back(static_cast<char>(Byte()));
        }
        return out; // may hold NUL bytes: the string reads up to the first
    }
};

std::string UpToNul(const std::string& s) {
    return s.substr(0, std::strlen(s.c_str()));
}

// The level of the converter the strings under test run on for this pass.
// The model converts on the portable level, so that a fault in a vector loop
// cannot sit in both the string and its model.
qorva::utf::Level g_level = qorva::utf::Level::kScalar;

struct OnPortableLevel {
    OnPortableLevel() { qorva::utf::UseLevel(qorva::utf::Level::kScalar); }
    ~OnPortableLevel() { qorva::utf::UseLevel(g_level); }
    OnPortableLevel(const OnPortableLevel&) = delete;
    OnPortableLevel& operator=(const OnPortableLevel&) = delete;
};

std::basic_string<QORVAWideChar> Utf16(const std::string& utf8) {
    const OnPortableLevel portable;
    const std::size_t n = qorva::utf::MeasureUtf8(utf8.data(), utf8.size()).units;
    std::u16string out(n, u'\0');
    qorva::utf::Utf8ToUtf16(utf8.data(), utf8.size(), &out[0], n);
    return std::basic_string<QORVAWideChar>(out.begin(), out.end());
}

std::string Utf8(const std::basic_string<QORVAWideChar>& w) {
    const OnPortableLevel portable;
    const std::u16string u(w.begin(), w.end());
    std::string out(qorva::utf::Utf8LengthOfUtf16(u.data(), u.size()), '\0');
    qorva::utf::Utf16ToUtf8(u.data(), u.size(), &out[0], out.size());
    return out;
}

void Check(const QORVAInfoString& s, const Model& m) {
    if (!m) {
        CHECK(s.c_str() == nullptr && s.c_strw() == nullptr && s.empty() && s.length() == 0);
        return;
    }
    CHECK(s.c_str() != nullptr && std::string(s.c_str()) == *m);
    CHECK(s.length() == static_cast<int>(m->size()) && s.size() == s.length() && s.empty() == m->empty());
}

void Run(const std::uint8_t* data, std::size_t size) {
    Input in{{data, size}};
    QORVAInfoString s[2];
    Model m[2];
    while (in.n > 0) {
        const std::uint8_t op = in.Byte();
        const int a = op & 1;
        const int b = (op >> 1) & 1;
        // Self-appends double the text: keep the texts small enough that a
        // long input measures the code, not the allocator.
        const bool may_grow = m[a].value_or("").size() + m[b].value_or("").size() < 4096;
        switch ((op >> 2) % 13) {
        case 0: {
            const std::string t = in.Text();
            s[a].SetString(t.c_str());
            m[a] = UpToNul(t);
            break;
        }
        case 1:
            s[a].SetString(nullptr);
            m[a].reset();
            break;
        case 2:
            s[a] = s[b];
            m[a] = m[b];
            break;
        case 3:
            s[a] = std::move(s[b]);
            m[a] = m[b];
            m[b].reset(); // a self move leaves the string null
            if (a == b) {
                m[a].reset();
            }
            break;
        case 4: {
            if (!may_grow) {
                break;
            }
            const Model joined = m[a].value_or("") + m[b].value_or("");
            s[a].append(s[b]);
            m[a] = joined;
            break;
        }
        case 5: {
            if (!may_grow) {
                break;
            }
            const Model joined = m[a].value_or("") + m[b].value_or("");
            s[a] += s[b];
            m[a] = joined;
            break;
        }
        case 6:
            s[a].clear();
            m[a].reset();
            break;
        case 7:
            if (m[a]) {
                const std::size_t k = in.Byte() % (m[a]->size() + 1);
                s[a].SetString(s[a].c_str() + k);
                m[a] = m[a]->substr(k);
            }
            break;
        case 8: {
            // Wide write: the text becomes the UTF-8 form of the units.
            std::basic_string<QORVAWideChar> w;
            const std::size_t len = in.Byte() % 12;
            for (std::size_t i = 0; i < len; ++i) {
                const unsigned u = static_cast<unsigned>(in.Byte()) << ((in.Byte() & 1) ? 8 : 0);
                w.push_back(static_cast<QORVAWideChar>(u | in.Byte()));
            }
            const std::basic_string<QORVAWideChar> upto(w.c_str());
            s[a].SetStringW(w.c_str());
            m[a] = Utf8(upto);
            break;
        }
        case 9:
            if (m[a]) {
                const QORVAWideChar* w = s[a].c_strw();
                CHECK(w != nullptr && std::basic_string<QORVAWideChar>(w) == Utf16(*m[a]).c_str());
                CHECK(s[a].c_strw() == w);
            }
            break;
        case 10:
            if (m[a]) {
                // From the string's own cache.
                const std::basic_string<QORVAWideChar> w = Utf16(*m[a]);
                const std::size_t k = in.Byte() % (w.size() + 1);
                s[a].SetStringW(s[a].c_strw() + k);
                m[a] = Utf8(std::basic_string<QORVAWideChar>(w.substr(k).c_str()));
            }
            break;
        case 11: {
            const std::string x = m[a].value_or("");
            const std::string y = m[b].value_or("");
            const int want = x.compare(y);
            const int got = s[a].compare(s[b]);
            CHECK((want < 0) == (got < 0) && (want > 0) == (got > 0));
            break;
        }
        case 12: {
            const QORVAInfoString joined = s[a] + s[b];
            CHECK(joined.c_str() != nullptr && std::string(joined.c_str()) == m[a].value_or("") + m[b].value_or(""));
            break;
        }
        }
        Check(s[0], m[0]);
        Check(s[1], m[1]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The whole sequence on every level of the converter this processor has.
    qorva_fuzz::OnEveryLevel([&](qorva::utf::Level level) {
        g_level = level;
        Run(data, size);
    });
    return 0;
}

// Records and the store against a std::map model of the first-value-wins
// merge: random adds, copies, assignments (self included) and renders, the
// host meta text checked byte for byte.
#include <qorva.h>

#include "../src/record/meta_pair_map.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;
using QORVAInfo = QORVAInfoManager::QORVAInfo;

namespace {

struct Model {
    std::string text1 = "";
    std::map<std::string, std::string> pairs;
};

struct Input : qorva_fuzz::ByteReader {
    // Texts of up to max_len characters from the first `letters` of the
    // alphabet. Keys use few (at most 2 of 5: 31 keys): the store lives
    // across inputs, and a small key space keeps it, and each run, small.
    std::string Text(std::size_t max_len = 4, std::size_t letters = 10) {
        static const char alphabet[] = {'a', 'A', '\x80', ':', ',', 'b', '{', '}', '\xC3', '\xA9'};
        const std::size_t len = Byte() % (max_len + 1);
        std::string out;
        for (std::size_t i = 0; i < len; ++i) {
            out.push_back(alphabet[Byte() % letters]);
        }
        return out;
    }
};

std::string Render(const Model& m) {
    if (m.pairs.empty()) {
        return "";
    }
    std::string out = "HostMeta{";
    for (const auto& p : m.pairs) {
        out += p.first + "::" + p.second + ",";
    }
    return out + "}";
}

void Check(QORVAInfo& r, const Model& m) {
    CHECK(r.text1.c_str() != nullptr && m.text1 == r.text1.c_str());
    std::size_t count = 0;
    if (r.metaPairs != nullptr) {
        count = r.metaPairs->pairs.size();
    }
    CHECK(count == m.pairs.size());
    const QORVAInfoString text = r.GetProductInfoMetaPair();
    CHECK(text.c_str() != nullptr && Render(m) == text.c_str());
}

void Merge(Model& to, const Model& from) {
    to.text1 = from.text1;
    for (const auto& p : from.pairs) {
        to.pairs.emplace(p.first, p.second); // keeps an existing key's value
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{{data, size}};
    std::unique_ptr<QORVAInfo> r[3] = {std::make_unique<QORVAInfo>(), std::make_unique<QORVAInfo>(),
                                       std::make_unique<QORVAInfo>()};
    Model m[3];
    // The store lives as long as the process, across inputs; so does its model.
    static Model store;
    while (in.n > 0) {
        const std::uint8_t op = in.Byte();
        const unsigned a = (op & 3u) % 3u;
        const unsigned b = ((op >> 2) & 3u) % 3u;
        switch ((op >> 4) % 7) {
        case 0: {
            const std::string key = in.Text(2, 5);
            const std::string value = in.Text();
            // An empty key may arrive as a null string: the same key.
            const bool null_key = key.empty() && (in.Byte() & 1);
            CHECK(r[a]->AddProductInfoMetaPair(null_key ? QORVAInfoString() : QORVAInfoString(key.c_str()),
                                               QORVAInfoString(value.c_str())));
            m[a].pairs.emplace(key, value);
            break;
        }
        case 1:
            *r[a] = *r[b];
            Merge(m[a], Model(m[b]));
            break;
        case 2:
            r[a] = std::make_unique<QORVAInfo>(*r[b]);
            m[a] = m[b];
            break;
        case 3: {
            const std::string t = in.Text();
            r[a]->text1.SetString(t.c_str());
            m[a].text1 = t;
            break;
        }
        case 4:
            QORVAInfoManager::Instance().SetQORVAInfo(*r[a]);
            Merge(store, m[a]);
            break;
        case 5: {
            QORVAInfoManager::Instance().GetQORVAInfo(*r[a]);
            Merge(m[a], store);
            break;
        }
        case 6: {
            QORVAInfoString text("previous");
            GetQORVAProductInfoFunc(text);
            CHECK(text.c_str() != nullptr && Render(store) == text.c_str());
            break;
        }
        }
        // The records an operation touched (the source of a copy must be
        // unchanged too); the rest are checked at the end.
        Check(*r[a], m[a]);
        Check(*r[b], m[b]);
    }
    for (int i = 0; i < 3; ++i) {
        Check(*r[i], m[i]);
    }
    return 0;
}

// Helpers to state what a record holds in one comparison. The pair list is
// read through the private map type (header-only: std::map and the exported
// string operations).
#ifndef QORVA_TESTS_SUPPORT_TEST_RECORDS_H
#define QORVA_TESTS_SUPPORT_TEST_RECORDS_H

#include "../../src/record/meta_pair_map.h"
#include "test_strings.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorva_test {

using Kestrane::Platform::QORVA::QORVAInfoManager;
using QORVAInfo = QORVAInfoManager::QORVAInfo;
using PairList = std::vector<std::pair<OptText, OptText>>;

// The record's pairs in map order, each key and value as Text() gives it.
inline PairList Pairs(const QORVAInfo& info) {
    PairList out;
    if (info.metaPairs != nullptr) {
        for (const auto& pair : info.metaPairs->pairs) {
            out.emplace_back(Text(pair.first), Text(pair.second));
        }
    }
    return out;
}

struct RecordState {
    OptText text1, text2, text3;
    bool has_map;
    PairList pairs;
    bool operator==(const RecordState& o) const {
        return text1 == o.text1 && text2 == o.text2 && text3 == o.text3 && has_map == o.has_map && pairs == o.pairs;
    }
};

inline RecordState State(const QORVAInfo& info) {
    return RecordState{Text(info.text1), Text(info.text2), Text(info.text3), info.metaPairs != nullptr, Pairs(info)};
}

inline std::ostream& operator<<(std::ostream& os, const OptText& t) {
    return os << (t ? "\"" + *t + "\"" : std::string("null"));
}

inline void PrintTo(const RecordState& s, std::ostream* os) {
    *os << "{" << s.text1 << ", " << s.text2 << ", " << s.text3 << (s.has_map ? ", map [" : ", no map [");
    for (const auto& p : s.pairs) {
        *os << p.first << "=" << p.second << " ";
    }
    *os << "]}";
}

// Adds `pairs` (key, value; nullptr for a null string) to `info`.
inline void Add(QORVAInfo& info, std::initializer_list<std::pair<const char*, const char*>> pairs) {
    for (const auto& p : pairs) {
        info.AddProductInfoMetaPair(QORVAInfoString(p.first), QORVAInfoString(p.second));
    }
}

} // namespace qorva_test

#endif

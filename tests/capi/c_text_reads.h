// What a record shows through the C interface, read back with the size
// query and then the text, for the GoogleTest suites of qorva_c. A read that
// fails is a test failure; these helpers themselves allocate (std::string),
// so they run outside any injected failure.
#pragma once

#include <qorva_c.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace qorva_test {

using OptText = std::optional<std::string>;

// Text `which` of the record; nullopt for a null text.
inline OptText ReadText(const qorva_record* record, int which) {
    std::size_t needed = 0;
    const qorva_status query = qorva_record_text(record, which, nullptr, 0, &needed);
    if (needed == 0) {
        EXPECT_EQ(query, QORVA_OK);
        return std::nullopt;
    }
    std::string text(needed, '\0');
    EXPECT_EQ(qorva_record_text(record, which, text.data(), text.size(), &needed), QORVA_OK);
    text.pop_back();
    return text;
}

// The record's host meta text.
inline std::string ReadMeta(const qorva_record* record) {
    std::size_t needed = 0;
    qorva_record_host_meta_text(record, nullptr, 0, &needed);
    std::string text(needed, '\0');
    EXPECT_EQ(qorva_record_host_meta_text(record, text.data(), text.size(), &needed), QORVA_OK);
    text.pop_back();
    return text;
}

// All a record shows: its three texts and its host meta text.
struct View {
    OptText text1, text2, text3;
    std::string meta;
    bool operator==(const View& o) const {
        return text1 == o.text1 && text2 == o.text2 && text3 == o.text3 && meta == o.meta;
    }
};

inline void PrintTo(const View& v, std::ostream* os) {
    const auto show = [](const OptText& t) { return t ? "\"" + *t + "\"" : std::string("null"); };
    *os << "{" << show(v.text1) << ", " << show(v.text2) << ", " << show(v.text3) << ", " << v.meta << "}";
}

inline View ViewOf(const qorva_record* record) {
    return View{ReadText(record, QORVA_TEXT1), ReadText(record, QORVA_TEXT2), ReadText(record, QORVA_TEXT3),
                ReadMeta(record)};
}

} // namespace qorva_test

// Helpers to state what a string holds in one comparison.
#ifndef QORVA_TESTS_SUPPORT_TEST_STRINGS_H
#define QORVA_TESTS_SUPPORT_TEST_STRINGS_H

#include <qorva.h>

#include <optional>
#include <string>

namespace qorva_test {

using Kestrane::Platform::QORVA::QORVAInfoString;
using OptText = std::optional<std::string>;

// nullopt for a null string, else its narrow text.
inline std::optional<std::string> Text(const QORVAInfoString& s) {
    if (s.c_str() == nullptr) {
        return std::nullopt;
    }
    return std::string(s.c_str());
}

// A string in the state `text` describes: null for nullopt, else that text.
inline QORVAInfoString Make(const OptText& text) {
    return text ? QORVAInfoString(text->c_str()) : QORVAInfoString();
}

// Names a parameterised test after the `name` field of its case.
struct CaseName {
    template <class ParamInfo> std::string operator()(const ParamInfo& info) const { return info.param.name; }
};

} // namespace qorva_test

#endif

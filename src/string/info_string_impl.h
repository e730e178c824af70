// Private: the body of QORVAInfoString and the library's internal access to
// it. Nothing here is exported.
#ifndef QORVA_SRC_STRING_INFO_STRING_IMPL_H
#define QORVA_SRC_STRING_INFO_STRING_IMPL_H

#include <qorva.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace Kestrane {
namespace Platform {
namespace QORVA {

using WideString = std::basic_string<QORVAWideChar>;

// The narrow text is the master copy and never holds a NUL byte. The wide
// cache is either empty or the UTF-16 form of the narrow text.
class QORVAInfoStringImpl {
public:
    QORVAInfoStringImpl() = default;
    explicit QORVAInfoStringImpl(std::string text) noexcept : narrow(std::move(text)) {}

    std::string narrow;
    WideString wide;
};

// The library's own way into a string's body: lengths as size_t, and strings
// made from a finished std::string without copying it again.
class QORVAInfoStringAccess {
public:
    static const QORVAInfoStringImpl* Body(const QORVAInfoString& s) noexcept { return s.impl_; }

    // The narrow text as pointer and byte count; a null string gives ("", 0).
    static const char* Data(const QORVAInfoString& s) noexcept {
        return s.impl_ != nullptr ? s.impl_->narrow.data() : "";
    }
    static std::size_t Size(const QORVAInfoString& s) noexcept {
        return s.impl_ != nullptr ? s.impl_->narrow.size() : 0;
    }

    // A string holding `text`, which must contain no NUL byte. Allocates the
    // body only; on failure `text` is left as it was.
    static QORVAInfoString Adopt(std::string&& text) {
        QORVAInfoString result;
        result.impl_ = new QORVAInfoStringImpl(std::move(text));
        return result;
    }

    // Same order as QORVAInfoString::compare, without the call through the
    // export table.
    static int Compare(const QORVAInfoString& a, const QORVAInfoString& b) noexcept {
        if (&a == &b) {
            return 0;
        }
        const std::size_t la = Size(a);
        const std::size_t lb = Size(b);
        if (la == 0) {
            return lb == 0 ? 0 : -1;
        }
        if (lb == 0) {
            return 1;
        }
        const int r = std::memcmp(Data(a), Data(b), la < lb ? la : lb);
        if (r != 0) {
            return r;
        }
        return la < lb ? -1 : (la > lb ? 1 : 0);
    }
};

// Orders meta-pair keys; only the sign of compare counts.
struct KeyLess {
    bool operator()(const QORVAInfoString& a, const QORVAInfoString& b) const noexcept {
        return QORVAInfoStringAccess::Compare(a, b) < 0;
    }
};

// Concatenation: the left text followed by the right, a null operand counting
// as empty. The result always has a body. Internal: not exported.
QORVAInfoString operator+(const QORVAInfoString& left, const QORVAInfoString& right);

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

#endif

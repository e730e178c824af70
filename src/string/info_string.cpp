// The narrow (UTF-8) side of QORVAInfoString.
#include "info_string_impl.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace Kestrane {
namespace Platform {
namespace QORVA {

namespace {

// Replaces the narrow text of an existing body. std::string::assign is safe
// when `text` points into `body.narrow` and gives the strong guarantee: the
// old text is only given up once the new one is in place, so the cache is
// emptied only after the copy has succeeded.
void Replace(QORVAInfoStringImpl& body, const char* text, std::size_t n) {
    body.narrow.assign(text, n);
    body.wide.clear();
}

} // namespace

QORVAInfoString::QORVAInfoString() noexcept : impl_(nullptr) {}

QORVAInfoString::QORVAInfoString(const char* text) : impl_(nullptr) {
    if (text != nullptr) {
        impl_ = new QORVAInfoStringImpl(std::string(text));
    }
}

QORVAInfoString::QORVAInfoString(const QORVAInfoString& other) : impl_(nullptr) {
    if (other.impl_ != nullptr) {
        // The narrow text only: a copy starts with an empty wide cache.
        impl_ = new QORVAInfoStringImpl(other.impl_->narrow);
    }
}

QORVAInfoString::QORVAInfoString(QORVAInfoString&& other) noexcept : impl_(other.impl_) {
    other.impl_ = nullptr;
}

QORVAInfoString::~QORVAInfoString() {
    delete impl_;
}

QORVAInfoString& QORVAInfoString::operator=(const QORVAInfoString& other) {
    if (other.impl_ == nullptr) {
        clear();
    } else if (impl_ != nullptr) {
        // Self-assignment lands here too and rewrites the text onto itself.
        Replace(*impl_, other.impl_->narrow.data(), other.impl_->narrow.size());
    } else {
        impl_ = new QORVAInfoStringImpl(other.impl_->narrow);
    }
    return *this;
}

QORVAInfoString& QORVAInfoString::operator=(QORVAInfoString&& other) noexcept {
    // Free first, then take: a self move-assignment leaves the string null.
    clear();
    impl_ = other.impl_;
    other.impl_ = nullptr;
    return *this;
}

QORVAInfoString& QORVAInfoString::operator+=(const QORVAInfoString& other) {
    return append(other);
}

void QORVAInfoString::SetString(const char* text) {
    if (text == nullptr) {
        clear();
    } else if (impl_ != nullptr) {
        Replace(*impl_, text, std::strlen(text));
    } else {
        impl_ = new QORVAInfoStringImpl(std::string(text));
    }
}

QORVAInfoString& QORVAInfoString::append(const QORVAInfoString& other) {
    // Joining in place instead of through two temporaries is unobservable:
    // std::string::append reads an aliased source correctly (s.append(s)
    // doubles s), raises the same std::length_error past max_size(), and
    // leaves the text as it was when it throws.
    if (impl_ == nullptr) {
        std::string joined(QORVAInfoStringAccess::Data(other), QORVAInfoStringAccess::Size(other));
        impl_ = new QORVAInfoStringImpl(std::move(joined));
    } else {
        if (other.impl_ != nullptr) {
            impl_->narrow.append(other.impl_->narrow);
        }
        impl_->wide.clear();
    }
    return *this;
}

void QORVAInfoString::clear() noexcept {
    delete impl_;
    impl_ = nullptr;
}

const char* QORVAInfoString::c_str() const noexcept {
    return impl_ != nullptr ? impl_->narrow.c_str() : nullptr;
}

QORVAInfoString::operator const char*() const noexcept {
    return c_str();
}

int QORVAInfoString::compare(const QORVAInfoString& other) const noexcept {
    return QORVAInfoStringAccess::Compare(*this, other);
}

bool QORVAInfoString::empty() const noexcept {
    return impl_ == nullptr || impl_->narrow.empty();
}

int QORVAInfoString::length() const noexcept {
    const std::size_t n = QORVAInfoStringAccess::Size(*this);
    return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

int QORVAInfoString::size() const noexcept {
    return length();
}

QORVAInfoString operator+(const QORVAInfoString& left, const QORVAInfoString& right) {
    const std::size_t nl = QORVAInfoStringAccess::Size(left);
    const std::size_t nr = QORVAInfoStringAccess::Size(right);
    std::string joined;
    // One buffer of the final size. Past max_size() the second append raises
    // std::string's own std::length_error.
    if (nr <= joined.max_size() - nl) {
        joined.reserve(nl + nr);
    }
    joined.append(QORVAInfoStringAccess::Data(left), nl);
    joined.append(QORVAInfoStringAccess::Data(right), nr);
    return QORVAInfoStringAccess::Adopt(std::move(joined));
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

// The narrow (UTF-8) side of QORVAInfoString.
#include "info_string_impl.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace Kestrane {
namespace Platform {
namespace QORVA {

namespace {

// Texts are bounded like std::string's, and refused with the same exception.
std::size_t MaxSize() noexcept {
    return std::string().max_size();
}

} // namespace

void CopyText(char* to, const char* from, std::size_t n) noexcept {
    constexpr std::size_t kLong = 2048; // below this, memcpy never uses rep movsb
    constexpr std::size_t kStep = 64;
    const std::uintptr_t ahead = (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) % 4096;
    if (n < kLong || ahead == 0 || ahead >= kStep) {
        std::memcpy(to, from, n);
        return;
    }
    // From the end back, which keeps the loads clear of the stores just made.
    std::size_t i = n;
    for (; i >= kStep; i -= kStep) {
        std::memcpy(to + i - kStep, from + i - kStep, kStep); // inlined as vector moves
    }
    std::memcpy(to, from, i);
}

QORVAInfoStringImpl* QORVAInfoStringImpl::Create(std::size_t capacity) {
    if (capacity > MaxSize()) {
        throw std::length_error("basic_string::_M_create");
    }
    void* memory = ::operator new(sizeof(QORVAInfoStringImpl) + capacity + 1);
    QORVAInfoStringImpl* body = new (memory) QORVAInfoStringImpl(capacity);
    body->SetSize(0);
    return body;
}

QORVAInfoStringImpl* QORVAInfoStringImpl::Create(const char* text, std::size_t n) {
    QORVAInfoStringImpl* body = Create(n);
    CopyText(body->text(), text, n);
    body->SetSize(n);
    return body;
}

WideCache* WideCache::Create(std::size_t capacity) {
    if (capacity > std::basic_string<QORVAWideChar>().max_size()) {
        throw std::length_error("basic_string::_M_create");
    }
    void* memory = ::operator new(sizeof(WideCache) + (capacity + 1) * sizeof(QORVAWideChar));
    WideCache* cache = new (memory) WideCache(capacity);
    cache->SetSize(0);
    return cache;
}

void WideCache::Destroy(WideCache* cache) noexcept {
    if (cache != nullptr) {
        cache->~WideCache();
        ::operator delete(cache);
    }
}

QORVAInfoStringImpl::~QORVAInfoStringImpl() {
    WideCache::Destroy(wide_);
}

WideCache& QORVAInfoStringImpl::Wide(std::size_t room) {
    if (wide_ == nullptr || wide_->capacity() < room) {
        WideCache* fresh = WideCache::Create(room);
        WideCache::Destroy(wide_);
        wide_ = fresh;
    }
    wide_->SetSize(0);
    return *wide_;
}

void QORVAInfoStringImpl::Destroy(QORVAInfoStringImpl* body) noexcept {
    if (body != nullptr) {
        body->~QORVAInfoStringImpl();
        ::operator delete(body);
    }
}

void InstallBody(QORVAInfoStringImpl*& body, QORVAInfoStringImpl* fresh) noexcept {
    // The cache's storage moves along for reuse; its text is stale.
    fresh->SwapWide(*body);
    QORVAInfoStringImpl::Destroy(body);
    fresh->ClearWide();
    body = fresh;
}

namespace {

// Sets the text of `body` (null or not) to the n bytes at `text`. The bytes
// may lie in the body's own text: they are moved within it when they fit,
// and copied out before the old body goes when they do not. Strong: on
// failure the string is as it was, cache included.
void AssignNarrow(QORVAInfoStringImpl*& body, const char* text, std::size_t n) {
    AssignWritten(body, n, [&](char* out) {
        const auto from = reinterpret_cast<std::uintptr_t>(text) - reinterpret_cast<std::uintptr_t>(out);
        if (from < n) {
            std::memmove(out, text, n); // from the text itself, never before it
        } else {
            CopyText(out, text, n);
        }
        return n;
    });
}

} // namespace

QORVAInfoString::QORVAInfoString() noexcept : impl_(nullptr) {}

QORVAInfoString::QORVAInfoString(const char* text) : impl_(nullptr) {
    if (text != nullptr) {
        impl_ = QORVAInfoStringImpl::Create(text, std::strlen(text));
    }
}

QORVAInfoString::QORVAInfoString(const QORVAInfoString& other) : impl_(nullptr) {
    if (other.impl_ != nullptr) {
        // The narrow text only: a copy starts with an empty wide cache.
        impl_ = QORVAInfoStringImpl::Create(other.impl_->text(), other.impl_->size());
    }
}

QORVAInfoString::QORVAInfoString(QORVAInfoString&& other) noexcept : impl_(other.impl_) {
    other.impl_ = nullptr;
}

QORVAInfoString::~QORVAInfoString() {
    QORVAInfoStringImpl::Destroy(impl_);
}

QORVAInfoString& QORVAInfoString::operator=(const QORVAInfoString& other) {
    if (other.impl_ == nullptr) {
        clear();
    } else {
        // Self-assignment lands here too and moves the text onto itself.
        AssignNarrow(impl_, other.impl_->text(), other.impl_->size());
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
    } else {
        AssignNarrow(impl_, text, std::strlen(text));
    }
}

QORVAInfoString& QORVAInfoString::append(const QORVAInfoString& other) {
    // Joining in place instead of through two temporaries is unobservable:
    // both texts are read before the old body goes (so s.append(s) doubles
    // s), and a failure leaves the text as it was.
    const char* tail = QORVAInfoStringAccess::Data(other);
    const std::size_t added = QORVAInfoStringAccess::Size(other);
    if (impl_ == nullptr) {
        impl_ = QORVAInfoStringImpl::Create(tail, added);
        return *this;
    }
    const std::size_t size = impl_->size();
    if (added > MaxSize() - size) {
        throw std::length_error("basic_string::append");
    }
    if (size + added <= impl_->capacity()) {
        CopyText(impl_->text() + size, tail, added); // never overlaps: it lands past the text
        impl_->SetSize(size + added);
        impl_->ClearWide();
    } else {
        // Geometric growth, as std::string does, so that appending in a loop
        // stays linear.
        const std::size_t doubled = impl_->capacity() > MaxSize() / 2 ? MaxSize() : 2 * impl_->capacity();
        QORVAInfoStringImpl* fresh = QORVAInfoStringImpl::Create(doubled > size + added ? doubled : size + added);
        CopyText(fresh->text(), impl_->text(), size);
        CopyText(fresh->text() + size, tail, added);
        fresh->SetSize(size + added);
        InstallBody(impl_, fresh);
    }
    return *this;
}

void QORVAInfoString::clear() noexcept {
    QORVAInfoStringImpl::Destroy(impl_);
    impl_ = nullptr;
}

const char* QORVAInfoString::c_str() const noexcept {
    return impl_ != nullptr ? impl_->text() : nullptr;
}

QORVAInfoString::operator const char*() const noexcept {
    return c_str();
}

int QORVAInfoString::compare(const QORVAInfoString& other) const noexcept {
    return QORVAInfoStringAccess::Compare(*this, other);
}

bool QORVAInfoString::empty() const noexcept {
    return impl_ == nullptr || impl_->size() == 0;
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
    if (nr > MaxSize() - nl) {
        throw std::length_error("basic_string::append");
    }
    QORVAInfoString joined = QORVAInfoStringAccess::WithCapacity(nl + nr);
    QORVAInfoStringImpl* body = QORVAInfoStringAccess::Body(joined);
    CopyText(body->text(), QORVAInfoStringAccess::Data(left), nl);
    CopyText(body->text() + nl, QORVAInfoStringAccess::Data(right), nr);
    body->SetSize(nl + nr);
    return joined;
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

// Private: the body of QORVAInfoString and the library's internal access to
// it. Nothing here is exported.
#ifndef QORVA_SRC_STRING_INFO_STRING_IMPL_H
#define QORVA_SRC_STRING_INFO_STRING_IMPL_H

#include <qorva.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace Kestrane {
namespace Platform {
namespace QORVA {

// The wide cache: UTF-16 units and a 0 unit after them, in one allocation
// with this header. Emptying it keeps the storage for the next fill.
class WideCache {
public:
    // An empty cache with room for `capacity` units (their values unset: the
    // converter writes them next). std::bad_alloc when memory is short;
    // std::length_error past what a std::basic_string of the units could hold.
    static WideCache* Create(std::size_t capacity);
    static void Destroy(WideCache* cache) noexcept;

    WideCache(const WideCache&) = delete;
    WideCache(WideCache&&) = delete;
    WideCache& operator=(const WideCache&) = delete;
    WideCache& operator=(WideCache&&) = delete;

    QORVAWideChar* data() noexcept { return reinterpret_cast<QORVAWideChar*>(this + 1); }
    const QORVAWideChar* c_str() const noexcept { return reinterpret_cast<const QORVAWideChar*>(this + 1); }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    // Ends the units after n of them (n <= capacity()).
    void SetSize(std::size_t n) noexcept {
        size_ = n;
        data()[n] = 0;
    }

private:
    explicit WideCache(std::size_t capacity) noexcept : size_(0), capacity_(capacity) {}
    ~WideCache() = default;

    std::size_t size_;
    std::size_t capacity_;
};

// The body: the narrow (UTF-8) text, the master copy, stored in the same
// allocation right after this header and followed by a NUL byte; then the
// wide cache, either empty or the UTF-16 form of the narrow text, made only
// when a wide read first asks for it. One allocation per string, and a
// header of three words, until the wide side is used.
//
// The narrow text never holds a NUL byte. Bodies are made only by Create and
// freed only by Destroy.
class QORVAInfoStringImpl {
public:
    // A body with room for `capacity` bytes of text, holding none yet.
    // std::bad_alloc when memory is short; std::length_error past what a
    // std::string could hold.
    static QORVAInfoStringImpl* Create(std::size_t capacity);
    // A body holding a copy of the n bytes at `text`, with no spare room.
    static QORVAInfoStringImpl* Create(const char* text, std::size_t n);
    static void Destroy(QORVAInfoStringImpl* body) noexcept;

    QORVAInfoStringImpl(const QORVAInfoStringImpl&) = delete;
    QORVAInfoStringImpl(QORVAInfoStringImpl&&) = delete;
    QORVAInfoStringImpl& operator=(const QORVAInfoStringImpl&) = delete;
    QORVAInfoStringImpl& operator=(QORVAInfoStringImpl&&) = delete;

    char* text() noexcept { return reinterpret_cast<char*>(this + 1); }
    const char* text() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    // Ends the text after n bytes (n <= capacity()).
    void SetSize(std::size_t n) noexcept {
        size_ = n;
        text()[n] = '\0';
    }

    // The wide cache, made on the first wide read; null until then. Emptying
    // it keeps its storage for the next fill.
    const WideCache* wide() const noexcept { return wide_; }
    bool WideEmpty() const noexcept { return wide_ == nullptr || wide_->empty(); }
    void ClearWide() noexcept {
        if (wide_ != nullptr) {
            wide_->SetSize(0);
        }
    }
    // The cache, empty, with room for `room` units: the one there if it has
    // the room, else a new one in its place (WideCache::Create's exceptions,
    // which leave the cache as it was).
    WideCache& Wide(std::size_t room);
    // Exchanges the caches of two bodies.
    void SwapWide(QORVAInfoStringImpl& other) noexcept {
        WideCache* w = wide_;
        wide_ = other.wide_;
        other.wide_ = w;
    }

private:
    explicit QORVAInfoStringImpl(std::size_t capacity) noexcept : size_(0), capacity_(capacity), wide_(nullptr) {}
    ~QORVAInfoStringImpl();

    std::size_t size_;
    std::size_t capacity_;
    WideCache* wide_;
};

// The library's own way into a string's body: lengths as size_t, and strings
// whose text is written in place.
class QORVAInfoStringAccess {
public:
    static QORVAInfoStringImpl* Body(const QORVAInfoString& s) noexcept { return s.impl_; }

    // The narrow text as pointer and byte count; a null string gives ("", 0).
    static const char* Data(const QORVAInfoString& s) noexcept { return s.impl_ != nullptr ? s.impl_->text() : ""; }
    static std::size_t Size(const QORVAInfoString& s) noexcept { return s.impl_ != nullptr ? s.impl_->size() : 0; }

    // A string with an empty text and room for `capacity` bytes, for the
    // caller to fill through Body() and SetSize().
    static QORVAInfoString WithCapacity(std::size_t capacity) {
        QORVAInfoString result;
        result.impl_ = QORVAInfoStringImpl::Create(capacity);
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

// Copies n bytes between buffers that do not overlap, as memcpy does, but
// not through memcpy where the destination lies less than 64 bytes past the
// source modulo 4096: from a few KiB up glibc's memcpy uses `rep movsb`,
// which on AMD Zen 3 runs about 20 times slower there (measured with glibc
// 2.36: 64 KiB in 39 us instead of 2, 4 KiB in 2.5 us instead of 0.1, for
// a destination 4 to 28 bytes ahead). Those copies go 64 bytes a step,
// from the end back.
void CopyText(char* to, const char* from, std::size_t n) noexcept;

// Puts `fresh` in the place of `body` (not null) and frees the old body;
// the wide cache's storage moves along, emptied.
void InstallBody(QORVAInfoStringImpl*& body, QORVAInfoStringImpl* fresh) noexcept;

// Sets the text of `body` (null or not) to the bytes that `write` writes to
// the char* it is given and counts, `size` at most; in the body's own storage
// where that has the room. Strong: the only step that can fail, making a
// larger body, comes before any change.
template <class Write> inline void AssignWritten(QORVAInfoStringImpl*& body, std::size_t size, Write write) {
    if (body != nullptr && size <= body->capacity()) {
        body->SetSize(write(body->text()));
        body->ClearWide();
    } else {
        QORVAInfoStringImpl* fresh = QORVAInfoStringImpl::Create(size);
        fresh->SetSize(write(fresh->text()));
        if (body == nullptr) {
            body = fresh; // a new string: no old body to hand over and free
        } else {
            InstallBody(body, fresh);
        }
    }
}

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

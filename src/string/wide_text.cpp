// The wide (UTF-16) side of QORVAInfoString. The narrow text stays the master
// copy: wide input is converted once at the write, wide output is converted on
// the first read and cached until the narrow text changes.
#include "info_string_impl.h"

#include <memory>
#include <string>
#include <utility>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "utf_convert.h"
#endif

namespace Kestrane {
namespace Platform {
namespace QORVA {

namespace {

#if defined(_WIN32)

// The system converters with CP_UTF8, flags 0 and input length -1: a size
// query, then a conversion into a buffer of exactly that size. Both count the
// terminator. Ill-formed input comes out as U+FFFD; 0 means failure.

// Sets `out` to the UTF-8 form of `text` (NUL-terminated); an empty text when
// the conversion fails. `out` changes only once the conversion has succeeded.
std::string Utf16ToUtf8(const wchar_t* text) {
    std::string out;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size > 0) {
        // The converted terminator lands on the string's own terminator slot.
        out.resize(static_cast<std::size_t>(size) - 1);
        if (WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr) == 0) {
            out.clear();
        }
    }
    return out;
}

// Fills the empty cache from the non-empty narrow text; leaves it empty when
// the conversion fails.
void FillCache(QORVAInfoStringImpl& body) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, body.narrow.c_str(), -1, nullptr, 0);
    if (size > 0) {
        body.wide.resize(static_cast<std::size_t>(size) - 1);
        if (MultiByteToWideChar(CP_UTF8, 0, body.narrow.c_str(), -1, &body.wide[0], size) == 0) {
            body.wide.clear();
        }
    }
}

#else

std::string Utf16ToUtf8(const char16_t* text) {
    const std::size_t n = std::char_traits<char16_t>::length(text);
    // Measured first so the text is written once into a buffer of its size.
    std::string out(qorva::utf::Utf8LengthOfUtf16(text, n), '\0');
    qorva::utf::Utf16ToUtf8(text, n, &out[0]);
    return out;
}

void FillCache(QORVAInfoStringImpl& body) {
    const std::string& narrow = body.narrow;
    body.wide.resize(qorva::utf::Utf16LengthOfUtf8(narrow.data(), narrow.size()));
    qorva::utf::Utf8ToUtf16(narrow.data(), narrow.size(), &body.wide[0]);
}

#endif

} // namespace

QORVAInfoString::QORVAInfoString(const QORVAWideChar* text) : impl_(nullptr) {
    if (text != nullptr) {
        impl_ = new QORVAInfoStringImpl(Utf16ToUtf8(text));
    }
}

void QORVAInfoString::SetStringW(const QORVAWideChar* text) {
    if (text == nullptr) {
        clear();
        return;
    }
    // Converted before anything changes, so `text` may point into this
    // string's own cache, and a failure leaves text and cache as they were.
    // Taking the converted buffer over, instead of copying it into the old
    // one, saves a copy and leaves the same text.
    std::string converted = Utf16ToUtf8(text);
    if (impl_ != nullptr) {
        impl_->narrow.swap(converted);
        impl_->wide.clear();
    } else {
        impl_ = new QORVAInfoStringImpl(std::move(converted));
    }
}

const QORVAWideChar* QORVAInfoString::c_strw() const {
    if (impl_ == nullptr) {
        return nullptr;
    }
    if (impl_->wide.empty() && !impl_->narrow.empty()) {
        // resize gives the strong guarantee: on std::bad_alloc the cache is
        // still empty and the next read tries again.
        FillCache(*impl_);
    }
    return impl_->wide.c_str();
}

QORVAInfoString::operator const QORVAWideChar*() const {
    return c_strw();
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

// The wide (UTF-16) side of QORVAInfoString. The narrow text stays the master
// copy: wide input is converted once at the write, wide output is converted on
// the first read and cached until the narrow text changes.
#include "info_string_impl.h"

#include <cstddef>
#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "utf/utf.h"
#endif

namespace Kestrane {
namespace Platform {
namespace QORVA {

namespace {

#if defined(_WIN32)

// The system converters with CP_UTF8, flags 0 and input length -1: a size
// query, then a conversion into a buffer of exactly that size. Both count the
// terminator. Ill-formed input comes out as U+FFFD; 0 means failure.

// Bytes of the UTF-8 form of `text`, without the terminator; 0 when the
// conversion fails. (`units` serves the portable converter only.)
std::size_t Utf8Size(const wchar_t* text, std::size_t& units) {
    units = 0;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    return size > 0 ? static_cast<std::size_t>(size) - 1 : 0;
}

// Writes the UTF-8 form of `text` into `out`, which has room for `size`
// bytes and a terminator; returns the bytes written (0 on failure).
std::size_t WriteUtf8(const wchar_t* text, std::size_t, char* out, std::size_t size) {
    const int written = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, static_cast<int>(size + 1), nullptr, nullptr);
    return written > 0 ? static_cast<std::size_t>(written) - 1 : 0;
}

// Fills the empty cache from the non-empty narrow text; leaves it empty when
// the conversion fails.
void FillCache(QORVAInfoStringImpl& body) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, body.text(), -1, nullptr, 0);
    if (size > 0) {
        WideString& wide = body.Wide();
        wide.resize(static_cast<std::size_t>(size) - 1);
        if (MultiByteToWideChar(CP_UTF8, 0, body.text(), -1, &wide[0], size) == 0) {
            wide.clear();
        }
    }
}

#else

// One pass finds the end of `text` and the UTF-8 size of what comes before.
std::size_t Utf8Size(const char16_t* text, std::size_t& units) {
    const qorva::utf::WideMeasure measure = qorva::utf::MeasureWideText(text);
    units = measure.units;
    return measure.bytes;
}

std::size_t WriteUtf8(const char16_t* text, std::size_t units, char* out, std::size_t size) {
    return qorva::utf::Utf16ToUtf8(text, units, out, size);
}

void FillCache(QORVAInfoStringImpl& body) {
    // A cheap count (the size if the text is well-formed, and often if not),
    // then one conversion that checks the rules as it goes; only where that
    // needs more room is the text measured exactly and converted again. The
    // cache is written once; a failed resize leaves it empty.
    WideString& wide = body.Wide();
    const std::size_t guess = qorva::utf::CountUtf16OfValidUtf8(body.text(), body.size());
    wide.resize(guess);
    std::size_t units = qorva::utf::Utf8ToUtf16(body.text(), body.size(), &wide[0], guess);
    if (units == qorva::utf::kNoRoom) {
        wide.clear();
        units = qorva::utf::MeasureUtf8(body.text(), body.size()).units;
        wide.resize(units);
        qorva::utf::Utf8ToUtf16(body.text(), body.size(), &wide[0], units);
    }
    wide.resize(units);
}

#endif

// Sets the text of `body` (null or not) to the UTF-8 form of `text`, which
// may point into the body's own cache: the conversion writes only the narrow
// text, and the cache is emptied afterwards. Strong: the only step that can
// fail, making a larger body, comes before any change.
void AssignFromWide(QORVAInfoStringImpl*& body, const QORVAWideChar* text) {
    std::size_t units = 0;
    const std::size_t size = Utf8Size(text, units);
    if (body != nullptr && size <= body->capacity()) {
        body->SetSize(WriteUtf8(text, units, body->text(), size));
        body->ClearWide();
    } else {
        QORVAInfoStringImpl* fresh = QORVAInfoStringImpl::Create(size);
        fresh->SetSize(WriteUtf8(text, units, fresh->text(), size));
        InstallBody(body, fresh);
    }
}

} // namespace

QORVAInfoString::QORVAInfoString(const QORVAWideChar* text) : impl_(nullptr) {
    if (text != nullptr) {
        AssignFromWide(impl_, text);
    }
}

void QORVAInfoString::SetStringW(const QORVAWideChar* text) {
    if (text == nullptr) {
        clear();
    } else {
        AssignFromWide(impl_, text);
    }
}

const QORVAWideChar* QORVAInfoString::c_strw() const {
    if (impl_ == nullptr) {
        return nullptr;
    }
    if (impl_->WideEmpty() && impl_->size() != 0) {
        // On std::bad_alloc the cache is still empty and the next read tries
        // again.
        FillCache(*impl_);
    }
    // An empty text (or a failed conversion) reads as a single 0 unit.
    static const QORVAWideChar kEmpty[1] = {0};
    return impl_->WideEmpty() ? kEmpty : impl_->wide()->c_str();
}

QORVAInfoString::operator const QORVAWideChar*() const {
    return c_strw();
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

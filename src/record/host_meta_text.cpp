// The host meta text: HostMeta{key::value,key::value,}
#include "meta_pair_map.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

namespace Kestrane {
namespace Platform {
namespace QORVA {

namespace {

using Pair = QORVAMetaPairMap::Map::value_type;

constexpr char kOpen[] = "HostMeta{";
constexpr std::size_t kOpenSize = sizeof(kOpen) - 1;
constexpr char kSeparator[] = "::";
constexpr std::size_t kSeparatorSize = sizeof(kSeparator) - 1;
// The bytes a pair adds besides its key and value: "::" and ",".
constexpr std::size_t kPieceFrame = kSeparatorSize + 1;

std::size_t SaturatingAdd(std::size_t a, std::size_t b) noexcept {
    return a > static_cast<std::size_t>(-1) - b ? static_cast<std::size_t>(-1) : a + b;
}

// The bytes a pair takes in the text. Keys and values are at most
// std::string's max_size() bytes each, so the sum cannot wrap.
std::size_t PieceSize(const Pair& pair) noexcept {
    return QORVAInfoStringAccess::Size(pair.first) + QORVAInfoStringAccess::Size(pair.second) + kPieceFrame;
}

// Asks for the key and value bodies of a pair ahead of their use.
void Prefetch(const Pair& pair) noexcept {
#if defined(__GNUC__)
    __builtin_prefetch(QORVAInfoStringAccess::Body(pair.first));
    __builtin_prefetch(QORVAInfoStringAccess::Body(pair.second));
#else
    (void)pair;
#endif
}

// A text written from both ends of one body: the head grows up from the
// start, the tail down from the end. Should they meet before the text is
// written (a body smaller than the text), the body is replaced by one twice
// as large (or as large as needed), as std::string grows, so writing stays
// linear.
class TwoEndedText {
public:
    // std::bad_alloc, or std::length_error past what a std::string can hold.
    explicit TwoEndedText(std::size_t capacity) : text_(QORVAInfoStringAccess::WithCapacity(capacity)) {
        Point(QORVAInfoStringAccess::Body(text_), 0, 0);
    }

    // Room for n more bytes at either end; fails like the constructor,
    // keeping what was written.
    void Reserve(std::size_t n) {
        if (n > static_cast<std::size_t>(tail_ - head_)) {
            Grow(n);
        }
    }
    // Each of these needs room reserved for it.
    void Append(const char* bytes, std::size_t n) noexcept {
        std::memcpy(head_, bytes, n);
        head_ += n;
    }
    void Append(char c) noexcept { *head_++ = c; }
    void Prepend(const char* bytes, std::size_t n) noexcept {
        tail_ -= n;
        std::memcpy(tail_, bytes, n);
    }
    void Prepend(char c) noexcept { *--tail_ = c; }

    void AppendPiece(const Pair& pair) {
        Reserve(PieceSize(pair));
        Append(QORVAInfoStringAccess::Data(pair.first), QORVAInfoStringAccess::Size(pair.first));
        Append(kSeparator, kSeparatorSize);
        Append(QORVAInfoStringAccess::Data(pair.second), QORVAInfoStringAccess::Size(pair.second));
        Append(',');
    }
    void PrependPiece(const Pair& pair) {
        Reserve(PieceSize(pair));
        Prepend(',');
        Prepend(QORVAInfoStringAccess::Data(pair.second), QORVAInfoStringAccess::Size(pair.second));
        Prepend(kSeparator, kSeparatorSize);
        Prepend(QORVAInfoStringAccess::Data(pair.first), QORVAInfoStringAccess::Size(pair.first));
    }

    // The head followed by the tail, in a body of exactly that size: the
    // body written, when the two ends met, else a copy.
    QORVAInfoString Finish() {
        const std::size_t head = HeadSize();
        const std::size_t tail = TailSize();
        if (head_ == tail_) {
            body_->SetSize(head + tail);
            return static_cast<QORVAInfoString&&>(text_);
        }
        QORVAInfoString exact = QORVAInfoStringAccess::WithCapacity(head + tail);
        QORVAInfoStringImpl* body = QORVAInfoStringAccess::Body(exact);
        std::memcpy(body->text(), body_->text(), head);
        std::memcpy(body->text() + head, tail_, tail);
        body->SetSize(head + tail);
        return exact;
    }

private:
    std::size_t HeadSize() const noexcept { return static_cast<std::size_t>(head_ - body_->text()); }
    std::size_t TailSize() const noexcept { return static_cast<std::size_t>(end_ - tail_); }

    void Point(QORVAInfoStringImpl* body, std::size_t head, std::size_t tail) noexcept {
        body_ = body;
        head_ = body->text() + head;
        end_ = body->text() + body->capacity();
        tail_ = end_ - tail;
    }

    void Grow(std::size_t n) {
        const std::size_t head = HeadSize();
        const std::size_t tail = TailSize();
        const std::size_t capacity = body_->capacity();
        const std::size_t doubled = SaturatingAdd(capacity, capacity);
        const std::size_t needed = SaturatingAdd(head + tail, n);
        const std::size_t max_size = std::string().max_size();
        std::size_t grown = doubled > needed ? doubled : needed;
        if (grown > max_size && needed <= max_size) {
            grown = max_size;
        }
        // Past max_size this raises std::string's std::length_error.
        QORVAInfoString bigger = QORVAInfoStringAccess::WithCapacity(grown);
        QORVAInfoStringImpl* body = QORVAInfoStringAccess::Body(bigger);
        std::memcpy(body->text(), body_->text(), head);
        std::memcpy(body->text() + grown - tail, tail_, tail);
        text_ = static_cast<QORVAInfoString&&>(bigger);
        Point(body, head, tail);
    }

    QORVAInfoString text_;
    QORVAInfoStringImpl* body_;
    char* head_;
    char* tail_;
    char* end_;
};

} // namespace

QORVAInfoString QORVAInfoManager::QORVAInfo::GetProductInfoMetaPair() {
    if (metaPairs == nullptr || metaPairs->pairs.empty()) {
        return QORVAInfoString(""); // an empty text, never a null string
    }
    const QORVAMetaPairMap::Map& pairs = metaPairs->pairs;

    // One walk, which reads each key and value once, for its size and its
    // bytes together: past the caches, measuring in one walk and writing in
    // a second missed on every node and body twice. The walk runs from both
    // ends at once, the next pair of each end fetched while the current ones
    // are written, so that two chains of cache misses overlap; the tail of
    // the text is written backwards from the end of the body.
    //
    // The map counts the bytes of its keys and values as pairs arrive, so
    // the body is made at the text's exact size, whatever the pairs' sizes,
    // and the text is written straight into its result: the one request for
    // memory is the size of the text. Walking the record's own map instead
    // of a copy of it is unobservable, since nothing here writes to the
    // record.
    const std::size_t count = pairs.size();
    TwoEndedText text(kOpenSize + 1 + count * kPieceFrame + metaPairs->TextBytes());
    text.Reserve(kOpenSize + 1);
    text.Append(kOpen, kOpenSize);
    text.Prepend('}');

    // [head, tail] are the pairs left to write, both ends included.
    auto head = pairs.begin();
    auto tail = std::prev(pairs.end());
    std::size_t left = count;
    while (left >= 2) {
        const Pair& front = *head;
        const Pair& back = *tail;
        left -= 2;
        if (left > 0) {
            Prefetch(*++head);
            Prefetch(*--tail);
        }
        text.AppendPiece(front);
        text.PrependPiece(back);
    }
    if (left == 1) {
        text.AppendPiece(*head);
    }
    return text.Finish();
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

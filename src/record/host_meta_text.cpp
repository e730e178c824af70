// The host meta text: HostMeta{key::value,key::value,}
#include "meta_pair_map.h"

#include <cstddef>
#include <cstring>

namespace Kestrane {
namespace Platform {
namespace QORVA {

namespace {

constexpr char kOpen[] = "HostMeta{";
constexpr std::size_t kOpenSize = sizeof(kOpen) - 1;
constexpr char kSeparator[] = "::";
constexpr std::size_t kSeparatorSize = sizeof(kSeparator) - 1;

std::size_t SaturatingAdd(std::size_t a, std::size_t b) noexcept {
    return a > static_cast<std::size_t>(-1) - b ? static_cast<std::size_t>(-1) : a + b;
}

} // namespace

QORVAInfoString QORVAInfoManager::QORVAInfo::GetProductInfoMetaPair() {
    if (metaPairs == nullptr || metaPairs->pairs.empty()) {
        return QORVAInfoString(""); // an empty text, never a null string
    }
    const QORVAMetaPairMap::Map& pairs = metaPairs->pairs;

    // The text is measured first and written into one buffer of exactly that
    // size: linear in its length. Walking the record's own map instead of a
    // copy of it is unobservable, since nothing here writes to the record.
    std::size_t total = kOpenSize + 1; // "HostMeta{" and "}"
    for (const auto& pair : pairs) {
        total = SaturatingAdd(total, QORVAInfoStringAccess::Size(pair.first));
        total = SaturatingAdd(total, QORVAInfoStringAccess::Size(pair.second));
        total = SaturatingAdd(total, kSeparatorSize + 1);
    }
    // Past what a std::string could hold, WithCapacity raises the same
    // std::length_error.
    QORVAInfoString result = QORVAInfoStringAccess::WithCapacity(total);
    QORVAInfoStringImpl* body = QORVAInfoStringAccess::Body(result);
    char* out = body->text();
    const auto put = [&out](const char* bytes, std::size_t n) {
        std::memcpy(out, bytes, n);
        out += n;
    };
    put(kOpen, kOpenSize);
    for (const auto& pair : pairs) {
        put(QORVAInfoStringAccess::Data(pair.first), QORVAInfoStringAccess::Size(pair.first));
        put(kSeparator, kSeparatorSize);
        put(QORVAInfoStringAccess::Data(pair.second), QORVAInfoStringAccess::Size(pair.second));
        *out++ = ',';
    }
    *out++ = '}';
    body->SetSize(total);
    return result;
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

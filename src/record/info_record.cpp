// QORVAInfoManager::QORVAInfo: three texts and the meta pairs.
#include "meta_pair_map.h"

#include <memory>
#include <utility>

namespace Kestrane {
namespace Platform {
namespace QORVA {

using QORVAInfo = QORVAInfoManager::QORVAInfo;

namespace {

// How far the merge steps the destination cursor before it searches the
// tree instead: small gaps cost a few steps, large ones O(log m).
constexpr int kMaxLinearSteps = 8;

// Positions `hint` at the first key of `map` not before `key`, starting from
// a cursor that never lies past that place.
QORVAMetaPairMap::Map::iterator Advance(QORVAMetaPairMap::Map& map, QORVAMetaPairMap::Map::iterator hint,
                                        const QORVAInfoString& key) {
    const KeyLess less;
    for (int i = 0; i < kMaxLinearSteps; ++i) {
        if (hint == map.end() || !less(hint->first, key)) {
            return hint;
        }
        ++hint;
    }
    return map.lower_bound(key);
}

} // namespace

QORVAInfo::QORVAInfo() : text1(""), text2(""), text3(""), metaPairs(nullptr) {}

QORVAInfo::QORVAInfo(const QORVAInfo& other)
    : text1(other.text1), text2(other.text2), text3(other.text3), metaPairs(nullptr) {
    if (other.metaPairs != nullptr) {
        // std::map's copy frees what it made when a node copy throws; the
        // texts above are members and are destroyed by the language.
        metaPairs = new QORVAMetaPairMap(*other.metaPairs);
    }
}

QORVAInfo::~QORVAInfo() {
    delete metaPairs;
    metaPairs = nullptr;
}

QORVAInfo& QORVAInfo::operator=(const QORVAInfo& other) {
    text1 = other.text1;
    text2 = other.text2;
    text3 = other.text3;
    if (other.metaPairs == nullptr || other.metaPairs->pairs.empty() || this == &other) {
        // Self-assignment merges every key into itself: nothing to add.
        return *this;
    }
    // The source's pairs are walked directly rather than through a copy: the
    // source is only read, no insertion into the destination touches it
    // (self-assignment returned above), and the pairs merged before a failure
    // are the same either way.
    //
    // Both maps are ordered alike, so the insertion point only moves forward:
    // merging n pairs into m costs O(n + m), with O(log m) searches when the
    // destination has long runs of keys the source lacks.
    if (metaPairs == nullptr) {
        metaPairs = new QORVAMetaPairMap;
    }
    QORVAMetaPairMap::Map& dst = metaPairs->pairs;
    const KeyLess less;
    auto hint = dst.begin();
    for (const auto& pair : other.metaPairs->pairs) {
        hint = Advance(dst, hint, pair.first);
        if (hint != dst.end() && !less(pair.first, hint->first)) {
            continue; // present: the destination's value wins
        }
        RequireRoomForOneMore(dst);
        hint = dst.emplace_hint(hint, pair.first, pair.second);
        metaPairs->Counted(*hint);
        ++hint;
    }
    return *this;
}

bool QORVAInfo::AddProductInfoMetaPair(QORVAInfoString key, QORVAInfoString value) {
    if (metaPairs == nullptr) {
        metaPairs = new QORVAMetaPairMap;
    }
    // `key` and `value` are this call's own copies, so they move into the
    // node instead of being copied once more.
    if (const auto* added = InsertIfAbsent(metaPairs->pairs, std::move(key), std::move(value))) {
        metaPairs->Counted(*added);
    }
    return true;
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

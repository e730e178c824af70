// Private: the meta-pair map behind QORVAInfoManager::QORVAInfo::metaPairs.
#ifndef QORVA_SRC_RECORD_META_PAIR_MAP_H
#define QORVA_SRC_RECORD_META_PAIR_MAP_H

#include "../string/info_string_impl.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace Kestrane {
namespace Platform {
namespace QORVA {

// Keys are unique under QORVAInfoString::compare (a null key and an empty
// key are one key). Keys and values keep their null/empty/text form.
class QORVAMetaPairMap {
public:
    using Map = std::map<QORVAInfoString, QORVAInfoString, KeyLess>;
    Map pairs;
};

// std::map itself does not refuse an insertion at max_size(); the record
// does, with the message its callers are promised.
template <class MapType> void RequireRoomForOneMore(const MapType& map) {
    if (map.size() >= map.max_size()) {
        throw std::length_error("map/set too long");
    }
}

// Adds the pair unless its key is present, moving `key` and `value` into the
// node. Strong: a map at its maximum size refuses a new key before anything
// changes, and a node that cannot be allocated leaves both map and
// arguments as they were.
template <class MapType> void InsertIfAbsent(MapType& map, QORVAInfoString&& key, QORVAInfoString&& value) {
    const auto pos = map.lower_bound(key);
    if (pos != map.end() && !map.key_comp()(key, pos->first)) {
        return;
    }
    RequireRoomForOneMore(map);
    map.emplace_hint(pos, std::move(key), std::move(value));
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

#endif

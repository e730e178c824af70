// Private: the meta-pair map behind QORVAInfoManager::QORVAInfo::metaPairs.
#ifndef QORVA_SRC_RECORD_META_PAIR_MAP_H
#define QORVA_SRC_RECORD_META_PAIR_MAP_H

#include "../string/info_string_impl.h"

#include <map>
#include <stdexcept>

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

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

#endif

// Private: the library's own way into the store. Nothing here is exported.
#ifndef QORVA_SRC_STORE_INFO_MANAGER_ACCESS_H
#define QORVA_SRC_STORE_INFO_MANAGER_ACCESS_H

#include <qorva.h>

namespace Kestrane {
namespace Platform {
namespace QORVA {

class QORVAInfoManagerAccess {
public:
    // The stored record itself, for reads that need no copy of it. No lock
    // guards it: like GetQORVAInfo, a read may overlap other reads, and the
    // callers keep SetQORVAInfo from overlapping any call on the store.
    static QORVAInfoManager::QORVAInfo& Stored(QORVAInfoManager& store) noexcept { return store.storedInfo; }
};

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

#endif

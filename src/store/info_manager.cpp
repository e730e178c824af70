// The process-wide store.
#include <qorva.h>

namespace Kestrane {
namespace Platform {
namespace QORVA {

QORVAInfoManager::QORVAInfoManager() = default;

QORVAInfoManager::~QORVAInfoManager() = default;

QORVAInfoManager& QORVAInfoManager::Instance() {
    // A function-local static: the language's guarded initialisation builds
    // it once, makes racing callers wait, and leaves it unbuilt when the
    // constructor throws so that the next call tries again. Its destructor
    // goes on this module's exit-time list (run at unload or process end).
    // std::call_once is avoided: some implementations hang after a throwing
    // first call.
    static QORVAInfoManager instance;
    return instance;
}

void QORVAInfoManager::GetQORVAInfo(QORVAInfo& info) {
    info = storedInfo;
}

void QORVAInfoManager::SetQORVAInfo(const QORVAInfo& info) {
    storedInfo = info;
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

// The plain entry points, exported under bare names for lookup at run time.
#include <qorva.h>

#include <utility>

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;

extern "C" {

QORVA_API void GetQORVAInfoFunc(QORVAInfoManager::QORVAInfo& record) {
    QORVAInfoManager::Instance().GetQORVAInfo(record);
}

QORVA_API void SetQORVAInfoFunc(const QORVAInfoManager::QORVAInfo& record) {
    QORVAInfoManager::Instance().SetQORVAInfo(record);
}

QORVA_API void GetQORVAProductInfoFunc(QORVAInfoString& text) {
    QORVAInfoManager::QORVAInfo local;
    QORVAInfoManager::Instance().GetQORVAInfo(local);
    // Everything that can fail is above: `text` changes only by this move.
    text = local.GetProductInfoMetaPair();
}

} // extern "C"

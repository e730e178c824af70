// The plain entry points, exported under bare names for lookup at run time.
#include <qorva.h>

#include "info_manager_access.h"

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoManagerAccess;
using Kestrane::Platform::QORVA::QORVAInfoString;

extern "C" {

QORVA_API void GetQORVAInfoFunc(QORVAInfoManager::QORVAInfo& record) {
    QORVAInfoManager::Instance().GetQORVAInfo(record);
}

QORVA_API void SetQORVAInfoFunc(const QORVAInfoManager::QORVAInfo& record) {
    QORVAInfoManager::Instance().SetQORVAInfo(record);
}

QORVA_API void GetQORVAProductInfoFunc(QORVAInfoString& text) {
    // The stored record renders itself, through the same code as any
    // record's GetProductInfoMetaPair, instead of a local copy of it being
    // made and rendered. No caller can tell the two apart: the stored record
    // is only read either way, so the text is the same, a failure raises the
    // same exceptions (std::bad_alloc, or std::string's length_error for a
    // text too long) and leaves the same state (`text` unchanged, nothing
    // leaked, the store as it was). Only the copy's cost goes: about three
    // allocations per pair, and with them most of the places where an
    // allocation could fail.
    //
    // Like GetQORVAInfo, this read takes no lock and may overlap other reads.
    // Everything that can fail happens before `text` changes by the move.
    text = QORVAInfoManagerAccess::Stored(QORVAInfoManager::Instance()).GetProductInfoMetaPair();
}

} // extern "C"

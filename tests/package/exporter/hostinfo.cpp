/*
 * Puts the pair in a fresh record, stores that record, then reads the stored text back for the
 * caller.
 */
#include "hostinfo.h"

Kestrane::Platform::QORVA::QORVAInfoString HostinfoPublish(const char* key, const char* value) {
    Kestrane::Platform::QORVA::QORVAInfoManager::QORVAInfo info;
    info.AddProductInfoMetaPair(key, value);
    SetQORVAInfoFunc(info);
    Kestrane::Platform::QORVA::QORVAInfoString text;
    GetQORVAProductInfoFunc(text);
    return text;
}

/*
 * Stores a record with one pair, reads the host meta text back and exits with 0 only on an exact
 * match.
 */
#include <qorva.h>

#include <cstdio>
#include <cstring>

int main() {
    Kestrane::Platform::QORVA::QORVAInfoManager::QORVAInfo info;
    info.AddProductInfoMetaPair("consumer", "ok");
    SetQORVAInfoFunc(info);
    Kestrane::Platform::QORVA::QORVAInfoString text;
    GetQORVAProductInfoFunc(text);
    std::printf("%s\n", text.c_str());
    return std::strcmp(text.c_str(), "HostMeta{consumer::ok,}") == 0 ? 0 : 1;
}

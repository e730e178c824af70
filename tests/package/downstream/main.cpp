/*
 * Publishes one pair through HostinfoPublish and exits with 0 only when the returned text matches.
 */
#include <hostinfo.h>

#include <cstdio>
#include <cstring>

int main() {
    Kestrane::Platform::QORVA::QORVAInfoString text = HostinfoPublish("exported", "ok");
    std::printf("%s\n", text.c_str());
    return std::strcmp(text.c_str(), "HostMeta{exported::ok,}") == 0 ? 0 : 1;
}

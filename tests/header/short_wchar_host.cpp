// A host built with -fshort-wchar, whose wchar_t is 16 bits wide: the wide
// API still takes char16_t on Linux, so these calls reach the library's
// exports. Exits with 0 when the text comes back through both sides.
#include <qorva.h>

#include <cstdio>
#include <cstring>

static_assert(sizeof(wchar_t) == 2, "built with -fshort-wchar");

int main() {
    using Kestrane::Platform::QORVA::QORVAInfoString;
    using Kestrane::Platform::QORVA::QORVAWideChar;
    const QORVAWideChar wide[] = {u'w', u'i', u'd', u'e', u' ', 0x00FC, 0};
    QORVAInfoString text(wide);
    QORVAInfoString again;
    again.SetStringW(text.c_strw());
    const QORVAWideChar* back = again;
    bool same = back != nullptr;
    for (int i = 0; same && i < 7; ++i) {
        same = back[i] == wide[i];
    }
    std::printf("%s\n", again.c_str());
    return same && std::strcmp(again.c_str(), "wide \xC3\xBC") == 0 ? 0 : 1;
}

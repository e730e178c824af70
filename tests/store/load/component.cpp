// A host component that uses qorva, for the load and unload tests: loading
// this module loads qorva with it, unloading it unloads qorva.
#include <qorva.h>

#include <cstddef>
#include <cstring>

#if defined(_WIN32)
#define COMPONENT_API extern "C" __declspec(dllexport)
#else
#define COMPONENT_API extern "C" __attribute__((visibility("default")))
#endif

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;

namespace {

void CopyOut(const QORVAInfoString& s, char* out, std::size_t size) {
    const char* text = s.c_str() != nullptr ? s.c_str() : "(null)";
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

} // namespace

// Reads the host meta text of the store, fills the store, and reads it again.
COMPONENT_API void QorvaComponentRun(char* before, char* after, std::size_t size) {
    QORVAInfoString text;
    GetQORVAProductInfoFunc(text);
    CopyOut(text, before, size);
    QORVAInfoManager::QORVAInfo info;
    info.text1.SetString("a product name long enough to need heap storage");
    for (int i = 0; i < 10; ++i) {
        char key[] = "key-0 long enough to need heap storage";
        key[4] = static_cast<char>('0' + i);
        info.AddProductInfoMetaPair(key, "a value long enough to need heap storage");
    }
    SetQORVAInfoFunc(info);
    GetQORVAProductInfoFunc(text);
    CopyOut(text, after, size);
}

// An example host: builds a record from its command line, hands it to the
// process-wide store through SetQORVAInfoFunc found by its bare name at run
// time, reads it back with GetQORVAInfoFunc and prints the stored texts and
// the host meta text from GetQORVAProductInfoFunc.
//
//   qorva_example_host [--text1 T] [--text2 T] [--text3 T] [key=value ...]
#include <qorva.h>

#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;

namespace {

const char kUsage[] = "usage: qorva_example_host [--text1 TEXT] [--text2 TEXT] [--text3 TEXT] [KEY=VALUE ...]\n"
                      "Hands a record to the qorva store and prints what the store then holds.\n";

// Finds an entry point of the loaded library by its bare name.
void* FindEntry(const char* name) {
#if defined(_WIN32)
    HMODULE module = GetModuleHandleA("qorva.dll");
    return module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
#else
    return dlsym(RTLD_DEFAULT, name);
#endif
}

template <class Function> Function* Entry(Function*, const char* name) {
    return reinterpret_cast<Function*>(FindEntry(name));
}

const char* Show(const QORVAInfoString& s) {
    return s.c_str() != nullptr ? s.c_str() : "(null)";
}

} // namespace

int main(int argc, char** argv) {
    QORVAInfoManager::QORVAInfo record;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        QORVAInfoString* text = nullptr;
        if (std::strcmp(arg, "--text1") == 0) {
            text = &record.text1;
        } else if (std::strcmp(arg, "--text2") == 0) {
            text = &record.text2;
        } else if (std::strcmp(arg, "--text3") == 0) {
            text = &record.text3;
        }
        if (text != nullptr) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qorva_example_host: %s needs a value (see --help)\n", arg);
                return 2;
            }
            text->SetString(argv[++i]);
            continue;
        }
        if (arg[0] == '-' && arg[1] == '-') {
            std::fprintf(stderr, "qorva_example_host: unknown option %s (see --help)\n", arg);
            return 2;
        }
        const char* equals = std::strchr(arg, '=');
        if (equals == nullptr) {
            std::fprintf(stderr, "qorva_example_host: expected KEY=VALUE, got \"%s\" (see --help)\n", arg);
            return 2;
        }
        const std::string key(arg, static_cast<std::size_t>(equals - arg));
        record.AddProductInfoMetaPair(key.c_str(), equals + 1);
    }

    auto* set_info = Entry(&SetQORVAInfoFunc, "SetQORVAInfoFunc");
    auto* get_info = Entry(&GetQORVAInfoFunc, "GetQORVAInfoFunc");
    auto* get_product_info = Entry(&GetQORVAProductInfoFunc, "GetQORVAProductInfoFunc");
    if (set_info == nullptr || get_info == nullptr || get_product_info == nullptr) {
        std::fputs("qorva_example_host: the qorva entry points were not found\n", stderr);
        return 1;
    }

    set_info(record);
    QORVAInfoManager::QORVAInfo stored;
    get_info(stored);
    QORVAInfoString meta;
    get_product_info(meta);

    std::printf("text1: %s\ntext2: %s\ntext3: %s\nhost meta text: %s\n", Show(stored.text1), Show(stored.text2),
                Show(stored.text3), Show(meta));
    return 0;
}

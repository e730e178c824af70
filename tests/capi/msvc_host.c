// A host built as MSVC builds one (clang-cl, the MSVC ABI, lld-link) and
// linked with an import library made from the qorva_c.def shipped beside
// the DLL, with nothing of MinGW's in it. It has no C runtime either, since
// none is installed here: the few kernel32 functions it needs are declared
// below and it starts at host_start. It prints text1, the store's host meta
// text, the library's version and the text of QORVA_BAD_ARGUMENT, each on a
// line, and exits with 0, or with 1 when a call fails or the library's
// version number is not the header's.
#include <qorva_c.h>

typedef void* HANDLE;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned status);

static void write_line(const char* text, size_t size) {
    unsigned long written = 0;
    HANDLE out = GetStdHandle((unsigned long)-11); // STD_OUTPUT_HANDLE
    WriteFile(out, text, (unsigned long)size, &written, 0);
    WriteFile(out, "\n", 1, &written, 0);
}

static size_t length(const char* text) {
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

void host_start(void) {
    // L"é" and U+1F600 as UTF-16, the host's own wide characters.
    static const wchar_t key[] = {0x00E9, 0};
    static const wchar_t value[] = {0xD83D, 0xDE00, 0};
    qorva_record* record = 0;
    qorva_record* stored = 0;
    char text[64];
    size_t needed = 0;
    if (qorva_record_new(&record) != QORVA_OK || qorva_record_set_text(record, QORVA_TEXT1, "MSVC host") != QORVA_OK ||
        qorva_record_add_pair(record, "msvc", "1") != QORVA_OK ||
        qorva_record_add_pair_w(record, (const uint16_t*)key, (const uint16_t*)value) != QORVA_OK ||
        qorva_store_set(record) != QORVA_OK || qorva_record_new(&stored) != QORVA_OK ||
        qorva_store_get(stored) != QORVA_OK) {
        ExitProcess(1);
    }
    qorva_record_free(record);
    if (qorva_record_text(stored, QORVA_TEXT1, text, sizeof text, &needed) != QORVA_OK) {
        ExitProcess(1);
    }
    write_line(text, needed - 1);
    qorva_record_free(stored);
    if (qorva_store_host_meta_text(text, sizeof text, &needed) != QORVA_OK) {
        ExitProcess(1);
    }
    write_line(text, needed - 1);
    if (qorva_c_version() != QORVA_C_VERSION_NUMBER) {
        ExitProcess(1);
    }
    write_line(qorva_c_version_string(), length(qorva_c_version_string()));
    write_line(qorva_status_string(QORVA_BAD_ARGUMENT), length(qorva_status_string(QORVA_BAD_ARGUMENT)));
    ExitProcess(0);
}

// A host whose global object calls the three entry points from its
// destructor, after main has returned, and never called Instance() before
// the store was built. On Linux the store, built later, is destroyed
// first: the late calls must find an empty record (null texts, no pairs),
// not freed memory. On Windows the host's statics go before the library is
// unloaded, so they still find the stored record. Exits with 1 when the
// late calls read anything else.
#include <qorva.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;

const char kText1[] = "a product name long enough for the heap";
const char kValue[] = "a value long enough for the heap";

const char* Show(const QORVAInfoString& s) {
    return s.c_str() != nullptr ? s.c_str() : "(null)";
}

void Expect(const char* what, const QORVAInfoString& got, const char* expected) {
    std::printf("%s: %s\n", what, Show(got));
    if (std::strcmp(Show(got), expected) != 0) {
        std::printf("expected %s: %s\n", what, expected);
        std::fflush(stdout);
        std::_Exit(1);
    }
}

class LateUser {
public:
    LateUser() = default;
    LateUser(const LateUser&) = delete;
    LateUser& operator=(const LateUser&) = delete;
    ~LateUser() {
#if defined(_WIN32)
        const char* text1 = kText1;
        const char* pairs = "HostMeta{alpha::a value long enough for the heap,late::1,}";
#else
        const char* text1 = "(null)";
        const char* pairs = "HostMeta{late::1,}";
#endif
        QORVAInfoManager::QORVAInfo record;
        record.AddProductInfoMetaPair("late", "1");
        GetQORVAInfoFunc(record);
        Expect("late text1", record.text1, text1);
        SetQORVAInfoFunc(record);
        Expect("late record pairs", record.GetProductInfoMetaPair(), pairs);
        QORVAInfoString text("previous text, long enough for the heap");
        GetQORVAProductInfoFunc(text);
        Expect("late host meta text", text, pairs);
        std::printf("late calls done\n");
        std::fflush(stdout);
    }
};

LateUser g_late_user;

} // namespace

int main() {
    QORVAInfoManager::QORVAInfo record;
    record.text1.SetString(kText1);
    record.AddProductInfoMetaPair("alpha", kValue);
    SetQORVAInfoFunc(record);
    QORVAInfoString text;
    GetQORVAProductInfoFunc(text);
    Expect("host meta text in main", text, "HostMeta{alpha::a value long enough for the heap,}");
    return 0;
}

// The entry points found by their bare names at run time, in the shipped
// library, and nothing internal found there.
#include <qorva.h>

#include "../support/test_records.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;
using qorva_test::Add;
using qorva_test::OptText;
using qorva_test::QORVAInfo;
using qorva_test::Text;

// Returns the address of an exported name, or null when the library does not export it. Both
// branches only look at a library that is already loaded and never load one, so the answer
// concerns the copy this program is using.
void* Find(const char* name) {
#if defined(_WIN32)
    HMODULE module = GetModuleHandleA("qorva.dll");
    EXPECT_NE(module, nullptr);
    return reinterpret_cast<void*>(GetProcAddress(module, name));
#else
    // RTLD_NOLOAD still adds a reference when it finds the library, which the dlclose below gives
    // back. The symbol outlives that call because the program's own reference keeps the library
    // loaded.
    void* module = dlopen(QORVA_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(module, nullptr) << dlerror();
    void* symbol = dlsym(module, name);
    dlclose(module);
    return symbol;
#endif
}

// The first argument serves only to deduce the function's type from the header's declaration; its
// value is ignored. The cast checks nothing, so the name must belong to that same function.
template <class Function> Function* Lookup(Function*, const char* name) {
    return reinterpret_cast<Function*>(Find(name));
}

TEST(Lookup, TheThreeEntryPointsByBareName) {
    auto* get_info = Lookup(&GetQORVAInfoFunc, "GetQORVAInfoFunc");
    auto* set_info = Lookup(&SetQORVAInfoFunc, "SetQORVAInfoFunc");
    auto* get_product_info = Lookup(&GetQORVAProductInfoFunc, "GetQORVAProductInfoFunc");
    ASSERT_NE(get_info, nullptr);
    ASSERT_NE(set_info, nullptr);
    ASSERT_NE(get_product_info, nullptr);
    static_assert(std::is_same<decltype(get_info), void (*)(QORVAInfoManager::QORVAInfo&)>::value, "");

    QORVAInfo in;
    in.text2.SetString("looked up");
    Add(in, {{"found", "yes"}});
    set_info(in);
    QORVAInfo via_instance;
    QORVAInfoManager::Instance().GetQORVAInfo(via_instance);
    EXPECT_EQ(Text(via_instance.text2), OptText("looked up"));
    QORVAInfo via_function;
    get_info(via_function);
    EXPECT_EQ(Text(via_function.text2), OptText("looked up"));
    // The store keeps the pairs of the other tests, which may run first.
    QORVAInfoString text;
    get_product_info(text);
    ASSERT_NE(text.c_str(), nullptr);
    EXPECT_NE(std::string(text.c_str()).find("found::yes,"), std::string::npos) << text.c_str();
}

TEST(Lookup, TheHeadersFunctionTypesAreTheEntryPoints) {
    // decltype of a function's name is a function type, not a pointer, so the header's types are
    // function types too. That is why the casts below add the asterisk.
    static_assert(std::is_same<decltype(GetQORVAInfoFunc), GetQORVAInfoFuncType>::value, "");
    static_assert(std::is_same<decltype(SetQORVAInfoFunc), SetQORVAInfoFuncType>::value, "");
    static_assert(std::is_same<decltype(GetQORVAProductInfoFunc), GetQORVAProductInfoFuncType>::value, "");
    auto* set_info = reinterpret_cast<SetQORVAInfoFuncType*>(Find("SetQORVAInfoFunc"));
    auto* get_info = reinterpret_cast<GetQORVAInfoFuncType*>(Find("GetQORVAInfoFunc"));
    auto* get_product_info = reinterpret_cast<GetQORVAProductInfoFuncType*>(Find("GetQORVAProductInfoFunc"));
    ASSERT_NE(set_info, nullptr);
    ASSERT_NE(get_info, nullptr);
    ASSERT_NE(get_product_info, nullptr);

    QORVAInfo in;
    in.text3.SetString("typed");
    Add(in, {{"typed", "yes"}});
    set_info(in);
    QORVAInfo out;
    get_info(out);
    EXPECT_EQ(Text(out.text3), OptText("typed"));
    QORVAInfoString text;
    get_product_info(text);
    // Building a std::string from a null pointer is undefined, so the test must stop here if the
    // text is null.
    ASSERT_NE(text.c_str(), nullptr);
    // Looks for this pair's piece alone, so the check does not depend on what else the text
    // contains.
    EXPECT_NE(std::string(text.c_str()).find("typed::yes,"), std::string::npos) << text.c_str();
}

TEST(Lookup, InternalNamesAreNotExported) {
    // The concatenation, the converter, and a standard-library instantiation.
    for (const char* name :
         {"_ZN8Kestrane8Platform5QORVAplERKNS1_15QORVAInfoStringES4_", "_ZN5qorva3utf11Utf8ToUtf16EPKcmPDs",
          "_ZNSt8_Rb_treeIN8Kestrane8Platform5QORVA15QORVAInfoString", "Utf8ToUtf16", "operator+"}) {
        // Null is the passing result here. A library that was not loaded could not pass unnoticed,
        // since Find itself expects a module handle.
        EXPECT_EQ(Find(name), nullptr) << name;
    }
}

} // namespace

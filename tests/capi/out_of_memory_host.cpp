// A host of the shipped libraries (qorva.dll and qorva_c.dll, or
// libqorva.so and libqorva_c.so) whose memory runs out for good: every
// allocation the libraries ask for fails from the N-th on. For every N from
// 0 until the call succeeds, each C function of qorva_c.h must return
// QORVA_NO_MEMORY, and each C++ entry of qorva.h a host calls must throw
// std::bad_alloc, leaving what its contract promises; none may crash. The
// same holds for the first call of a thread started later, and a thread
// started while memory is gone must start.
//
// The allocations are taken over where the libraries get them: on Windows
// the entries of the C runtime's allocation functions in both DLLs' import
// tables (each DLL carries its own C++ runtime, so this reaches operator
// new, the exception allocator and the thread library inside them); on
// Linux the process's malloc, calloc and realloc, which this program
// defines. Failures are injected only while an entry runs; the host's own
// checks run with memory working.
//
// Prints, per entry, how many allocation points it has (the N values that
// failed), and a last line "all K sweeps done" only when every sweep passed:
// a crash, which Wine may end with status 0, never prints it.
#include <qorva.h>
#include <qorva_c.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// ---- Allocations that fail from the N-th on ----

// -1: nothing fails. The count and the switch are plain atomics: no lock, no
// allocation, safe from inside any allocator.
std::atomic<long> g_fail_from{-1};
std::atomic<long> g_calls{0};

bool AllocationFails() noexcept {
    const long from = g_fail_from.load(std::memory_order_relaxed);
    if (from < 0) {
        return false;
    }
    return g_calls.fetch_add(1, std::memory_order_relaxed) >= from;
}

} // namespace

#if defined(_WIN32)

namespace {

// The replacements put in the DLLs' import tables; the host's own calls go
// to the C runtime as usual.
void* __cdecl FailingMalloc(std::size_t size) {
    if (AllocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::malloc(size);
}
void* __cdecl FailingCalloc(std::size_t count, std::size_t size) {
    if (AllocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::calloc(count, size);
}
void* __cdecl FailingRealloc(void* block, std::size_t size) {
    if (AllocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::realloc(block, size);
}
char* __cdecl FailingStrdup(const char* text) {
    if (AllocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return _strdup(text);
}

struct Hook {
    const char* name;
    void* replacement;
};
// Every allocation function of the C runtime; what a DLL does not import is
// skipped. malloc must be found in each DLL.
const Hook kHooks[] = {{"malloc", reinterpret_cast<void*>(&FailingMalloc)},
                       {"calloc", reinterpret_cast<void*>(&FailingCalloc)},
                       {"realloc", reinterpret_cast<void*>(&FailingRealloc)},
                       {"_strdup", reinterpret_cast<void*>(&FailingStrdup)},
                       {"strdup", reinterpret_cast<void*>(&FailingStrdup)},
                       {"_aligned_malloc", nullptr},
                       {"_aligned_realloc", nullptr},
                       {"_wcsdup", nullptr},
                       {"_malloc_base", nullptr},
                       {"_calloc_base", nullptr},
                       {"_realloc_base", nullptr}};

// Points the module's imports of kHooks at the replacements. Returns the
// names patched, or an empty list after printing why it failed.
std::vector<std::string> PatchImports(const char* module_name) {
    std::vector<std::string> patched;
    auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleA(module_name));
    if (base == nullptr) {
        std::printf("FAILED: %s is not loaded\n", module_name);
        return {};
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(by_name->Name);
            for (const Hook& hook : kHooks) {
                if (std::strcmp(name, hook.name) != 0) {
                    continue;
                }
                if (hook.replacement == nullptr) {
                    std::printf("FAILED: %s imports %s, which this host cannot make fail\n", module_name, name);
                    return {};
                }
                DWORD protection = 0;
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.replacement);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
                patched.emplace_back(name);
            }
        }
    }
    bool has_malloc = false;
    for (const std::string& name : patched) {
        has_malloc = has_malloc || name == "malloc";
    }
    if (!has_malloc) {
        std::printf("FAILED: %s imports no malloc to make fail\n", module_name);
        return {};
    }
    return patched;
}

bool InstallFailingAllocator() {
    // A crash must end the process, not open a dialog that leaves Wine
    // waiting.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    for (const char* module : {"qorva.dll", "qorva_c.dll"}) {
        const std::vector<std::string> patched = PatchImports(module);
        if (patched.empty()) {
            return false;
        }
        std::string list;
        for (const std::string& name : patched) {
            list += " " + name;
        }
        std::printf("%s: failing imports:%s\n", module, list.c_str());
    }
    return true;
}

} // namespace

#else

// The process's allocator, over glibc's own: the shared libraries' calls
// (operator new in libstdc++ included) bind to these.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void* malloc(std::size_t size) {
    if (AllocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    if (AllocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    if (AllocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, size);
}
}

namespace {
bool InstallFailingAllocator() {
    return true;
}
} // namespace

#endif

namespace {

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;
using Kestrane::Platform::QORVA::QORVAWideChar;
using Info = QORVAInfoManager::QORVAInfo;
using OptText = std::optional<std::string>;
using Wide = std::basic_string<QORVAWideChar>;
using Units = std::vector<std::uint16_t>;

int g_failures = 0;
int g_sweeps = 0;

void Fail(const std::string& entry, long n, const std::string& what) {
    ++g_failures;
    std::printf("\nFAILED: %s, allocations failing from #%ld on: %s\n", entry.c_str(), n, what.c_str());
}

// One run of an entry with allocations failing from `from` on. Only the
// entry's own call is armed; setting up and checking run with memory.
class Run {
public:
    Run(std::string entry, long from) : entry_(std::move(entry)), from_(from) {}

    // A C function: `done` (QORVA_OK, or QORVA_BUFFER_TOO_SMALL for a size
    // query), or QORVA_NO_MEMORY with nothing changed.
    qorva_status C(const std::function<qorva_status()>& call, qorva_status done = QORVA_OK) {
        Arm();
        const qorva_status status = call();
        Disarm();
        if (status != done) {
            failed_ = true;
            if (status != QORVA_NO_MEMORY) {
                Fail(entry_, from_, "status " + std::to_string(status) + ", expected QORVA_NO_MEMORY");
            }
        }
        return status;
    }

    // A C++ entry: returns, or throws std::bad_alloc. Returns whether it
    // completed.
    bool Cpp(const std::function<void()>& call) {
        Arm();
        try {
            call();
            Disarm();
            return true;
        } catch (const std::bad_alloc&) {
            Disarm();
        } catch (const std::exception& e) {
            Disarm();
            Fail(entry_, from_, std::string("threw ") + e.what() + ", expected std::bad_alloc");
        } catch (...) {
            Disarm();
            Fail(entry_, from_, "threw something other than std::bad_alloc");
        }
        failed_ = true;
        return false;
    }

    void Check(bool ok, const char* what) const {
        if (!ok) {
            Fail(entry_, from_, what);
        }
    }

    bool failed() const { return failed_; }
    long calls() const { return calls_; }

private:
    void Arm() {
        g_calls.store(0, std::memory_order_relaxed);
        g_fail_from.store(from_, std::memory_order_relaxed);
    }
    void Disarm() {
        g_fail_from.store(-1, std::memory_order_relaxed);
        calls_ = g_calls.load(std::memory_order_relaxed);
    }

    std::string entry_;
    long from_;
    bool failed_ = false;
    long calls_ = 0;
};

// More allocation points than any entry has: a sweep that gets here never
// completes.
constexpr long kMostPoints = 10000;

// Runs `body` with allocations failing from 0, 1, 2, ... on until the entry
// completes; prints how many points failed.
void Sweep(const std::string& entry, const std::function<void(Run&)>& body) {
    ++g_sweeps;
    // The name goes out first: if the entry crashes, the output ends there.
    std::printf("%-52s", entry.c_str());
    std::fflush(stdout);
    for (long from = 0; from < kMostPoints; ++from) {
        Run run(entry, from);
        body(run);
        if (!run.failed()) {
            std::printf(" %4ld allocation points, %ld allocations when none fails\n", from, run.calls());
            std::fflush(stdout);
            return;
        }
        if (from + 1 == kMostPoints) {
            std::printf("\n");
            Fail(entry, from, "still failing");
        }
    }
}

const std::string kLong = "a text long enough to need heap storage of its own \xC3\xA9\xF0\x9F\x98\x80";

// ---- What the C interface shows ----

qorva_record* const kUnset = reinterpret_cast<qorva_record*>(static_cast<std::uintptr_t>(0x5a5a5a5a));

OptText ReadText(const qorva_record* record, int which) {
    std::size_t needed = 0;
    (void)qorva_record_text(record, which, nullptr, 0, &needed);
    if (needed == 0) {
        return std::nullopt;
    }
    std::string text(needed, '\0');
    (void)qorva_record_text(record, which, text.data(), text.size(), &needed);
    text.pop_back();
    return text;
}

std::string ReadMeta(const qorva_record* record) {
    std::size_t needed = 0;
    (void)qorva_record_host_meta_text(record, nullptr, 0, &needed);
    std::string text(needed, '\0');
    if (qorva_record_host_meta_text(record, text.data(), text.size(), &needed) != QORVA_OK) {
        return "(unreadable)";
    }
    text.pop_back();
    return text;
}

struct View {
    OptText text1, text2, text3;
    std::string meta;
    bool operator==(const View& o) const {
        return text1 == o.text1 && text2 == o.text2 && text3 == o.text3 && meta == o.meta;
    }
};

View ViewOf(const qorva_record* record) {
    return View{ReadText(record, 1), ReadText(record, 2), ReadText(record, 3), ReadMeta(record)};
}

qorva_record* NewRecord() {
    qorva_record* record = nullptr;
    if (qorva_record_new(&record) != QORVA_OK) {
        std::printf("FAILED: qorva_record_new with memory\n");
        std::exit(1);
    }
    return record;
}

View StoreView() {
    qorva_record* reader = NewRecord();
    (void)qorva_store_get(reader);
    const View view = ViewOf(reader);
    qorva_record_free(reader);
    return view;
}

qorva_record* Filled(const char* tag) {
    qorva_record* record = NewRecord();
    (void)qorva_record_set_text(record, 1, (kLong + tag).c_str());
    (void)qorva_record_set_text(record, 2, tag);
    (void)qorva_record_set_text(record, 3, nullptr);
    (void)qorva_record_add_pair(record, "a", tag);
    (void)qorva_record_add_pair(record, "c", kLong.c_str());
    (void)qorva_record_add_pair(record, nullptr, "null key");
    return record;
}

Units UnitsOf(const std::string& utf8) {
    qorva_record* record = NewRecord();
    (void)qorva_record_set_text(record, 1, utf8.c_str());
    std::size_t needed = 0;
    (void)qorva_record_text_w(record, 1, nullptr, 0, &needed);
    Units units(needed);
    (void)qorva_record_text_w(record, 1, units.data(), units.size(), &needed);
    qorva_record_free(record);
    return units;
}

// A caller's buffer and `needed`, marked so that a failed call is seen to
// write neither.
template <class Unit> struct Out {
    std::vector<Unit> buffer = std::vector<Unit>(512, static_cast<Unit>(0x5a));
    std::size_t needed = 12345;
    bool Untouched() const {
        for (Unit u : buffer) {
            if (u != static_cast<Unit>(0x5a)) {
                return false;
            }
        }
        return needed == 12345;
    }
};

// A text read out through a C function, of a new record (Filled) or of the
// store: into a buffer that holds it, and as a size query (capacity 0).
// Failing, the call writes neither the buffer nor `needed`; either way what
// it reads stays as it was.
using ReadFunction = std::function<qorva_status(qorva_record*, void*, std::size_t, std::size_t*)>;

template <class Unit> void SweepRead(const std::string& entry, bool of_store, const ReadFunction& read) {
    for (const bool query : {false, true}) {
        Sweep(entry + (query ? " (size query)" : ""), [&](Run& run) {
            qorva_record* record = of_store ? nullptr : Filled("read");
            const auto state = [&] { return of_store ? StoreView() : ViewOf(record); };
            const View before = state();
            Out<Unit> out;
            void* buffer = query ? nullptr : out.buffer.data();
            const std::size_t capacity = query ? 0 : out.buffer.size();
            const qorva_status done = query ? QORVA_BUFFER_TOO_SMALL : QORVA_OK;
            if (run.C([&] { return read(record, buffer, capacity, &out.needed); }, done) != done) {
                run.Check(out.Untouched(), "the buffer or needed was written");
            } else {
                run.Check(out.needed > 1, "read an empty text");
            }
            run.Check(state() == before, "what it reads changed");
            qorva_record_free(record);
        });
    }
}

char* Narrow(void* buffer) {
    return static_cast<char*>(buffer);
}
std::uint16_t* Units16(void* buffer) {
    return static_cast<std::uint16_t*>(buffer);
}

void SweepC() {
    Sweep("qorva_record_new", [](Run& run) {
        qorva_record* record = kUnset;
        if (run.C([&] { return qorva_record_new(&record); }) != QORVA_OK) {
            run.Check(record == kUnset, "the handle was written");
        } else {
            run.Check(ViewOf(record) == View{"", "", "", ""}, "not a new record");
            qorva_record_free(record);
        }
    });
    qorva_record* source = Filled("source");
    const View source_view = ViewOf(source);
    Sweep("qorva_record_copy", [&](Run& run) {
        qorva_record* copy = kUnset;
        if (run.C([&] { return qorva_record_copy(source, &copy); }) != QORVA_OK) {
            run.Check(copy == kUnset, "the handle was written");
        } else {
            run.Check(ViewOf(copy) == source_view, "not a copy");
            qorva_record_free(copy);
        }
    });
    Sweep("qorva_record_assign", [&](Run& run) {
        // A null and a short text and a key of its own: every text and pair
        // the assignment takes needs memory.
        qorva_record* destination = NewRecord();
        (void)qorva_record_set_text(destination, 1, nullptr);
        (void)qorva_record_set_text(destination, 2, "d");
        (void)qorva_record_add_pair(destination, "b", "own");
        const View before = ViewOf(destination);
        if (run.C([&] { return qorva_record_assign(destination, source); }) != QORVA_OK) {
            run.Check(ViewOf(destination) == before, "the destination changed");
        } else {
            run.Check(ViewOf(destination).text1 == source_view.text1, "texts not assigned");
        }
        run.Check(ViewOf(source) == source_view, "the source changed");
        qorva_record_free(destination);
    });
    Sweep("qorva_record_free", [&](Run& run) {
        qorva_record* record = Filled("freed");
        (void)run.Cpp([&] { qorva_record_free(record); });
    });
    const Units long_units = UnitsOf(kLong);
    struct SetCase {
        const char* entry;
        bool wide;
    };
    for (const SetCase& c : {SetCase{"qorva_record_set_text", false}, SetCase{"qorva_record_set_text_w", true}}) {
        Sweep(c.entry, [&](Run& run) {
            qorva_record* record = Filled("set");
            const View before = ViewOf(record);
            const qorva_status status = run.C([&] {
                return c.wide ? qorva_record_set_text_w(record, 2, long_units.data())
                              : qorva_record_set_text(record, 2, kLong.c_str());
            });
            if (status != QORVA_OK) {
                run.Check(ViewOf(record) == before, "the record changed");
            } else {
                run.Check(ReadText(record, 2) == kLong, "the text was not set");
            }
            qorva_record_free(record);
        });
    }
    for (const SetCase& c : {SetCase{"qorva_record_add_pair", false}, SetCase{"qorva_record_add_pair_w", true}}) {
        Sweep(c.entry, [&](Run& run) {
            qorva_record* record = Filled("pairs");
            const View before = ViewOf(record);
            // Made before the call: on Linux the host's own allocations fail
            // too while it runs.
            const std::string key = "b " + kLong;
            const Units wide_key = UnitsOf(key);
            const qorva_status status = run.C([&] {
                return c.wide ? qorva_record_add_pair_w(record, wide_key.data(), long_units.data())
                              : qorva_record_add_pair(record, key.c_str(), kLong.c_str());
            });
            if (status != QORVA_OK) {
                run.Check(ViewOf(record) == before, "the record changed");
            } else {
                run.Check(!(ViewOf(record) == before), "the pair was not added");
            }
            qorva_record_free(record);
        });
    }
    SweepRead<char>("qorva_record_text", false, [](qorva_record* r, void* b, std::size_t c, std::size_t* n) {
        return qorva_record_text(r, 1, Narrow(b), c, n);
    });
    SweepRead<std::uint16_t>("qorva_record_text_w", false, [](qorva_record* r, void* b, std::size_t c, std::size_t* n) {
        return qorva_record_text_w(r, 1, Units16(b), c, n);
    });
    SweepRead<char>("qorva_record_host_meta_text", false, [](qorva_record* r, void* b, std::size_t c, std::size_t* n) {
        return qorva_record_host_meta_text(r, Narrow(b), c, n);
    });
    SweepRead<std::uint16_t>("qorva_record_host_meta_text_w", false,
                             [](qorva_record* r, void* b, std::size_t c, std::size_t* n) {
                                 return qorva_record_host_meta_text_w(r, Units16(b), c, n);
                             });

    // The store: set first, so that the reads have something to copy.
    // With a key the store lacks, so that the merge allocates.
    qorva_record* to_store = Filled("stored");
    (void)qorva_record_add_pair(to_store, "stored only", kLong.c_str());
    Sweep("qorva_store_set", [&](Run& run) {
        const View before = StoreView();
        if (run.C([&] { return qorva_store_set(to_store); }) != QORVA_OK) {
            run.Check(StoreView() == before, "the store changed");
        } else {
            run.Check(StoreView().text1 == ViewOf(to_store).text1, "the store was not set");
        }
    });
    qorva_record_free(to_store);
    Sweep("qorva_store_get", [&](Run& run) {
        qorva_record* record = NewRecord();
        (void)qorva_record_add_pair(record, "own", "value");
        const View before = ViewOf(record);
        if (run.C([&] { return qorva_store_get(record); }) != QORVA_OK) {
            run.Check(ViewOf(record) == before, "the record changed");
        } else {
            run.Check(ViewOf(record).text1 == StoreView().text1, "the store was not read");
        }
        qorva_record_free(record);
    });
    SweepRead<char>("qorva_store_host_meta_text", true, [](qorva_record*, void* b, std::size_t c, std::size_t* n) {
        return qorva_store_host_meta_text(Narrow(b), c, n);
    });
    SweepRead<std::uint16_t>("qorva_store_host_meta_text_w", true,
                             [](qorva_record*, void* b, std::size_t c, std::size_t* n) {
                                 return qorva_store_host_meta_text_w(Units16(b), c, n);
                             });
    qorva_record_free(source);
}

// ---- The C++ entries ----

OptText TextOf(const QORVAInfoString& s) {
    return s.c_str() != nullptr ? OptText(s.c_str()) : std::nullopt;
}

struct InfoView {
    OptText text1, text2, text3;
    std::string meta;
    bool operator==(const InfoView& o) const {
        return text1 == o.text1 && text2 == o.text2 && text3 == o.text3 && meta == o.meta;
    }
};

InfoView ViewOf(Info& info) {
    const QORVAInfoString meta = info.GetProductInfoMetaPair();
    return InfoView{TextOf(info.text1), TextOf(info.text2), TextOf(info.text3), meta.c_str()};
}

InfoView StoredView() {
    Info reader;
    QORVAInfoManager::Instance().GetQORVAInfo(reader);
    return ViewOf(reader);
}

void Fill(Info& info, const char* tag) {
    info.text1.SetString((kLong + tag).c_str());
    info.text2.SetString(tag);
    info.text3.clear();
    info.AddProductInfoMetaPair("a", tag);
    info.AddProductInfoMetaPair("c", kLong.c_str());
    info.AddProductInfoMetaPair(QORVAInfoString(), "null key");
}

// A string operation with the strong guarantee, from a null, an empty, a
// short and a long string.
void SweepString(const std::string& entry, const std::function<void(QORVAInfoString&)>& op) {
    for (const char* start : {static_cast<const char*>(nullptr), "", "ab", kLong.c_str()}) {
        Sweep(entry + " from " + (start == nullptr ? "null" : std::to_string(std::strlen(start)) + " bytes"),
              [&](Run& run) {
                  QORVAInfoString s(start);
                  const OptText before = TextOf(s);
                  if (!run.Cpp([&] { op(s); })) {
                      run.Check(TextOf(s) == before, "the string changed");
                  }
              });
    }
}

void SweepCpp() {
    // First of all: the store's first build, which a failure leaves unbuilt
    // for the next call to try again.
    Sweep("QORVAInfoManager::Instance (first use)",
          [](Run& run) { (void)run.Cpp([] { (void)QORVAInfoManager::Instance(); }); });
    const QORVAInfoString source(kLong.c_str());
    const Wide wide(source.c_strw());
    Sweep("QORVAInfoString(const char*)",
          [&](Run& run) { (void)run.Cpp([&] { const QORVAInfoString s(kLong.c_str()); }); });
    Sweep("QORVAInfoString(const QORVAWideChar*)", [&](Run& run) {
        QORVAInfoString made;
        if (run.Cpp([&] { made = QORVAInfoString(wide.c_str()); })) {
            run.Check(TextOf(made) == kLong, "not the text");
        }
    });
    Sweep("QORVAInfoString(const QORVAInfoString&)",
          [&](Run& run) { (void)run.Cpp([&] { const QORVAInfoString s(source); }); });
    SweepString("QORVAInfoString::operator=", [&](QORVAInfoString& s) { s = source; });
    SweepString("QORVAInfoString::operator+=", [&](QORVAInfoString& s) { s += source; });
    SweepString("QORVAInfoString::append", [&](QORVAInfoString& s) { s.append(s); });
    SweepString("QORVAInfoString::SetString", [&](QORVAInfoString& s) { s.SetString(kLong.c_str()); });
    SweepString("QORVAInfoString::SetStringW", [&](QORVAInfoString& s) { s.SetStringW(wide.c_str()); });
    for (const bool by_operator : {false, true}) {
        Sweep(by_operator ? "QORVAInfoString::operator const QORVAWideChar*" : "QORVAInfoString::c_strw",
              [&](Run& run) {
                  const QORVAInfoString s(kLong.c_str());
                  const QORVAWideChar* got = nullptr;
                  if (run.Cpp([&] { got = by_operator ? static_cast<const QORVAWideChar*>(s) : s.c_strw(); })) {
                      run.Check(Wide(got) == wide, "not the wide text");
                  } else {
                      run.Check(TextOf(s) == kLong, "the text changed");
                      run.Check(Wide(s.c_strw()) == wide, "the next read does not convert");
                  }
              });
    }

    Info source_info;
    Fill(source_info, "source");
    const InfoView source_view = ViewOf(source_info);
    Sweep("QORVAInfo()", [](Run& run) { (void)run.Cpp([] { const Info info; }); });
    Sweep("QORVAInfo(const QORVAInfo&)", [&](Run& run) {
        (void)run.Cpp([&] {
            Info copy(source_info);
            (void)copy;
        });
    });
    Sweep("QORVAInfo::operator=", [&](Run& run) {
        // Short texts and a pair of its own: the assignment allocates for
        // every text and every pair it takes.
        Info destination;
        destination.AddProductInfoMetaPair("b", "own");
        (void)run.Cpp([&] { destination = source_info; });
        run.Check(ViewOf(source_info) == source_view, "the source changed");
    });
    Sweep("QORVAInfo::AddProductInfoMetaPair", [&](Run& run) {
        Info info;
        Fill(info, "pairs");
        const InfoView before = ViewOf(info);
        const QORVAInfoString key(("b " + kLong).c_str());
        if (!run.Cpp([&] { info.AddProductInfoMetaPair(key, source); })) {
            run.Check(ViewOf(info) == before, "the record changed");
        }
    });
    Sweep("QORVAInfo::GetProductInfoMetaPair", [&](Run& run) {
        QORVAInfoString meta;
        if (run.Cpp([&] { meta = source_info.GetProductInfoMetaPair(); })) {
            run.Check(TextOf(meta) == source_view.meta, "not the host meta text");
        }
        run.Check(ViewOf(source_info) == source_view, "the record changed");
    });

    // The store, set first so that the reads copy something.
    for (const bool by_func : {false, true}) {
        Sweep(by_func ? "SetQORVAInfoFunc" : "QORVAInfoManager::SetQORVAInfo", [&](Run& run) {
            Info info;
            Fill(info, by_func ? "set by func" : "set");
            (void)run.Cpp([&] {
                if (by_func) {
                    SetQORVAInfoFunc(info);
                } else {
                    QORVAInfoManager::Instance().SetQORVAInfo(info);
                }
            });
        });
    }
    const InfoView stored = StoredView();
    for (const bool by_func : {false, true}) {
        Sweep(by_func ? "GetQORVAInfoFunc" : "QORVAInfoManager::GetQORVAInfo", [&](Run& run) {
            Info info;
            if (run.Cpp([&] {
                    if (by_func) {
                        GetQORVAInfoFunc(info);
                    } else {
                        QORVAInfoManager::Instance().GetQORVAInfo(info);
                    }
                })) {
                run.Check(ViewOf(info) == stored, "not the stored record");
            }
            run.Check(StoredView() == stored, "the store changed");
        });
    }
    Sweep("GetQORVAProductInfoFunc", [&](Run& run) {
        QORVAInfoString text("before");
        if (run.Cpp([&] { GetQORVAProductInfoFunc(text); })) {
            run.Check(TextOf(text) == stored.meta, "not the stored host meta text");
        } else {
            run.Check(TextOf(text) == std::string("before"), "the text changed");
        }
        run.Check(StoredView() == stored, "the store changed");
    });
}

// A thread's first exception needs per-thread state of each library's
// runtime: the same, from the first call on, in threads started after the
// libraries were loaded, one for each interface.
void SweepInNewThreads() {
    std::thread([] {
        Sweep("qorva_record_new (a new thread)", [](Run& run) {
            qorva_record* record = kUnset;
            if (run.C([&] { return qorva_record_new(&record); }) != QORVA_OK) {
                run.Check(record == kUnset, "the handle was written");
            } else {
                qorva_record_free(record);
            }
        });
    }).join();
    std::thread([] {
        Sweep("QORVAInfoString(const char*) (a new thread)",
              [](Run& run) { (void)run.Cpp([&] { const QORVAInfoString s(kLong.c_str()); }); });
    }).join();
}

#if defined(_WIN32)
// A thread that starts while the libraries' memory is gone: each DLL sets up
// the thread's runtime state as it attaches, which must then give up without
// harm, and the thread works once memory is back. (Only the DLLs' memory
// fails here: the host's, which starts the thread, is untouched.)
void StartWhileMemoryIsGone() {
    ++g_sweeps;
    std::printf("%-52s", "a thread started while memory is gone");
    std::fflush(stdout);
    g_calls.store(0, std::memory_order_relaxed);
    g_fail_from.store(0, std::memory_order_relaxed);
    long failed_at_attach = 0;
    qorva_status status = QORVA_NO_MEMORY;
    std::thread([&] {
        // The libraries' attach has run before the thread's own code.
        g_fail_from.store(-1, std::memory_order_relaxed);
        failed_at_attach = g_calls.load(std::memory_order_relaxed);
        qorva_record* record = nullptr;
        status = qorva_record_new(&record);
        qorva_record_free(record);
    }).join();
    g_fail_from.store(-1, std::memory_order_relaxed);
    if (status != QORVA_OK) {
        Fail("a thread started while memory is gone", 0, "qorva_record_new with memory back failed");
        return;
    }
    std::printf(" %4ld allocations refused at attach, then works\n", failed_at_attach);
}
#endif

} // namespace

int main() {
    if (!InstallFailingAllocator()) {
        return 1;
    }
    SweepCpp();
    SweepC();
    SweepInNewThreads();
#if defined(_WIN32)
    StartWhileMemoryIsGone();
#endif
    if (g_failures != 0) {
        std::printf("%d failures\n", g_failures);
        return 1;
    }
    std::printf("all %d sweeps done\n", g_sweeps);
    return 0;
}

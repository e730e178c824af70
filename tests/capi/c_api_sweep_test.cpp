// Every C function that can allocate, driven through injected failures at
// each of its allocation points until it completes: a std::bad_alloc (only
// the k-th allocation; the k-th and every later one) must come back as
// QORVA_NO_MEMORY, a std::length_error (the C++ side's answer to a text or a
// map past its largest size, raised here at the k-th allocation) as
// QORVA_TOO_LONG. Either way the call must change nothing that the C
// interface shows (texts, null or not, host meta texts, buffers, `needed`,
// handles), and once everything is freed nothing may be left allocated.
// Prints, per function, how many allocation points it reached. One process:
// the store cases need to know what the store holds.
#include <qorva_c.h>

#include "../support/alloc_counter.h"
#include "c_text_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qorva_test::FailureInjector;
using qorva_test::LiveAllocations;
using qorva_test::OptText;
using qorva_test::SweepAllocationFailures;
using Units = std::vector<std::uint16_t>;

const std::string kLong = "a text long enough to need heap storage of its own \xC3\xA9\xF0\x9F\x98\x80";

// ---- What a record and the store show through the C interface ----

using qorva_test::ReadMeta;
using qorva_test::ReadText;
using qorva_test::View;
using qorva_test::ViewOf;

qorva_record* NewRecord() {
    qorva_record* record = nullptr;
    EXPECT_EQ(qorva_record_new(&record), QORVA_OK);
    return record;
}

View StoreView() {
    qorva_record* reader = NewRecord();
    EXPECT_EQ(qorva_store_get(reader), QORVA_OK);
    const View view = ViewOf(reader);
    qorva_record_free(reader);
    return view;
}

// A record with a long, a short and a null text and three pairs, one of
// them with a null key.
qorva_record* Filled(const char* tag) {
    qorva_record* record = NewRecord();
    EXPECT_EQ(qorva_record_set_text(record, 1, (kLong + tag).c_str()), QORVA_OK);
    EXPECT_EQ(qorva_record_set_text(record, 2, tag), QORVA_OK);
    EXPECT_EQ(qorva_record_set_text(record, 3, nullptr), QORVA_OK);
    EXPECT_EQ(qorva_record_add_pair(record, "a", tag), QORVA_OK);
    EXPECT_EQ(qorva_record_add_pair(record, "c", kLong.c_str()), QORVA_OK);
    EXPECT_EQ(qorva_record_add_pair(record, nullptr, "null key"), QORVA_OK);
    return record;
}

Units WideOf(const std::string& utf8) {
    qorva_record* record = NewRecord();
    EXPECT_EQ(qorva_record_set_text(record, 1, utf8.c_str()), QORVA_OK);
    std::size_t needed = 0;
    qorva_record_text_w(record, 1, nullptr, 0, &needed);
    Units units(needed);
    EXPECT_EQ(qorva_record_text_w(record, 1, units.data(), units.size(), &needed), QORVA_OK);
    qorva_record_free(record);
    return units;
}

// A handle no call may write: a failed call leaves the caller's handle as
// it was.
unsigned char g_unset_storage;
qorva_record* const kUnset = reinterpret_cast<qorva_record*>(&g_unset_storage);

// A caller's buffer and `needed`, filled with marks that a failed call must
// leave in place.
template <class Unit> struct Output {
    std::vector<Unit> buffer = std::vector<Unit>(512, Unit('#'));
    std::size_t needed = 4242;
    bool Untouched() const {
        return needed == 4242 && std::all_of(buffer.begin(), buffer.end(), [](Unit u) { return u == Unit('#'); });
    }
    // The text written on success, without its terminator.
    std::basic_string<Unit> Text() const { return std::basic_string<Unit>(buffer.data(), needed - 1); }
};

// ---- The two kinds of injected failure ----

// Runs a call armed with the injector; true when it failed by the injected
// failure, which it must report as QORVA_NO_MEMORY. The injector's own
// checks apply: a call that meets a failure must not complete, and one that
// meets none must not fail.
template <class Call> bool FailsWithNoMemory(FailureInjector& injector, Call&& call) {
    qorva_status status = QORVA_OK;
    const bool failed = injector.Run([&] {
        status = call();
        if (status == QORVA_NO_MEMORY) {
            throw std::bad_alloc();
        }
    });
    EXPECT_TRUE(status == QORVA_OK || status == QORVA_NO_MEMORY) << "status " << status;
    return failed;
}

// The k-th allocation from when it is armed raises std::length_error; only
// that one. The exception's own message is allocated after the count has
// run out.
std::int64_t g_length_error_countdown = 0;
bool g_length_error_raised = false;

bool RaiseLengthError() {
    if (g_length_error_countdown > 0 && --g_length_error_countdown == 0) {
        g_length_error_raised = true;
        throw std::length_error("injected");
    }
    return false;
}

class LengthErrorInjector {
public:
    explicit LengthErrorInjector(std::int64_t k) : k_(k) {}

    // Runs a call armed; true when the injected std::length_error reached
    // it, which it must report as QORVA_TOO_LONG.
    template <class Call> bool operator()(Call&& call) {
        ran_ = true;
        g_length_error_raised = false;
        g_length_error_countdown = k_;
        qorva_test::SetAllocationHook(&RaiseLengthError);
        const qorva_status status = call();
        qorva_test::SetAllocationHook(nullptr);
        g_length_error_countdown = 0;
        if (g_length_error_raised) {
            EXPECT_EQ(status, QORVA_TOO_LONG) << "at allocation " << k_;
            return true;
        }
        EXPECT_EQ(status, QORVA_OK) << "without an injected failure";
        completed_ = true;
        return false;
    }

    bool ran() const { return ran_; }
    bool completed() const { return completed_; }

private:
    std::int64_t k_;
    bool ran_ = false;
    bool completed_ = false;
};

// Drives `scenario(fails)` with a length error at allocation 1, 2, ...
// until the call completes; `fails(call)` runs the call and tells whether
// it failed. Returns the number of allocation points reached.
template <class Scenario> std::int64_t SweepLengthErrors(Scenario&& scenario) {
    for (std::int64_t k = 1; k < 1000000; ++k) {
        SCOPED_TRACE("length error at allocation " + std::to_string(k));
        const std::int64_t baseline = LiveAllocations();
        LengthErrorInjector fails(k);
        scenario(fails);
        EXPECT_TRUE(fails.ran()) << "the scenario never ran the call";
        EXPECT_EQ(LiveAllocations(), baseline) << "leak after the attempt";
        if (fails.completed() || !fails.ran() || ::testing::Test::HasFailure()) {
            return k - 1;
        }
    }
    return -1;
}

// Sweeps a scenario with both kinds; with `too_long` false, only memory
// running out applies to the function. The two must reach the same points.
template <class Scenario> std::int64_t SweepBoth(Scenario&& scenario, bool too_long) {
    const std::int64_t points = SweepAllocationFailures([&](FailureInjector& injector) {
        auto fails = [&](auto&& call) { return FailsWithNoMemory(injector, call); };
        scenario(fails);
    });
    if (too_long) {
        EXPECT_EQ(SweepLengthErrors(scenario), points) << "the length error reached other allocation points";
    }
    return points;
}

std::map<std::string, std::int64_t>& Table() {
    static std::map<std::string, std::int64_t> table;
    return table;
}

// Keeps the most points a function reached over its sweeps: one from a
// start state that needs no new memory (a text set into a body large
// enough) reaches none.
void Record(const std::string& name, std::int64_t points) {
    std::int64_t& most = Table()[name];
    most = std::max(most, points);
}

const bool kTooLong = true;
const bool kNoMemoryOnly = false;

// Sweeps the function `name` through `scenario`, with length errors too
// where `too_long`, and keeps its figure for the table.
template <class Scenario> void Sweep(const std::string& name, bool too_long, Scenario&& scenario) {
    Record(name, SweepBoth(scenario, too_long));
}

// ---- Records ----

TEST(CApiSweep, MakingRecords) {
    Sweep("qorva_record_new", kNoMemoryOnly, [&](auto& fails) {
        qorva_record* record = kUnset;
        if (fails([&] { return qorva_record_new(&record); })) {
            EXPECT_EQ(record, kUnset);
        } else {
            EXPECT_EQ(ViewOf(record), (View{"", "", "", ""}));
            qorva_record_free(record);
        }
    });
    qorva_record* source = Filled("src");
    const View source_view = ViewOf(source);
    Sweep("qorva_record_copy", kNoMemoryOnly, [&](auto& fails) {
        qorva_record* copy = kUnset;
        if (fails([&] { return qorva_record_copy(source, &copy); })) {
            EXPECT_EQ(copy, kUnset);
        } else {
            EXPECT_EQ(ViewOf(copy), source_view);
            qorva_record_free(copy);
        }
        EXPECT_EQ(ViewOf(source), source_view);
    });
    qorva_record_free(source);
}

TEST(CApiSweep, Assignment) {
    // The source brings keys the destination holds and keys it lacks: a
    // failure after some of them are merged must still show none of them.
    qorva_record* source = Filled("src");
    ASSERT_EQ(qorva_record_add_pair(source, "b", "src"), QORVA_OK);
    ASSERT_EQ(qorva_record_add_pair(source, "d", kLong.c_str()), QORVA_OK);
    const View source_view = ViewOf(source);
    qorva_record* model = Filled("dst");
    const View before = ViewOf(model);
    ASSERT_EQ(qorva_record_assign(model, source), QORVA_OK);
    const View after = ViewOf(model);
    ASSERT_EQ(after.meta, "HostMeta{::null key,a::dst,b::src,c::" + kLong + ",d::" + kLong + ",}");
    qorva_record_free(model);
    Sweep("qorva_record_assign", kTooLong, [&](auto& fails) {
        qorva_record* destination = Filled("dst");
        if (fails([&] { return qorva_record_assign(destination, source); })) {
            EXPECT_EQ(ViewOf(destination), before);
        } else {
            EXPECT_EQ(ViewOf(destination), after);
        }
        EXPECT_EQ(ViewOf(source), source_view);
        qorva_record_free(destination);
    });
    qorva_record_free(source);
}

TEST(CApiSweep, SettingTexts) {
    const Units wide = WideOf(kLong);
    for (const OptText& start : {OptText(), OptText(""), OptText("ab"), OptText(kLong + "start")}) {
        for (int which = 1; which <= 3; ++which) {
            const auto scenario = [&](bool by_wide) {
                return [&, by_wide](auto& fails) {
                    qorva_record* record = Filled("x");
                    ASSERT_EQ(qorva_record_set_text(record, which, start ? start->c_str() : nullptr), QORVA_OK);
                    const View before = ViewOf(record);
                    const bool failed = fails([&] {
                        return by_wide ? qorva_record_set_text_w(record, which, wide.data())
                                       : qorva_record_set_text(record, which, kLong.c_str());
                    });
                    if (failed) {
                        EXPECT_EQ(ViewOf(record), before);
                    } else {
                        EXPECT_EQ(ReadText(record, which), OptText(kLong));
                    }
                    qorva_record_free(record);
                };
            };
            Sweep("qorva_record_set_text", kTooLong, scenario(false));
            Sweep("qorva_record_set_text_w", kTooLong, scenario(true));
        }
    }
}

TEST(CApiSweep, ReadingWideText) {
    const Units wide = WideOf(kLong + "x");
    Sweep("qorva_record_text_w", kTooLong, [&](auto& fails) {
        qorva_record* record = Filled("x");
        const View before = ViewOf(record);
        Output<std::uint16_t> out;
        if (fails([&] { return qorva_record_text_w(record, 1, out.buffer.data(), out.buffer.size(), &out.needed); })) {
            EXPECT_TRUE(out.Untouched());
        } else {
            EXPECT_EQ(out.needed, wide.size());
            EXPECT_TRUE(std::equal(wide.begin(), wide.end(), out.buffer.begin()));
        }
        EXPECT_EQ(ViewOf(record), before);
        // A failed conversion is tried again by the next wide read.
        Output<std::uint16_t> again;
        EXPECT_EQ(qorva_record_text_w(record, 1, again.buffer.data(), again.buffer.size(), &again.needed), QORVA_OK);
        EXPECT_TRUE(std::equal(wide.begin(), wide.end(), again.buffer.begin()));
        qorva_record_free(record);
    });
}

TEST(CApiSweep, AddingPairs) {
    // Nodes come in blocks, so records of several sizes are swept: only some
    // insertions need room for a node.
    const Units key_w = WideOf("new key");
    const Units value_w = WideOf(kLong);
    for (int extra = 0; extra <= 40; ++extra) {
        const auto scenario = [&](bool by_wide) {
            return [&, by_wide](auto& fails) {
                qorva_record* record = Filled("x");
                for (int i = 0; i < extra; ++i) {
                    ASSERT_EQ(qorva_record_add_pair(record, ("extra " + std::to_string(i)).c_str(), "1"), QORVA_OK);
                }
                const View before = ViewOf(record);
                const bool failed = fails([&] {
                    return by_wide ? qorva_record_add_pair_w(record, key_w.data(), value_w.data())
                                   : qorva_record_add_pair(record, "new key", kLong.c_str());
                });
                if (failed) {
                    EXPECT_EQ(ViewOf(record), before);
                } else {
                    EXPECT_NE(ViewOf(record).meta.find("new key::" + kLong + ","), std::string::npos);
                }
                qorva_record_free(record);
            };
        };
        Sweep("qorva_record_add_pair", kTooLong, scenario(false));
        Sweep("qorva_record_add_pair_w", kTooLong, scenario(true));
    }
}

TEST(CApiSweep, RecordHostMetaText) {
    qorva_record* record = Filled("x");
    const View before = ViewOf(record);
    Sweep("qorva_record_host_meta_text", kTooLong, [&](auto& fails) {
        Output<char> out;
        if (fails([&] {
                return qorva_record_host_meta_text(record, out.buffer.data(), out.buffer.size(), &out.needed);
            })) {
            EXPECT_TRUE(out.Untouched());
        } else {
            EXPECT_EQ(out.Text(), before.meta);
        }
        EXPECT_EQ(ViewOf(record), before);
    });
    const Units meta_w = WideOf(before.meta);
    Sweep("qorva_record_host_meta_text_w", kTooLong, [&](auto& fails) {
        Output<std::uint16_t> out;
        if (fails([&] {
                return qorva_record_host_meta_text_w(record, out.buffer.data(), out.buffer.size(), &out.needed);
            })) {
            EXPECT_TRUE(out.Untouched());
        } else {
            EXPECT_EQ(out.needed, meta_w.size());
            EXPECT_TRUE(std::equal(meta_w.begin(), meta_w.end(), out.buffer.begin()));
        }
        EXPECT_EQ(ViewOf(record), before);
    });
    qorva_record_free(record);
}

// ---- The store ----

// The first call on the store builds it (three texts); a build that fails
// leaves nothing, and the next call builds. The completed build stays, so
// this sweep is written out, and runs once a process, before any test can
// touch the store (see SweepEnvironment).
void SweepFirstUseOfTheStore() {
    const std::int64_t build_points = 3;
    for (qorva_test::FailMode mode : {qorva_test::FailMode::kOnlyKth, qorva_test::FailMode::kKthAndLater}) {
        for (std::int64_t k = 1; k <= build_points; ++k) {
            Output<char> out;
            const std::int64_t baseline = LiveAllocations();
            FailureInjector injector(k, mode);
            EXPECT_TRUE(FailsWithNoMemory(injector, [&] {
                return qorva_store_host_meta_text(out.buffer.data(), out.buffer.size(), &out.needed);
            }));
            EXPECT_TRUE(out.Untouched());
            EXPECT_EQ(LiveAllocations(), baseline);
        }
    }
    {
        Output<char> out;
        const std::int64_t before_build = LiveAllocations();
        EXPECT_EQ(qorva_store_host_meta_text(out.buffer.data(), out.buffer.size(), &out.needed), QORVA_OK);
        EXPECT_EQ(out.needed, 1u) << "an empty text";
        EXPECT_EQ(LiveAllocations() - before_build, build_points) << "no allocation point of the build left unswept";
        Record("qorva_store_host_meta_text (first use)", build_points);
    }
}

TEST(CApiSweep, Store) {
    // Seeded with every key the sweeps use, so that no sweep grows the
    // store. A set replaces the stored map by a merged copy, whose blocks a
    // copy sizes at once: after the second set of the same keys, every set
    // leaves the store with as many allocations as before.
    qorva_record* seed = Filled("seed");
    ASSERT_EQ(qorva_store_set(seed), QORVA_OK);
    ASSERT_EQ(qorva_store_set(seed), QORVA_OK);
    qorva_record_free(seed);
    const View seeded = StoreView();

    Sweep("qorva_store_get", kTooLong, [&](auto& fails) {
        qorva_record* reader = NewRecord();
        ASSERT_EQ(qorva_record_add_pair(reader, "a", "reader's"), QORVA_OK);
        ASSERT_EQ(qorva_record_add_pair(reader, "z", "reader's"), QORVA_OK);
        const View before = ViewOf(reader);
        if (fails([&] { return qorva_store_get(reader); })) {
            EXPECT_EQ(ViewOf(reader), before);
        } else {
            View expected = seeded;
            expected.meta = "HostMeta{::null key,a::reader's,c::" + kLong + ",z::reader's,}";
            EXPECT_EQ(ViewOf(reader), expected);
        }
        EXPECT_EQ(StoreView(), seeded);
        qorva_record_free(reader);
    });

    // Null texts hold no bodies: each attempt starts from them and ends with
    // them, and the incoming texts must allocate.
    qorva_record* nulls = NewRecord();
    for (int which = 1; which <= 3; ++which) {
        ASSERT_EQ(qorva_record_set_text(nulls, which, nullptr), QORVA_OK);
    }
    qorva_record* incoming = Filled("seed");
    ASSERT_EQ(qorva_record_set_text(incoming, 2, "incoming"), QORVA_OK);
    ASSERT_EQ(qorva_record_set_text(incoming, 3, "three"), QORVA_OK);
    ASSERT_EQ(qorva_store_set(nulls), QORVA_OK);
    const View emptied = StoreView();
    View expected = ViewOf(incoming);
    expected.meta = seeded.meta;
    Sweep("qorva_store_set", kTooLong, [&](auto& fails) {
        if (fails([&] { return qorva_store_set(incoming); })) {
            EXPECT_EQ(StoreView(), emptied);
        } else {
            EXPECT_EQ(StoreView(), expected);
        }
        EXPECT_EQ(qorva_store_set(nulls), QORVA_OK);
    });
    qorva_record_free(incoming);
    qorva_record_free(nulls);

    const View now = StoreView();
    Sweep("qorva_store_host_meta_text", kTooLong, [&](auto& fails) {
        Output<char> out;
        if (fails([&] { return qorva_store_host_meta_text(out.buffer.data(), out.buffer.size(), &out.needed); })) {
            EXPECT_TRUE(out.Untouched());
        } else {
            EXPECT_EQ(out.Text(), now.meta);
        }
        EXPECT_EQ(StoreView(), now);
    });
    const Units meta_w = WideOf(now.meta);
    Sweep("qorva_store_host_meta_text_w", kTooLong, [&](auto& fails) {
        Output<std::uint16_t> out;
        if (fails([&] { return qorva_store_host_meta_text_w(out.buffer.data(), out.buffer.size(), &out.needed); })) {
            EXPECT_TRUE(out.Untouched());
        } else {
            EXPECT_EQ(out.needed, meta_w.size());
            EXPECT_TRUE(std::equal(meta_w.begin(), meta_w.end(), out.buffer.begin()));
        }
        EXPECT_EQ(StoreView(), now);
    });
}

// The calls that need no memory never allocate: narrow reads of a text
// (the size query too), freeing, every refused argument, and the version
// and the status texts, which are static.
TEST(CApiSweep, CallsThatNeedNoMemoryNeverAllocate) {
    qorva_record* record = Filled("r");
    qorva_record* doomed = Filled("d");
    qorva_record* handle = nullptr;
    char bytes[600];
    std::uint16_t units[8];
    std::size_t needed = 0;
    const std::uint16_t wide[] = {'x', 0};
    qorva_status reads[3][2];
    qorva_status refused[17];
    unsigned version = 0;
    const char* version_text = nullptr;
    const char* status_texts[7] = {};
    std::int64_t allocations = 0;
    {
        qorva_test::NoAllocationScope no_alloc;
        version = qorva_c_version();
        version_text = qorva_c_version_string();
        for (int status = -1; status <= 5; ++status) {
            status_texts[status + 1] = qorva_status_string(status);
        }
        for (int which = 1; which <= 3; ++which) {
            reads[which - 1][0] = qorva_record_text(record, which, bytes, sizeof bytes, &needed);
            reads[which - 1][1] = qorva_record_text(record, which, nullptr, 0, &needed);
        }
        const qorva_status statuses[] = {
            qorva_record_new(nullptr),
            qorva_record_copy(nullptr, &handle),
            qorva_record_copy(record, nullptr),
            qorva_record_assign(nullptr, record),
            qorva_record_assign(record, nullptr),
            qorva_record_set_text(record, 4, "x"),
            qorva_record_set_text_w(record, 0, wide),
            qorva_record_text(record, 1, nullptr, 1, &needed),
            qorva_record_text_w(record, 1, units, 8, nullptr),
            qorva_record_add_pair(nullptr, "k", "v"),
            qorva_record_add_pair_w(nullptr, wide, wide),
            qorva_record_host_meta_text(record, bytes, sizeof bytes, nullptr),
            qorva_record_host_meta_text_w(nullptr, units, 8, &needed),
            qorva_store_set(nullptr),
            qorva_store_get(nullptr),
            qorva_store_host_meta_text(nullptr, 1, &needed),
            qorva_store_host_meta_text_w(units, 8, nullptr),
        };
        static_assert(sizeof statuses == sizeof refused, "one status per refused call");
        std::memcpy(refused, statuses, sizeof refused);
        qorva_record_free(doomed);
        qorva_record_free(nullptr);
        allocations = no_alloc.Count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(version, static_cast<unsigned>(QORVA_C_VERSION_NUMBER));
    EXPECT_NE(version_text, nullptr);
    for (const char* text : status_texts) {
        EXPECT_NE(text, nullptr);
    }
    const qorva_status expected_reads[3][2] = {
        {QORVA_OK, QORVA_BUFFER_TOO_SMALL}, {QORVA_OK, QORVA_BUFFER_TOO_SMALL}, {QORVA_OK, QORVA_OK}};
    for (int which = 0; which < 3; ++which) {
        EXPECT_EQ(reads[which][0], expected_reads[which][0]) << "text " << which + 1;
        EXPECT_EQ(reads[which][1], expected_reads[which][1]) << "text " << which + 1;
    }
    for (const qorva_status status : refused) {
        EXPECT_EQ(status, QORVA_BAD_ARGUMENT);
    }
    qorva_record_free(record);
}

// Sweeps the store's first use before the first test, whatever the order
// of the tests (--gtest_shuffle) and once a process (--gtest_repeat), and
// prints and checks the table once the tests that ran have filled it: each
// function there reached an allocation point.
class SweepEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static bool swept = false;
        if (!swept) {
            swept = true;
            SweepFirstUseOfTheStore();
        }
    }
    void TearDown() override {
        std::printf("\nallocation points reached per function:\n");
        for (const auto& row : Table()) {
            std::printf("  %-44s %lld\n", row.first.c_str(), static_cast<long long>(row.second));
            EXPECT_GE(row.second, 1) << row.first << " reached no allocation point";
        }
    }
};

::testing::Environment* const kSweepEnvironment = ::testing::AddGlobalTestEnvironment(new SweepEnvironment);

} // namespace

// Every export that can allocate, driven through injected allocation
// failures (only the k-th; the k-th and every later one) until it completes.
// After each failure the objects must be as promised and, once everything is
// destroyed, nothing may be left allocated. Prints, per export, how many
// allocation points it reached. Runs in a process of its own: the store
// sweeps need to know what the store holds.
#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;
using Kestrane::Platform::QORVA::QORVAWideChar;
using qorva_test::Add;
using qorva_test::FailureInjector;
using qorva_test::OptText;
using qorva_test::QORVAInfo;
using qorva_test::RecordState;
using qorva_test::State;
using qorva_test::SweepAllocationFailures;
using qorva_test::Text;
using Wide = std::basic_string<QORVAWideChar>;

// The escaped bytes at the end are not ASCII, so conversions between narrow and wide text have
// more to do than widen single bytes.
const std::string kLong = "a text long enough to need heap storage of its own \xC3\xA9\xF0\x9F\x98\x80";

// Converts through QORVAInfoString itself, so the expected wide texts used below are what the
// library's own conversion gives. The result is a copy, because s ends with this function.
Wide WideOf(const std::string& utf8) {
    const QORVAInfoString s(utf8.c_str());
    return Wide(s.c_strw());
}

// A string's whole observable state: text and wide form.
struct StringState {
    OptText text;
    Wide wide;
    bool operator==(const StringState& o) const { return text == o.text && wide == o.wide; }
};

// A null string gives nullopt and an empty wide text without calling c_strw. Reading the wide form
// can allocate, so take snapshots only while the allocator is disarmed.
StringState Snapshot(const QORVAInfoString& s) {
    return StringState{Text(s), s.c_str() != nullptr ? Wide(s.c_strw()) : Wide()};
}

// Sweeps a string operation with the strong guarantee from every start state.
std::int64_t SweepStringOperation(const std::function<void(QORVAInfoString&)>& op) {
    std::int64_t most = 0;
    for (const OptText& before : {OptText(), OptText(""), OptText("ab"), OptText(kLong)}) {
        const std::int64_t points = SweepAllocationFailures([&](FailureInjector& injector) {
            QORVAInfoString s = qorva_test::Make(before);
            if (before) {
                (void)s.c_strw();
            }
            // Taken before Run arms the allocator, so that the allocations of the snapshot are
            // neither failed nor counted.
            const StringState start = Snapshot(s);
            if (injector.Run([&] { op(s); })) {
                EXPECT_EQ(Snapshot(s), start) << "a failure leaves the string as it was";
            }
        });
        most = std::max(most, points);
    }
    return most;
}

// Gives every record the same three keys, "a", "c" and a null one, while the value of "a" follows
// the tag. Two filled records therefore share their keys, which the assignment and store sweeps
// rely on. The texts cover a long, a short and a cleared one.
void Fill(QORVAInfo& info, const char* tag) {
    info.text1.SetString((kLong + tag).c_str());
    info.text2.SetString(tag);
    info.text3.clear();
    Add(info, {{"a", tag}, {"c", kLong.c_str()}, {nullptr, "null key"}});
}

// Shared by the tests of this process and built on first use; the map keeps the rows sorted by
// name for printing.
std::map<std::string, std::int64_t>& Table() {
    static std::map<std::string, std::int64_t> table;
    return table;
}

// The sweep is an argument, so it has finished before the table allocates its row and cannot count
// that as a leak. A sweep that completes at k = 1 gives 0 points, which means it tested no
// failure, and that fails the test.
void Record(const std::string& name, std::int64_t points) {
    Table()[name] = points;
    EXPECT_GE(points, 1) << name << " reached no allocation point";
}

TEST(ExportSweep, StringOperations) {
    const QORVAInfoString source(kLong.c_str());
    const Wide wide = WideOf(kLong);
    // The string is created and destroyed inside the armed operation. After a failure there is no
    // object left to inspect, and the sweep's live count shows whether the constructor released
    // what it had taken.
    Record("QORVAInfoString(const char*)", SweepAllocationFailures([&](FailureInjector& injector) {
               injector.Run([&] { QORVAInfoString s(kLong.c_str()); });
           }));
    Record("QORVAInfoString(const QORVAWideChar*)", SweepAllocationFailures([&](FailureInjector& injector) {
               injector.Run([&] { QORVAInfoString s(wide.c_str()); });
           }));
    Record("QORVAInfoString(const QORVAInfoString&)", SweepAllocationFailures([&](FailureInjector& injector) {
               injector.Run([&] { QORVAInfoString s(source); });
           }));
    Record("QORVAInfoString::operator=(const QORVAInfoString&)",
           SweepStringOperation([&](QORVAInfoString& s) { s = source; }));
    Record("QORVAInfoString::operator+=", SweepStringOperation([&](QORVAInfoString& s) { s += source; }));
    Record("QORVAInfoString::append", SweepStringOperation([&](QORVAInfoString& s) { s.append(source); }));
    // Source and destination are the same string here, so the old text must stay intact until the
    // new one is complete, or a failure could not leave it unchanged.
    Record("QORVAInfoString::append (itself)", SweepStringOperation([&](QORVAInfoString& s) { s.append(s); }));
    Record("QORVAInfoString::SetString", SweepStringOperation([&](QORVAInfoString& s) { s.SetString(kLong.c_str()); }));
    Record("QORVAInfoString::SetStringW",
           SweepStringOperation([&](QORVAInfoString& s) { s.SetStringW(wide.c_str()); }));
    // Wide text at an odd address (a packed or byte buffer), long enough for
    // the aligned copy that some converters take first to be on the heap.
    std::string odd_text;
    for (int i = 0; i < 6; ++i) {
        odd_text += kLong;
    }
    const Wide odd_wide = WideOf(odd_text);
    // Room for the text, its terminator and one leading byte: with 2-byte units, 10 units need (10
    // + 1) * 2 + 1 = 23 bytes. The text starts at offset 1 of an aligned buffer, hence at an odd
    // address, and is written with memcpy because an ordinary store of a unit needs alignment. The
    // pointer is only handed on, not read here.
    std::vector<unsigned char> packed((odd_wide.size() + 1) * sizeof(QORVAWideChar) + 1);
    std::memcpy(packed.data() + 1, odd_wide.c_str(), (odd_wide.size() + 1) * sizeof(QORVAWideChar));
    const auto* odd = reinterpret_cast<const QORVAWideChar*>(packed.data() + 1);
    Record("QORVAInfoString(const QORVAWideChar*) at an odd address",
           SweepAllocationFailures([&](FailureInjector& injector) {
               // Declared outside the operation so that a completed attempt can compare the whole
               // text after the allocator is disarmed.
               QORVAInfoString made;
               if (!injector.Run([&] { made = QORVAInfoString(odd); })) {
                   EXPECT_EQ(Text(made), OptText(odd_text));
               }
           }));
    Record("QORVAInfoString::SetStringW at an odd address",
           SweepStringOperation([&](QORVAInfoString& s) { s.SetStringW(odd); }));
    for (const char* name : {"QORVAInfoString::c_strw", "QORVAInfoString::operator const QORVAWideChar*"}) {
        // "QORVAInfoString::" has 17 characters, so index 17 is the first letter of the member:
        // 'o' for the operator, 'c' for c_strw. Renaming a row can change which one is called.
        const bool by_operator = name[17] == 'o';
        Record(name, SweepAllocationFailures([&](FailureInjector& injector) {
                   // Made anew for each attempt, so that no earlier read has produced the wide
                   // form and the armed read has to convert.
                   const QORVAInfoString s(kLong.c_str());
                   const QORVAWideChar* got = nullptr;
                   if (injector.Run([&] { got = by_operator ? static_cast<const QORVAWideChar*>(s) : s.c_strw(); })) {
                       EXPECT_EQ(Text(s), OptText(kLong));
                   } else {
                       EXPECT_EQ(Wide(got), wide);
                   }
                   // Runs disarmed after both outcomes: a failed conversion must not leave the
                   // string in a state that spoils later reads.
                   EXPECT_EQ(Wide(s.c_strw()), wide) << "the next read converts";
               }));
    }
}

TEST(ExportSweep, RecordOperations) {
    QORVAInfo source;
    Fill(source, "src");
    // The source now has five keys: the three that Fill gives every record, and "b" and "d", which
    // the assignment below has to add to its destination.
    Add(source, {{"b", "src"}, {"d", kLong.c_str()}});
    const RecordState source_state = State(source);
    Record("QORVAInfo::QORVAInfo()",
           SweepAllocationFailures([&](FailureInjector& injector) { injector.Run([&] { QORVAInfo info; }); }));
    Record("QORVAInfo::QORVAInfo(const QORVAInfo&)", SweepAllocationFailures([&](FailureInjector& injector) {
               injector.Run([&] { QORVAInfo info(source); });
               EXPECT_EQ(State(source), source_state);
           }));
    Record("QORVAInfo::operator=", SweepAllocationFailures([&](FailureInjector& injector) {
               QORVAInfo destination;
               Fill(destination, "dst");
               const RecordState before = State(destination);
               // Assignment is not all or nothing. After a failure text1 may be the old or the new
               // one, but each pair the destination had must still be there with its own value, so
               // "a" stays "dst" although the source has "src".
               if (injector.Run([&] { destination = source; })) {
                   // Texts in order, pairs only added, the destination's values kept.
                   const RecordState after = State(destination);
                   EXPECT_TRUE(after.text1 == before.text1 || after.text1 == source_state.text1);
                   for (const auto& pair : before.pairs) {
                       EXPECT_NE(std::find(after.pairs.begin(), after.pairs.end(), pair), after.pairs.end());
                   }
                   // The destination starts with 3 pairs and lacks only "b" and "d", so it can
                   // hold 5 at most, however far the copy got.
                   EXPECT_LE(after.pairs.size(), before.pairs.size() + 2);
               }
               EXPECT_EQ(State(source), source_state);
           }));
    // Nodes come in blocks, so records of several sizes are swept: only some
    // insertions need room for a node.
    std::int64_t add_points = 0;
    for (int extra = 0; extra <= 40; ++extra) {
        // The record holds 3 + extra pairs before the insertion, so sizes 3 to 43 are covered. The
        // largest number of points is kept, since an insertion that finds room for its node
        // reaches fewer.
        add_points =
            std::max(add_points, SweepAllocationFailures([&](FailureInjector& injector) {
                         QORVAInfo info;
                         Fill(info, "x");
                         for (int i = 0; i < extra; ++i) {
                             info.AddProductInfoMetaPair(("extra " + std::to_string(i)).c_str(), "1");
                         }
                         const RecordState before = State(info);
                         // Built before Run, so their own allocations are not counted; the
                         // operation only moves them in. After a failure the record must be
                         // unchanged, while the state of key and value is not checked.
                         QORVAInfoString key("new key");
                         QORVAInfoString value(kLong.c_str());
                         if (injector.Run([&] { info.AddProductInfoMetaPair(std::move(key), std::move(value)); })) {
                             EXPECT_EQ(State(info), before);
                         }
                     }));
    }
    Record("QORVAInfo::AddProductInfoMetaPair", add_points);
    Record("QORVAInfo::GetProductInfoMetaPair", SweepAllocationFailures([&](FailureInjector& injector) {
               QORVAInfoString result("previous");
               // Covers building the returned text and assigning it. If either fails, result must
               // keep its previous text.
               if (injector.Run([&] { result = source.GetProductInfoMetaPair(); })) {
                   EXPECT_EQ(Text(result), OptText("previous"));
               }
               EXPECT_EQ(State(source), source_state);
           }));
}

// The completed build stays, so this sweep is written out: every failed
// build leaves nothing, and the next call builds. Runs once a process,
// before any test can touch the store (see SweepEnvironment).
void SweepFirstBuild() {
    std::int64_t build_points = 0;
    for (qorva_test::FailMode mode : {qorva_test::FailMode::kOnlyKth, qorva_test::FailMode::kKthAndLater}) {
        for (std::int64_t k = 1; k <= 3; ++k) {
            const std::int64_t baseline = qorva_test::LiveAllocations();
            FailureInjector injector(k, mode);
            EXPECT_TRUE(injector.Run([] { QORVAInfoManager::Instance(); }));
            EXPECT_EQ(qorva_test::LiveAllocations(), baseline);
            build_points = std::max(build_points, k);
        }
    }
    const std::int64_t before_build = qorva_test::LiveAllocations();
    QORVAInfoManager::Instance();
    EXPECT_EQ(qorva_test::LiveAllocations() - before_build, build_points) << "no allocation point left unswept";
    Record("QORVAInfoManager::Instance (first build)", build_points);
}

TEST(ExportSweep, StoreOperations) {
    // Seed the store with the keys the sweeps use, so that a sweep never
    // grows it and the live count can return to its baseline.
    QORVAInfo seed;
    Fill(seed, "seed");
    SetQORVAInfoFunc(seed);
    const auto stored = [] {
        QORVAInfo read;
        QORVAInfoManager::Instance().GetQORVAInfo(read);
        return State(read);
    };
    const RecordState seeded = stored();
    QORVAInfo incoming;
    Fill(incoming, "seed");
    Record("QORVAInfoManager::GetQORVAInfo", SweepAllocationFailures([&](FailureInjector& injector) {
               QORVAInfo read;
               injector.Run([&] { QORVAInfoManager::Instance().GetQORVAInfo(read); });
               EXPECT_EQ(stored(), seeded);
           }));
    Record("GetQORVAInfoFunc", SweepAllocationFailures([&](FailureInjector& injector) {
               QORVAInfo read;
               injector.Run([&] { GetQORVAInfoFunc(read); });
               EXPECT_EQ(stored(), seeded);
           }));
    // Null texts free the store's text bodies, so each attempt starts and
    // ends with the same allocations and the incoming texts must allocate.
    QORVAInfo nulls;
    nulls.text1.clear();
    nulls.text2.clear();
    nulls.text3.clear();
    incoming.text3.SetString("three");
    for (const char* name : {"QORVAInfoManager::SetQORVAInfo", "SetQORVAInfoFunc"}) {
        const bool by_function = name[0] == 'S';
        SetQORVAInfoFunc(nulls);
        Record(name, SweepAllocationFailures([&](FailureInjector& injector) {
                   if (injector.Run([&] {
                           if (by_function) {
                               SetQORVAInfoFunc(incoming);
                           } else {
                               QORVAInfoManager::Instance().SetQORVAInfo(incoming);
                           }
                       })) {
                       const RecordState now = stored();
                       EXPECT_EQ(now.pairs, seeded.pairs);
                       EXPECT_TRUE(now.text1 == OptText() || now.text1 == Text(incoming.text1));
                   } else {
                       EXPECT_EQ(stored().text1, Text(incoming.text1));
                   }
                   SetQORVAInfoFunc(nulls);
               }));
    }
    const RecordState after_sets = stored();
    Record("GetQORVAProductInfoFunc", SweepAllocationFailures([&](FailureInjector& injector) {
               QORVAInfoString text("previous");
               if (injector.Run([&] { GetQORVAProductInfoFunc(text); })) {
                   EXPECT_EQ(Text(text), OptText("previous"));
               }
               EXPECT_EQ(stored(), after_sets);
           }));
}

// Everything that allocates is prepared before the scope begins: the long text, the filled record
// and, through Instance, the store itself.
TEST(ExportSweep, NeverThrowingOperationsNeverAllocate) {
    QORVAInfoString text(kLong.c_str());
    QORVAInfoString other("x");
    QORVAInfo* record = new QORVAInfo;
    Fill(*record, "r");
    QORVAInfoManager& store = QORVAInfoManager::Instance();
    qorva_test::NoAllocationScope no_alloc;
    {
        QORVAInfoString null;
        QORVAInfoString moved(std::move(text));
        // Moving the text out and back tests both kinds of move and leaves text with its contents
        // for the reads that follow.
        text = std::move(moved);
        (void)text.c_str();
        (void)static_cast<const char*>(text);
        (void)text.compare(other);
        (void)text.empty();
        (void)text.length();
        (void)text.size();
        other.clear();
        other.SetString(nullptr);
        other.SetStringW(nullptr);
        (void)QORVAInfoManager::Instance();
        (void)store;
        // The record is on the heap so that its destruction, pairs included, takes place while
        // allocations are forbidden.
        delete record;
    }
    // Checked after the inner block has closed, so the destructors of null and moved are covered
    // too.
    EXPECT_EQ(no_alloc.Count(), 0);
}

// Sweeps the store's first build before the first test, whatever the order
// of the tests (--gtest_shuffle) and once a process (--gtest_repeat), and
// prints the table once the tests that ran have filled it (each row is
// checked as it is filled).
class SweepEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static bool swept = false;
        if (!swept) {
            swept = true;
            SweepFirstBuild();
        }
    }
    void TearDown() override {
        std::printf("\nallocation points reached per export:\n");
        for (const auto& row : Table()) {
            std::printf("  %-52s %lld\n", row.first.c_str(), static_cast<long long>(row.second));
        }
    }
};

::testing::Environment* const kSweepEnvironment = ::testing::AddGlobalTestEnvironment(new SweepEnvironment);

} // namespace

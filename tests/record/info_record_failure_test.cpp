// Record operations under injected allocation failures.
#include <qorva.h>

#include "../support/alloc_counter.h"
#include "../support/test_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

using Kestrane::Platform::QORVA::QORVAInfoString;
using qorva_test::Add;
using qorva_test::FailureInjector;
using qorva_test::OptText;
using qorva_test::PairList;
using qorva_test::Pairs;
using qorva_test::QORVAInfo;
using qorva_test::RecordState;
using qorva_test::State;
using qorva_test::SweepAllocationFailures;

const std::string kLong(64, 'L');

void Fill(QORVAInfo& info, const char* tag) {
    info.text1.SetString((kLong + tag).c_str());
    info.text2.SetString(tag);
    info.text3.clear();
    Add(info, {{"a", tag}, {"c", tag}, {"e", kLong.c_str()}});
}

TEST(InfoRecordFailure, ConstructionLeavesNothing) {
    const std::int64_t points =
        SweepAllocationFailures([](FailureInjector& injector) { injector.Run([] { QORVAInfo info; }); });
    EXPECT_EQ(points, 3) << "one body per text";
    QORVAInfo source;
    Fill(source, "src");
    const RecordState before = State(source);
    SweepAllocationFailures([&](FailureInjector& injector) {
        injector.Run([&] { QORVAInfo copy(source); });
        EXPECT_EQ(State(source), before);
    });
}

TEST(InfoRecordFailure, AddIsStrongAndAMapMadeByTheCallStays) {
    // From records of 0 to 40 pairs: nodes come in blocks, so only some
    // insertions allocate besides the map's first.
    std::int64_t most = 0;
    for (int existing = 0; existing <= 40; ++existing) {
        const bool had_map = existing > 0;
        most = std::max(most, SweepAllocationFailures([&](FailureInjector& injector) {
                            QORVAInfo info;
                            for (int i = 0; i < existing; ++i) {
                                info.AddProductInfoMetaPair(("b" + std::to_string(i)).c_str(), "1");
                            }
                            const PairList before = Pairs(info);
                            // Moved in, so that every allocation counted is the call's own:
                            // the map (when there is none yet), then room for the node.
                            QORVAInfoString key(kLong.c_str());
                            QORVAInfoString value("v");
                            if (injector.Run([&] { info.AddProductInfoMetaPair(std::move(key), std::move(value)); })) {
                                EXPECT_EQ(Pairs(info), before);
                                EXPECT_EQ(info.metaPairs != nullptr, had_map || injector.k() > 1);
                            } else {
                                EXPECT_EQ(Pairs(info).size(), before.size() + 1);
                            }
                        }));
    }
    EXPECT_GE(most, 2) << "the map and room for a node";
}

// After a failed assignment, the texts assigned before the failure keep their
// new values, the pairs merged before it stay, and the source is unchanged:
// each text is either the old or the new one, assigned in order, and the pairs
// are the old ones plus a prefix (in key order) of the ones to be added.
void ExpectPartialAssignment(const RecordState& before, const RecordState& source, const RecordState& after,
                             const PairList& merged) {
    const OptText RecordState::*texts[] = {&RecordState::text1, &RecordState::text2, &RecordState::text3};
    bool still_new = true;
    for (auto text : texts) {
        if (still_new && after.*text == source.*text) {
            continue;
        }
        still_new = false;
        EXPECT_EQ(after.*text, before.*text);
    }
    PairList added;
    for (const auto& p : merged) {
        if (std::find_if(before.pairs.begin(), before.pairs.end(), [&](const auto& q) {
                return q.first.value_or("") == p.first.value_or("");
            }) == before.pairs.end()) {
            added.push_back(p);
        }
    }
    std::size_t prefix = 0;
    while (prefix <= added.size()) {
        PairList expected = before.pairs;
        expected.insert(expected.end(), added.begin(), added.begin() + static_cast<std::ptrdiff_t>(prefix));
        std::sort(expected.begin(), expected.end(),
                  [](const auto& x, const auto& y) { return x.first.value_or("") < y.first.value_or(""); });
        if (expected == after.pairs) {
            return;
        }
        ++prefix;
    }
    ADD_FAILURE() << "pairs after the failure are not the old ones plus a prefix of the merge";
}

TEST(InfoRecordFailure, AssignmentKeepsWhatWasDoneBeforeTheFailure) {
    for (const bool destination_has_pairs : {false, true}) {
        QORVAInfo source;
        Fill(source, "src");
        Add(source, {{"b", "src"}, {"d", "src"}, {"f", kLong.c_str()}});
        const RecordState source_state = State(source);
        QORVAInfo reference;
        reference.text1.SetString((kLong + "dst").c_str());
        reference.text2.SetString("dst");
        reference.text3.clear();
        if (destination_has_pairs) {
            Add(reference, {{"a", "dst"}, {"c", "dst"}, {"g", "dst"}});
        }
        const RecordState before = State(reference);
        QORVAInfo merged_reference(reference);
        merged_reference = source;
        const PairList merged = Pairs(merged_reference);

        const std::int64_t points = SweepAllocationFailures([&](FailureInjector& injector) {
            QORVAInfo destination(reference);
            if (injector.Run([&] { destination = source; })) {
                ExpectPartialAssignment(before, source_state, State(destination), merged);
                // The record stays sound: merging again completes the merge.
                destination = source;
                EXPECT_EQ(State(destination), State(merged_reference));
            } else {
                EXPECT_EQ(State(destination), State(merged_reference));
            }
            EXPECT_EQ(State(source), source_state);
        });
        EXPECT_GT(points, 6);
    }
}

TEST(InfoRecordFailure, TextsAreAssignedInOrderEachIntoANewBody) {
    // No text of the destination has room for the source's, so each of the
    // three assignments makes a body and can fail on its own: the texts
    // before the failing one are the source's, the others the
    // destination's.
    QORVAInfo source;
    source.text1.SetString((kLong + "1").c_str());
    source.text2.SetString((kLong + "2").c_str());
    source.text3.SetString((kLong + "3").c_str());
    const RecordState source_state = State(source);
    const std::int64_t points = SweepAllocationFailures([&](FailureInjector& injector) {
        QORVAInfo destination;
        destination.text2.clear();
        const RecordState before = State(destination);
        if (injector.Run([&] { destination = source; })) {
            RecordState expected = before;
            OptText RecordState::*const texts[] = {&RecordState::text1, &RecordState::text2, &RecordState::text3};
            for (std::int64_t i = 0; i < injector.k() - 1; ++i) {
                expected.*texts[i] = source_state.*texts[i];
            }
            EXPECT_EQ(State(destination), expected);
        } else {
            EXPECT_EQ(State(destination), source_state);
        }
    });
    EXPECT_EQ(points, 3) << "one body per text";
}

TEST(InfoRecordFailure, DestructionAndSelfAssignmentAllocateNothing) {
    QORVAInfo* info = new QORVAInfo;
    Fill(*info, "x");
    qorva_test::NoAllocationScope no_alloc;
    QORVAInfo& alias = *info;
    *info = alias;
    delete info;
    EXPECT_EQ(no_alloc.Count(), 0);
}

} // namespace

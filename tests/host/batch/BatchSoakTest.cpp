// A short soak: a few hundred tags of each identity kind on each chip type, increasing and from
// a list, on the simulated reader with the failures of a noisy production floor, then with power
// failures and Stop/Write as well, and once more locking every tag on the chips that can be locked.
#include "bench/BatchSoak.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr long long kTagsPerCombination = 350;
// A tag whose lock fails is set aside, and the lock's many calls fail often on this floor: a
// locking series lays several tags for each it counts.
constexpr long long kLockedTagsPerCombination = 100;

void ExpectAllHold(const SoakFigures& figures)
{
    for (const SoakProperty& property : figures.properties)
        EXPECT_EQ(property.violations, 0) << property.name;
}

} // namespace

TEST(BatchSoak, EveryIdentityKindOnEveryChipKeepsEachCountedIdentityOnItsOneTag)
{
    for (SoakSetup setup : SoakCombinations(kTagsPerCombination)) {
        SCOPED_TRACE(SoakName(setup));
        setup.powerCutEveryCalls = 0;
        setup.stopWriteShare = 0;
        const SoakFigures figures = RunBatchSoak(setup);
        ExpectAllHold(figures);
        EXPECT_EQ(figures.countedTags, figures.counted);
    }
}

TEST(BatchSoak, PowerFailuresAndStopWriteLeaveNoIdentityOnTwoTagsAndEveryTagOnTheLedger)
{
    for (const SoakSetup& setup : SoakCombinations(kTagsPerCombination)) {
        SCOPED_TRACE(SoakName(setup));
        const SoakFigures figures = RunBatchSoak(setup);
        ExpectAllHold(figures);
        EXPECT_GT(figures.powerCuts, 0);
    }
}

TEST(BatchSoak, ALockingSeriesLocksEveryCountedTagAndNoOtherUnsaid)
{
    for (const SoakSetup& setup : LockingSoakCombinations(kLockedTagsPerCombination)) {
        SCOPED_TRACE(SoakName(setup));
        const SoakFigures figures = RunBatchSoak(setup);
        ExpectAllHold(figures);
        EXPECT_GT(figures.notLocked, 0) << "the lock fails now and then";
    }
}

TEST(BatchSoak, WithoutTheLastTagCheckTheSoakSeesTagsOverwritten)
{
    SoakSetup setup;
    setup.tags = kTagsPerCombination;
    setup.lastTagCheck = false;
    const SoakFigures figures = RunBatchSoak(setup);
    EXPECT_LT(figures.countedTags, figures.counted);
    EXPECT_GT(figures.countedIdsLost, 0);
    const auto countedTwice = std::find_if(figures.properties.begin(), figures.properties.end(),
                                           [](const SoakProperty& p) { return p.name == "no tag counted twice"; });
    ASSERT_NE(countedTwice, figures.properties.end());
    EXPECT_GT(countedTwice->violations, 0);
}

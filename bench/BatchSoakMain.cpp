// The soak of the batch engine on the simulated reader: each identity kind on each chip
// type over many tags, increasing and from a list, with the failures of a noisy floor, power
// failures and the operator's Stop/Write, the checks of every run, the same with "Lock after
// verify" on the chips that can be locked, and the increasing runs without the last-tag check for
// comparison. Or, with "cost", what the check and the lock cost per blank tag at the
// simulator's modelled call durations.
//
//   batch_soak_run [tags=100000]
//   batch_soak_run locking [tags=100000]   (the locking series alone)
//   batch_soak_run cost [tags=10]
#include "bench/BatchSoak.h"

#include "batch/TagLock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The runs of setups and their checks, each printed as it ends; the number of properties
// that failed.
int RunAll(const std::vector<SoakSetup>& setups, std::vector<SoakFigures>& after, int& passed, double& seconds)
{
    int failed = 0;
    for (const SoakSetup& setup : setups) {
        const SoakFigures figures = RunBatchSoak(setup);
        seconds += figures.seconds;
        std::printf("%s: %lld counted on %lld tags (%lld laid), %lld ticks, %lld held for an unanswered check, "
                    "%lld taken away mid-write (%lld with nothing readable, %lld with the identity then due, %lld as before), "
                    "%lld power failures, %lld Stop/Write with the tag lying there, %lld identities passed over, "
                    "%.1f s\n",
                    SoakName(setup).c_str(), figures.counted, figures.countedTags, figures.laidTags, figures.ticks,
                    figures.unansweredTicks, figures.removed, figures.removedBlank, figures.removedDue, figures.removedAsBefore,
                    figures.powerCuts, figures.stopWrites, figures.passedOver, figures.seconds);
        if (setup.lock || setup.protect)
            std::printf("  %lld set aside as verified, not locked, %lld as locked with another identity\n",
                        figures.notLocked, figures.lockedElsewhere);
        for (const SoakProperty& property : figures.properties) {
            std::printf("  %s %s", property.violations == 0 ? "passed" : "FAILED", property.name.c_str());
            if (property.violations != 0)
                std::printf(" (%lld)", property.violations);
            std::printf("\n");
            ++(property.violations == 0 ? passed : failed);
        }
        after.push_back(figures);
        std::fflush(stdout);
    }
    return failed;
}

int Soak(long long tags, bool lockingAlone)
{
    int passed = 0;
    double seconds = 0;
    std::vector<SoakFigures> after;
    std::vector<SoakSetup> setups = lockingAlone ? std::vector<SoakSetup>() : SoakCombinations(tags);
    for (const SoakSetup& locking : LockingSoakCombinations(tags))
        setups.push_back(locking);
    const int failed = RunAll(setups, after, passed, seconds);
    if (lockingAlone) {
        std::printf("\nsoak of %lld locked tags per combination: %d passed, %d failed (%.1f s)\n", tags, passed, failed,
                    seconds);
        return failed == 0 ? 0 : 1;
    }

    std::printf("\nThe same runs without the last-tag check (counted lines / tags counted / counted identities "
                "on no tag), against with it:\n");
    std::size_t index = 0;
    for (SoakSetup setup : SoakCombinations(tags)) {
        if (setup.list)
            continue;
        setup.lastTagCheck = false;
        const SoakFigures before = RunBatchSoak(setup);
        const SoakFigures& with = after[index++];
        std::printf("  %-22s without: %lld / %lld / %lld   with: %lld / %lld / %lld\n", SoakName(setup).c_str(),
                    before.counted, before.countedTags, before.countedIdsLost, with.counted, with.countedTags,
                    with.countedIdsLost);
    }
    std::printf("\nsoak of %lld tags per combination: %d passed, %d failed (%.1f s with the check)\n", tags, passed,
                failed, seconds);
    return failed == 0 ? 0 : 1;
}

// Blank tags one after another, each taken away at its count, nothing failing. Fails when the
// check makes any series more than a tenth slower; the lock, with the check, costs what the chip's
// programming takes.
int Cost(long long tags)
{
    constexpr double kMostRatio = 1.10;
    std::printf("Per blank tag, modelled call durations, %lld tags each:\n\n", tags);
    std::printf("| Series | Calls a tag, without / with | Time a tag, without / with | Ratio | Locked: calls, time a tag "
                "| Locking a tag |\n|---|---|---|---|---|---|\n");
    double worst = 0;
    for (SoakSetup setup : SoakCombinations(tags)) {
        if (setup.list)
            continue;
        setup.modelledDurations = true;
        setup.readFailures = setup.writeFailures = setup.removedMidWrite = 0;
        setup.powerCutEveryCalls = 0;
        setup.stopWriteShare = 0;
        setup.maxDwellTicks = 0;
        setup.lastTagCheck = false;
        const SoakFigures off = RunBatchSoak(setup);
        setup.lastTagCheck = true;
        const SoakFigures on = RunBatchSoak(setup);
        const double n = static_cast<double>(tags);
        const double ratio = on.seconds / off.seconds;
        worst = std::max(worst, ratio);
        std::printf("| %s | %.1f / %.1f | %.0f / %.0f ms | %.2f |", SoakName(setup).c_str(), off.readerCalls / n,
                    on.readerCalls / n, 1000 * off.seconds / n, 1000 * on.seconds / n, ratio);
        if (LockOffered(setup.chip)) {
            setup.lock = true;
            const SoakFigures locked = RunBatchSoak(setup);
            std::printf(" %.1f, %.0f ms | +%.0f ms |\n", locked.readerCalls / n, 1000 * locked.seconds / n,
                        1000 * (locked.seconds - on.seconds) / n);
        } else {
            std::printf(" not offered | |\n");
        }
    }
    return worst <= kMostRatio ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "cost") == 0)
        return Cost(argc > 2 ? std::atoll(argv[2]) : 10);
    if (argc > 1 && std::strcmp(argv[1], "locking") == 0)
        return Soak(argc > 2 ? std::atoll(argv[2]) : 100000, true);
    return Soak(argc > 1 ? std::atoll(argv[1]) : 100000, false);
}

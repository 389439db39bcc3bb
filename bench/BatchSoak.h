#pragma once
// A long production run of the batch engine on the simulated reader, with the failures
// of a noisy floor: read failures, write failures, tags taken away in the middle of a
// write, tags left on the antenna a while after their count, the operator pressing Stop
// and Write again, the power failing at any reader call and the station starting again
// from its records. It checks afterwards, tag by tag and against the ledger, that nothing
// counted was lost, nothing uncounted went out and no identity went onto two tags; a series
// that locks, that every counted tag is locked and no other tag is locked unsaid.
#include "batch/IdentityKind.h"

#include <string>
#include <vector>

enum class SoakIdentity { Em4001, Animal };

struct SoakSetup {
    SoakIdentity identity = SoakIdentity::Em4001;
    ChipType chip = ChipType::T55x7;
    long long tags = 1000;          // the run ends when this many tags are counted, or (a list run)
                                    // the list holds this many entries to write
    bool list = false;              // "From File" (else "Continuous" with "Increase ID") with a list
                                    // that also holds repeats, entries that are not hexadecimal and
                                    // entries another station issued before
    bool lastTagCheck = true;
    unsigned seed = 1;
    double readFailures = 0.2;      // share of the identity and chip reads that fail
    double writeFailures = 0.05;    // share of the format writes that fail without writing
    double removedMidWrite = 0.01;  // share of the format writes the tag is taken away from halfway
    int maxDwellTicks = 20;         // ticks a counted tag stays on the antenna: 0 to this, evenly
    bool modelledDurations = false; // reader calls take the simulator's modelled time (else none)
    long long powerCutEveryCalls = 0; // mean reader calls between two power failures; 0: none
    double stopWriteShare = 0;        // share of counts after which the operator presses Stop, then
                                      // Write, the tag counted still lying there
    bool lock = false;                // "Lock after verify" (T55x7 and HITAG S); the lock's writes
                                      // fail, and lose the tag, as often as the format writes
    bool protect = false;             // "Password-protect after verify" (T55x7)
};

struct SoakProperty {
    std::string name;
    long long violations = 0; // 0: the property holds
};

struct SoakFigures {
    long long counted = 0;         // counter lines
    long long countedTags = 0;     // distinct tags among them
    long long laidTags = 0;
    long long ticks = 0;
    long long unansweredTicks = 0; // ticks the check held a silent chip back
    long long removed = 0;         // tags taken away in the middle of a write
    long long removedBlank = 0;    // of those, carrying no readable identity
    long long removedDue = 0;      // of those, carrying the identity due then, not counted
    long long removedAsBefore = 0; // of those, carrying what they read as before the write, or
                                   // held by a lock with an identity on the ledger
    long long countedIdsLost = 0;  // counted identities on no tag at the end
    long long readerCalls = 0;
    long long powerCuts = 0;       // series dropped at a reader call and started again
    long long stopWrites = 0;      // Stop, then Write, with the last tag lying there
    long long passedOver = 0;      // identities or list entries due that the ledger held as issued
    long long notLocked = 0;       // tags set aside as verified, not locked
    long long lockedElsewhere = 0; // tags set aside as locked with another identity
    std::vector<SoakProperty> properties;
    double seconds = 0;
};

SoakFigures RunBatchSoak(const SoakSetup& setup);

// Each identity kind on each chip type, this many tags each, every run with a seed of its own,
// power failures and Stop/Write among them: first the increasing runs, then the list runs.
std::vector<SoakSetup> SoakCombinations(long long tags);
// The same with "Lock after verify", on the chip types that can be locked; the T55x7 list runs
// also protected by a password.
std::vector<SoakSetup> LockingSoakCombinations(long long tags);

// "EM4001 ID on T55X7" and the like.
std::string SoakName(const SoakSetup& setup);

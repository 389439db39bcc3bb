// The ledger's view of issued identities: latest state, counted chips, run numbers, and
// which reservations it refuses.
#include "ledger/MemoryLedger.h"

#include <gtest/gtest.h>

namespace {

// Builds an entry for station A, port COM3 and run 1 unless told otherwise, so a test spells out
// just what differs. Kind and port cannot be passed in: a test that needs another port sets it on
// the returned entry.
LedgerEntry Entry(EntryState state, std::string identity, std::string station = "A", long long run = 1)
{
    LedgerEntry entry;
    entry.state = state;
    entry.kind = "Write EM4001 Format";
    entry.identity = std::move(identity);
    entry.station = std::move(station);
    entry.port = "COM3";
    entry.run = run;
    return entry;
}

} // namespace

TEST(MemoryLedger, AnIdentityShowsItsLatestStateAndOnlyUnderItsKind)
{
    CMemoryLedger ledger;
    std::optional<LedgerFailure> failure;
    ASSERT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "0000000001"), failure), Reservation::Reserved);
    EXPECT_EQ(ledger.Find("Write EM4001 Format", "0000000001")->state, EntryState::Reserved);
    LedgerEntry counted = Entry(EntryState::Counted, "0000000001");
    counted.counter = 7;
    counted.chipSerial = "1A2B3C4D";
    // Record adds a second entry for the same identity and leaves the first in place. Find then
    // has to answer from the later one, which is why the state and counter change below while
    // Entries holds two.
    ledger.Record(counted);
    const std::optional<LedgerEntry> found = ledger.Find("Write EM4001 Format", "0000000001");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->state, EntryState::Counted);
    EXPECT_EQ(found->counter, 7);
    EXPECT_FALSE(ledger.Find("Write AnimalID Format", "0000000001"));
    EXPECT_FALSE(ledger.Find("Write EM4001 Format", "0000000002"));
    EXPECT_EQ(ledger.FindChip("1A2B3C4D")->identity, "0000000001");
    EXPECT_EQ(ledger.Entries().size(), 2u);
}

// Two entries that must both stay unknown by chip: one has a serial but was not counted, the other
// was counted but has no serial.
TEST(MemoryLedger, OnlyACountedChipIsKnownByItsSerial)
{
    CMemoryLedger ledger;
    LedgerEntry notVerified = Entry(EntryState::WrittenNotVerified, "0000000001");
    notVerified.chipSerial = "1A2B3C4D";
    ledger.Record(notVerified);
    LedgerEntry noSerial = Entry(EntryState::Counted, "0000000002");
    ledger.Record(noSerial);
    EXPECT_FALSE(ledger.FindChip("1A2B3C4D"));
    // An empty serial has to match nothing. A plain comparison would return 0000000002 here, since
    // it was counted with an empty serial.
    EXPECT_FALSE(ledger.FindChip(""));
}

TEST(MemoryLedger, TheTagCountedLastIsKnownPerStationAndPortUntilItsIdentityMovesOn)
{
    CMemoryLedger ledger;
    EXPECT_FALSE(ledger.LastCounted("A", "COM3"));
    LedgerEntry first = Entry(EntryState::Counted, "0000000001");
    first.chipSerial = "1A2B3C4D";
    ledger.Record(first);
    // Counted after the first tag and without a serial. It must replace 0000000001 as the last
    // one, and its empty serial must come through instead of the older 1A2B3C4D.
    ledger.Record(Entry(EntryState::Counted, "0000000002"));
    // A later entry that is not a count must not displace the last counted tag.
    ledger.Record(Entry(EntryState::Reserved, "0000000003"));
    ledger.Record(Entry(EntryState::Counted, "0000000009", "B"));
    const std::optional<LedgerEntry> last = ledger.LastCounted("A", "COM3");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->identity, "0000000002");
    EXPECT_TRUE(last->chipSerial.empty());
    EXPECT_EQ(ledger.LastCounted("B", "COM3")->identity, "0000000009");
    EXPECT_FALSE(ledger.LastCounted("A", "COM4"));
    // Reserved again elsewhere after an override, it is no station's finished tag any more.
    ledger.Record(Entry(EntryState::Reserved, "0000000002", "B", 2));
    // The answer is empty and does not fall back to 0000000001, although that one is still counted
    // at station A on COM3. Only the newest count is a candidate, and it drops out once its
    // identity has a later state.
    EXPECT_FALSE(ledger.LastCounted("A", "COM3"));
}

TEST(MemoryLedger, RunEntriesCountRunsPerStationAndPortButIssueNothing)
{
    CMemoryLedger ledger;
    ledger.Record(Entry(EntryState::RunStart, "", "A", 3));
    LedgerEntry otherPort = Entry(EntryState::RunStart, "", "A", 9);
    otherPort.port = "COM4";
    ledger.Record(otherPort);
    // The stop is recorded last but carries the lower run number. LastRun still gives 3 for COM3,
    // so the highest number decides and not the latest entry.
    ledger.Record(Entry(EntryState::RunStop, "", "A", 2));
    EXPECT_EQ(ledger.LastRun("A", "COM3"), 3);
    EXPECT_EQ(ledger.LastRun("A", "COM4"), 9);
    // Zero stands for a station and port with no entries.
    EXPECT_EQ(ledger.LastRun("B", "COM3"), 0);
    // The run entries carry the same kind and an empty identity, so a lookup by those two would
    // match them. Their state has to keep them from counting as issued.
    EXPECT_FALSE(ledger.Find("Write EM4001 Format", ""));
}

TEST(MemoryLedger, AReservationIsRefusedForAnIdentityIssuedElsewhereOrCounted)
{
    // One entry the ledger already holds, and the answer expected when station A asks for the same
    // identity on COM3 in run 1. Run 0 in a row therefore means an earlier run.
    struct Case {
        const char* what;
        EntryState held;
        std::string station;
        long long run;
        Reservation expected;
    };
    const Case cases[] = {
        {"reserved by this run: written again after a failed write", EntryState::Reserved, "A", 1, Reservation::Reserved},
        {"not verified in this run: the next tag gets it again", EntryState::WrittenNotVerified, "A", 1,
         Reservation::Reserved},
        {"counted in this run", EntryState::Counted, "A", 1, Reservation::Taken},
        {"reserved by an earlier run: it may be on a tag", EntryState::Reserved, "A", 0, Reservation::Taken},
        {"reserved by another station", EntryState::Reserved, "B", 1, Reservation::Taken},
        {"not verified at another station", EntryState::WrittenNotVerified, "B", 1, Reservation::Taken},
        {"released by an earlier run: no tag took it", EntryState::Released, "A", 0, Reservation::Reserved},
        {"released by another station", EntryState::Released, "B", 1, Reservation::Reserved},
    };
    for (const Case& c : cases) {
        CMemoryLedger ledger;
        ledger.Record(Entry(c.held, "00000000AA", c.station, c.run));
        std::optional<LedgerFailure> failure;
        EXPECT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "00000000AA"), failure), c.expected) << c.what;
        // Being refused is an answer and not an error, so failure stays empty for Taken as well.
        EXPECT_FALSE(failure) << c.what;
        // A granted reservation is added behind the held entry, which makes two. A refused one
        // must leave the ledger as it was, with one.
        EXPECT_EQ(ledger.Entries().size(), c.expected == Reservation::Reserved ? 2u : 1u) << c.what;
    }
}

TEST(MemoryLedger, AReleasedIdentityIsNotIssuedButItsRunIsKnown)
{
    CMemoryLedger ledger;
    std::optional<LedgerFailure> failure;
    ASSERT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "0000000001", "A", 3), failure), Reservation::Reserved);
    ledger.Record(Entry(EntryState::Released, "0000000001", "A", 3));
    EXPECT_FALSE(ledger.Find("Write EM4001 Format", "0000000001"));
    EXPECT_EQ(ledger.LastRun("A", "COM3"), 3);
    // Station B gets the identity although its run number 1 is lower than the 3 that released it:
    // once released, neither station nor run stands in the way.
    ASSERT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "0000000001", "B", 1), failure), Reservation::Reserved);
    EXPECT_EQ(ledger.Find("Write EM4001 Format", "0000000001")->station, "B");
}

// Questions about many identities at once: a list's issued entries in a few statements, and
// the next identity not issued behind a long run of issued ones in a few questions.
#include "OdbcTestServer.h"
#include "ledger/LedgerRelay.h"
#include "ledger/MemoryLedger.h"
#include "ledger/OdbcLedger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Ten uppercase hex digits with leading zeros, so 3000 becomes 0000000BB8. The SQL inserts below
// build their identities with lpad, upper and to_hex to the same pattern; if the two differed, no
// lookup would match.
std::string Hex(long long number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%010llX", number);
    return text;
}

// Counts the ledger's questions about many identities.
class CCountingLedger final : public CLedgerRelay {
public:
    using CLedgerRelay::CLedgerRelay;
    std::vector<std::size_t> IssuedAmong(std::string_view kind, std::span<const std::string> identities) const override
    {
        // Each call counts once, however many identities it asks about, and is then passed on to
        // the real ledger.
        ++questions;
        return CLedgerRelay::IssuedAmong(kind, identities);
    }
    // Mutable because IssuedAmong is const and the test holds the ledger as a const object.
    mutable int questions = 0;
};

class OdbcLookup : public OnTestServer {};

} // namespace

TEST(IssuedAhead, ARunOfIssuedIdentitiesCostsAFewQuestionsAndEndsAtTheFirstGap)
{
    CMemoryLedger memory;
    LedgerEntry entry;
    entry.kind = "k";
    for (long long number = 0; number < 3000; ++number) {
        entry.identity = Hex(number);
        memory.Record(entry);
    }
    // Leaves 3000 as the one gap. A search that went on past it would count 3001 as well.
    entry.identity = Hex(3001); // beyond the gap
    memory.Record(entry);
    const CCountingLedger counting(memory);
    // How many issued identities lie ahead of the first free one, by starting point. From 2999
    // there is one before the gap, from 3000 none, and from 3001 one again because 3002 is free.
    const struct {
        long long from;
        std::size_t ahead;
    } cases[] = {{0, 3000}, {2999, 1}, {3000, 0}, {3001, 1}};
    for (const auto& c : cases) {
        long long next = c.from;
        // The lambda hands out the next candidate at each call, so IssuedAhead can draw as many as
        // it wants to ask about at once.
        EXPECT_EQ(IssuedAhead(counting, "k", [&] { return Hex(next++); }), c.ahead) << c.from;
    }
    // The batches double. Seven of them, 16 to 1024, cover 2032 identities, and the eighth brings
    // the total to 4080, past the gap at 3000. The other three starting points meet a free
    // identity in their first batch.
    EXPECT_LE(counting.questions, 8 + 3); // 16, 32, ... 2048 for the long run; one each after
}

TEST_F(OdbcLookup, IssuedAmongFindsWhatFindFindsAcrossSlicesRepeatsAndReleases)
{
    const std::string kind = UniqueKind();
    {
        COdbcConnection admin;
        ASSERT_FALSE(admin.Open(m_connection));
        COdbcLedger creator(m_connection);
        ASSERT_FALSE(creator.Load()); // the table exists
        COdbcStatement statement(admin);
        // Every third identity of 0..2999 issued, 1500 released.
        const OdbcValue key[] = {kind};
        // A single statement fills the table with 1000 rows, 0 to 2997 in steps of three. Since
        // 1500 is a multiple of three it is among them, but as released, so it must not be
        // reported.
        ASSERT_FALSE(statement.Execute(
            "INSERT INTO issued_identities (kind, identity_hex, state, station_utc, station, port, page, chip, "
            "chip_serial, run_number, list_file) SELECT ?, lpad(upper(to_hex(n)), 10, '0'), "
            "CASE WHEN n = 1500 THEN 'released' ELSE 'counted' END, CURRENT_TIMESTAMP, 's', 'COM1', 'p', 'c', '', 1, '' "
            "FROM generate_series(0, 2999, 3) AS n",
            key));
    }
    std::vector<std::string> asked;
    std::vector<std::size_t> expected;
    for (long long number = 0; number < 2600; ++number) {
        asked.push_back(Hex(number));
        // The answer is a list of positions in the question and not of identities, hence the index
        // of the entry just added.
        if (number % 3 == 0 && number != 1500)
            expected.push_back(asked.size() - 1);
    }
    // Identity 3 now stands at positions 3 and 2600, and both must be reported even though the
    // table has a single row for it.
    asked.push_back(Hex(3)); // a repeat, beyond the first slice
    expected.push_back(asked.size() - 1);
    COdbcLedger ledger(m_connection);
    ASSERT_FALSE(ledger.Load());
    EXPECT_EQ(ledger.IssuedAmong(kind, asked), expected);
    EXPECT_FALSE(ledger.LookupFailure());
    EXPECT_TRUE(ledger.IssuedAmong(kind, {}).empty());
}

TEST_F(OdbcLookup, ReservedAmongFindsOnlyTheReservationsThisReaderLeft)
{
    const std::string kind = UniqueKind();
    {
        COdbcConnection admin;
        ASSERT_FALSE(admin.Open(m_connection));
        COdbcLedger creator(m_connection);
        ASSERT_FALSE(creator.Load());
        COdbcStatement statement(admin);
        // n % 4: 0 reserved here, 1 reserved at another port, 2 counted here, 3 released here.
        const OdbcValue key[] = {kind};
        // The residue decides state and port. Rows with residue 1 differ from those with residue 0
        // in the port alone, which shows that the port is part of the question.
        ASSERT_FALSE(statement.Execute(
            "INSERT INTO issued_identities (kind, identity_hex, state, station_utc, station, port, page, chip, "
            "chip_serial, run_number, list_file) SELECT ?, lpad(upper(to_hex(n)), 10, '0'), "
            "CASE n % 4 WHEN 0 THEN 'reserved' WHEN 1 THEN 'reserved' WHEN 2 THEN 'counted' ELSE 'released' END, "
            "CURRENT_TIMESTAMP, 's', CASE WHEN n % 4 = 1 THEN 'COM2' ELSE 'COM1' END, 'p', 'c', '', 1, '' "
            "FROM generate_series(0, 1199) AS n",
            key));
    }
    std::vector<std::string> asked;
    std::vector<std::size_t> expected;
    // Asks for 100 numbers more than the table has rows for, so identities without a row are
    // covered too. Of the 1200 rows, 300 match.
    for (long long number = 0; number < 1300; ++number) {
        asked.push_back(Hex(number));
        if (number % 4 == 0 && number < 1200)
            expected.push_back(asked.size() - 1);
    }
    COdbcLedger ledger(m_connection);
    ASSERT_FALSE(ledger.Load());
    EXPECT_EQ(ledger.ReservedAmong(kind, asked, "s", "COM1"), expected);
    // The same identities asked for another station: a reservation belongs to the station that
    // made it.
    EXPECT_TRUE(ledger.ReservedAmong(kind, asked, "other", "COM1").empty());
    EXPECT_FALSE(ledger.LookupFailure());
}

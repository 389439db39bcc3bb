// The ledger in a database server, against the test server: what one station puts on it,
// what another then finds, the atomic reservation, a connection that is lost, and the
// station's own copy beside it.
#include "OdbcTestServer.h"
#include "ledger/MemoryLedger.h"
#include "ledger/MirroredLedger.h"
#include "ledger/OdbcConnection.h"
#include "ledger/OdbcLedger.h"
#include "ledger/OdbcStatement.h"
#include "ledger/Utf16.h"

#include <gtest/gtest.h>

namespace {

// Fills the fields with distinct values so that a mixed-up column shows when the entry is read
// back. The station name lies outside ASCII, which sends it through the UTF-16 conversion, and the
// time has milliseconds. The state keeps its default until a test sets it.
LedgerEntry Entry(const std::string& kind, const std::string& identity)
{
    LedgerEntry entry;
    entry.kind = kind;
    entry.identity = identity;
    entry.time = RecordTime{2026, 12, 17, 9, 5, 7, 250};
    entry.station = "站点-3";
    entry.port = "COM3";
    entry.page = "EM4001 batch";
    entry.chip = "T55x7";
    entry.run = 4;
    return entry;
}

// Adds nothing to the base, which supplies m_connection; the derived name gives these tests a
// suite of their own.
class OdbcLedger : public OnTestServer {};

} // namespace

TEST(OdbcConnectionString, ValuesAreFoundByKeyInAnyCaseWithOrWithoutBraces)
{
    // Inside braces a semicolon does not end the value and a doubled closing brace stands for one,
    // so {a;b}}c} reads as a;b}c. Database is present with nothing after the equals sign and gives
    // an empty string, while the absent DSN gives no value at all.
    const std::string connection = "Driver={PostgreSQL Unicode};server=db1; Uid=korvel;PWD={a;b}}c};Database=";
    const struct {
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"DRIVER", "PostgreSQL Unicode"}, {"Server", "db1"},  {"UID", "korvel"},
        {"Pwd", "a;b}c"},                 {"Database", ""},   {"DSN", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionValue(connection, c.key), c.value) << c.key;
}

TEST(Utf16Text, RoundTripsEveryPlaneAndReplacesMalformedBytes)
{
    const std::string text = "id 站点 \xF0\x9F\x8F\xAD";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    // Six units for the letters, the spaces and the two Chinese characters, plus a surrogate pair
    // for the four-byte character at the end.
    EXPECT_EQ(Utf8ToUtf16(text).size(), 8u); // the last character takes two units
    // Each malformed run becomes one U+FFFD and the letter after it survives: the overlong pair C0
    // AF, the sequence E6 9C cut short before c, and the lone FF. The literal is split because b
    // and c are hex digits and would otherwise be read as part of the escape before them.
    EXPECT_EQ(Utf8ToUtf16("a\xC0\xAF" "b\xE6\x9C" "c\xFF"), u"a\uFFFDb\uFFFDc\uFFFD");
    // A high surrogate with no partner has no UTF-8 form, so it too becomes U+FFFD, which is EF BF
    // BD in bytes.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', char16_t(0xD800)}), "x\xEF\xBF\xBD");
}

TEST_F(OdbcLedger, AnotherStationFindsWhatOneRecordedAndCannotReserveIt)
{
    const std::string kind = UniqueKind();
    // FindChip asks by serial alone, without a kind, so the serial must be as fresh as the kind or
    // rows from other tests could answer.
    const std::string chip = "E0" + UniqueKind().substr(5, 14);
    COdbcLedger first(m_connection);
    COdbcLedger second(m_connection);
    ASSERT_FALSE(first.Load());
    ASSERT_FALSE(second.Load());
    // The second ledger has loaded and looked before the first one reserves. What it finds later
    // must therefore come from the server at the time of asking and not from something read in
    // Load.
    EXPECT_FALSE(second.Find(kind, "00000001A0"));

    std::optional<LedgerFailure> failure;
    LedgerEntry entry = Entry(kind, "00000001A0");
    ASSERT_EQ(first.Reserve(entry, failure), Reservation::Reserved);
    EXPECT_EQ(second.Reserve(Entry(kind, "00000001A0"), failure), Reservation::Taken);
    EXPECT_EQ(second.Find(kind, "00000001A0")->state, EntryState::Reserved);
    EXPECT_FALSE(second.FindChip(chip)) << "a reservation names no finished chip";

    entry.state = EntryState::Counted;
    entry.chipSerial = chip;
    entry.counter = 17;
    entry.listLine = 9;
    entry.listFile = "订单 7.txt";
    ASSERT_FALSE(first.Record(entry));
    // The same row is reached by identity and by chip serial, and both ways must return it
    // complete.
    for (const std::optional<LedgerEntry>& found : {second.Find(kind, "00000001A0"), second.FindChip(chip)}) {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->state, EntryState::Counted);
        EXPECT_EQ(found->time, entry.time);
        EXPECT_EQ(found->station, "站点-3");
        EXPECT_EQ(found->page, entry.page);
        EXPECT_EQ(found->chip, entry.chip);
        EXPECT_EQ(found->counter, 17);
        EXPECT_EQ(found->listLine, 9);
        EXPECT_EQ(found->listFile, "订单 7.txt");
    }
    EXPECT_EQ(second.LastRun("站点-3", "COM3"), 4);
    EXPECT_EQ(second.LastRun("站点-3", "COM9"), 0);
    // The tag counted last with a reader, by the station's clock.
    LedgerEntry earlier = Entry(kind, "00000001A2");
    earlier.state = EntryState::Counted;
    // Both entries get the unique kind as their port, so LastCounted for this station and port
    // sees no rows but these two.
    earlier.port = entry.port = kind;
    // Station time 08:05 against 09:05 in the other entry. The older one is recorded last, so a
    // ledger that went by the order of arrival would answer 00000001A2.
    earlier.time.hour = 8;
    ASSERT_FALSE(first.Record(entry));
    ASSERT_FALSE(first.Record(earlier));
    EXPECT_EQ(second.LastCounted("站点-3", kind)->identity, "00000001A0");
    EXPECT_FALSE(second.LastCounted("站点-3", kind + "x"));
    EXPECT_FALSE(second.Find(kind, "00000001A1"));
    EXPECT_FALSE(second.Find(kind + "x", "00000001A0")) << "each kind has identities of its own";
}

TEST_F(OdbcLedger, AnIdentityRecordedWithoutReservationIsOnTheLedger)
{
    const std::string kind = UniqueKind();
    COdbcLedger ledger(m_connection);
    ASSERT_FALSE(ledger.Load());
    LedgerEntry entry = Entry(kind, "0F");
    entry.state = EntryState::WrittenNotVerified;
    ASSERT_FALSE(ledger.Record(entry));
    EXPECT_EQ(ledger.Find(kind, "0F")->state, EntryState::WrittenNotVerified);
    std::optional<LedgerFailure> failure;
    // Refused even to the station and run that wrote it. Here the database ledger is stricter than
    // CMemoryLedger, which grants an unverified identity again within the same run.
    EXPECT_EQ(ledger.Reserve(entry, failure), Reservation::Taken);
}

TEST_F(OdbcLedger, AReleasedIdentityIsFoundByNoneAndTakenBackByOneStation)
{
    const std::string kind = UniqueKind();
    COdbcLedger first(m_connection);
    COdbcLedger second(m_connection);
    ASSERT_FALSE(first.Load());
    ASSERT_FALSE(second.Load());
    std::optional<LedgerFailure> failure;
    LedgerEntry entry = Entry(kind, "00000002B0");
    ASSERT_EQ(first.Reserve(entry, failure), Reservation::Reserved);
    entry.state = EntryState::Released;
    ASSERT_FALSE(first.Record(entry));
    EXPECT_FALSE(second.Find(kind, "00000002B0"));
    // A released identity goes to whoever asks first. The station that released it has no claim
    // left, so its own attempt right after this is refused.
    EXPECT_EQ(second.Reserve(Entry(kind, "00000002B0"), failure), Reservation::Reserved);
    EXPECT_EQ(first.Reserve(Entry(kind, "00000002B0"), failure), Reservation::Taken);
    // Neither the release nor the refusal counts as an error.
    EXPECT_FALSE(failure);
    EXPECT_EQ(first.Find(kind, "00000002B0")->state, EntryState::Reserved);
}

TEST_F(OdbcLedger, ALostConnectionFailsTheNextReservationAndTheNextLoadConnectsAgain)
{
    const std::string kind = UniqueKind();
    COdbcLedger ledger(m_connection);
    ASSERT_FALSE(ledger.Load());
    // The sessions are ended at the server, behind the ledger's back, so it learns of the loss
    // from its next statement.
    DropOtherConnections(m_connection);

    std::optional<LedgerFailure> failure;
    EXPECT_EQ(ledger.Reserve(Entry(kind, "01"), failure), Reservation::Failed);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->reason.empty());
    failure.reset();
    // A different identity, so the answer depends on the connection alone: the ledger does not
    // reconnect by itself in the middle of a run.
    EXPECT_EQ(ledger.Reserve(Entry(kind, "02"), failure), Reservation::Failed) << "nothing is reserved until a Load";

    ASSERT_FALSE(ledger.Load());
    // Reserved and not Taken: the attempt that failed on the lost connection left no row behind.
    EXPECT_EQ(ledger.Reserve(Entry(kind, "01"), failure), Reservation::Reserved);

    DropOtherConnections(m_connection);
    // No statement has failed since the drop this time, so Load itself has to find out that the
    // connection it holds is dead.
    ASSERT_FALSE(ledger.Load()) << "a connection dropped between runs is made again";
    // The reservation made before the drop is still on the server, and asking twice for the same
    // identity is refused even to its holder.
    EXPECT_EQ(ledger.Reserve(Entry(kind, "01"), failure), Reservation::Taken);
}

TEST_F(OdbcLedger, AServerThatCannotBeReachedOrRefusesNamesTheReasonButNoSecret)
{
    const std::string password = "Secret-" + UniqueKind();
    // Two different failures with the same password: here the server is reached and rejects the
    // login, while on port 1 the attempt ends before any login.
    const std::string refused = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                                ConnectionValue(m_connection, "Port").value_or("5432") +
                                ";Database=korvel;Uid=korvel;Pwd=" + password;
    const std::string unreachable = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=korvel;Uid=korvel;Pwd=" + password;
    for (const std::string& connection : {refused, unreachable}) {
        COdbcLedger ledger(connection);
        const std::optional<LedgerFailure> failure = ledger.Load();
        ASSERT_TRUE(failure) << connection;
        EXPECT_FALSE(failure->reason.empty());
        const std::wstring said = failure->where + L" " + failure->reason;
        // Where and reason are searched together, for the password and for the key name, since a
        // message that quoted the connection string would contain both.
        EXPECT_EQ(said.find(Utf8ToWideText(password)), std::wstring::npos) << connection;
        EXPECT_EQ(said.find(L"Pwd"), std::wstring::npos) << connection;
        std::optional<LedgerFailure> reserveFailure;
        // Without a successful Load the answer is Failed and not Taken, because nothing is known
        // about the identity.
        EXPECT_EQ(ledger.Reserve(Entry(UniqueKind(), "01"), reserveFailure), Reservation::Failed);
    }
}

TEST(MirroredLedger, WithoutAConnectionTheRecordsFolderIsTheLedger)
{
    auto records = std::make_unique<CMemoryLedger>();
    // The address is noted before ownership moves away. Equal pointers show that MakeLedger hands
    // back the very ledger it was given, without a wrapper around it.
    const CLedger* kept = records.get();
    EXPECT_EQ(MakeLedger("", std::move(records)).get(), kept);
}

TEST_F(OdbcLedger, TheStationsCopyKeepsWhatTheServerTookAndItsOwnRunRows)
{
    const std::string kind = UniqueKind();
    auto ownCopy = std::make_unique<CMemoryLedger>();
    auto otherCopy = std::make_unique<CMemoryLedger>();
    // References taken before the copies are moved into MakeLedger, so the test can look into them
    // afterwards. They hold as long as station and otherStation live, which own the copies from
    // then on.
    const CMemoryLedger& own = *ownCopy;
    const CMemoryLedger& other = *otherCopy;
    const std::unique_ptr<CLedger> station = MakeLedger(m_connection, std::move(ownCopy));
    const std::unique_ptr<CLedger> otherStation = MakeLedger(m_connection, std::move(otherCopy));
    ASSERT_FALSE(station->Load());
    ASSERT_FALSE(otherStation->Load());

    LedgerEntry start = Entry(kind, "");
    start.state = EntryState::RunStart;
    ASSERT_FALSE(station->Record(start));
    std::optional<LedgerFailure> failure;
    LedgerEntry entry = Entry(kind, "0A");
    ASSERT_EQ(station->Reserve(entry, failure), Reservation::Reserved);
    entry.state = EntryState::Counted;
    ASSERT_FALSE(station->Record(entry));
    // The run start, the reservation and the count, in the order they were made, so index 2 is the
    // count.
    ASSERT_EQ(own.Entries().size(), 3u);
    EXPECT_EQ(own.Entries()[2].state, EntryState::Counted);

    EXPECT_EQ(otherStation->Reserve(Entry(kind, "0A"), failure), Reservation::Taken);
    EXPECT_TRUE(other.Entries().empty()) << "what the server refused stays off the copy";
    // The other station's copy is empty, so this answer and the run number below must come from
    // the server.
    EXPECT_EQ(otherStation->Find(kind, "0A")->state, EntryState::Counted);
    EXPECT_EQ(otherStation->LastRun("站点-3", "COM3"), 4);
}

TEST(OdbcConnectionString, AMalformedStringNeverReachesTheDriverAndItsReasonHoldsNoSecret)
{
    // The secret is placed where a careless message would quote it: in a value, after a closing
    // brace, as a part of its own, and behind an equals sign that has no key.
    const char* malformed[] = {
        "Driver={PostgreSQL Unicode;Server=db1;Uid=korvel;Pwd=Secret1", // a brace not closed
        "Driver={PostgreSQL Unicode};Server=db1;Pwd={Secret1",
        "Driver={PostgreSQL Unicode};Pwd={Secret1}x;Server=db1", // text after the closing brace
        "Driver={PostgreSQL Unicode};Server=db1;Secret1;Uid=korvel", // a part without '='
        "Driver={PostgreSQL Unicode};Pwd=Sec{ret1;Server=db1",
        "=Secret1;Server=db1",
    };
    for (const char* connection : malformed) {
        ASSERT_TRUE(ConnectionStringFault(connection)) << connection;
        COdbcLedger ledger(connection);
        const std::optional<LedgerFailure> failure = ledger.Load();
        ASSERT_TRUE(failure) << connection;
        // Load gives exactly the text of ConnectionStringFault, so the string was turned down by
        // that check and not by words from the driver.
        EXPECT_EQ(failure->reason, Utf8ToWideText(*ConnectionStringFault(connection)));
        EXPECT_EQ((failure->where + failure->reason).find(L"Secret1"), std::wstring::npos) << connection;
    }
    // The forms that must pass: a doubled brace inside braces, a semicolon inside braces, spaces
    // before a key and after a closing brace, a trailing semicolon, and an empty string. The
    // braced password here stands for p;q};r.
    for (const char* wellFormed : {"DSN=KorvelLedger", "Driver={a}}b};Server=db1; Pwd={p;q}};r} ;Uid=x;", ""})
        EXPECT_FALSE(ConnectionStringFault(wellFormed)) << wellFormed;
}

TEST_F(OdbcLedger, ABracedPasswordTheServerRefusesIsNotShownEither)
{
    // Holds a semicolon and a closing brace, the two characters that need quoting in a connection
    // string.
    const std::string password = "Se;cr}et-" + UniqueKind();
    std::string braced = "{";
    // Doubles each closing brace and copies the rest, so Se;cr}et- goes into the string as
    // {Se;cr}}et- with the unique part and the final brace after it.
    for (char c : password)
        braced += c == '}' ? std::string("}}") : std::string(1, c);
    const std::string connection = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                                   ConnectionValue(m_connection, "Port").value_or("5432") +
                                   ";Database=korvel;Uid=korvel;Pwd=" + braced + "}";
    const std::optional<LedgerFailure> failure = COdbcLedger(connection).Load();
    ASSERT_TRUE(failure);
    const std::wstring said = failure->where + L" " + failure->reason;
    // Searches for what follows the first semicolon, from cr}et- on. A message that had cut the
    // string at that semicolon would show just this tail, and a search for the whole password
    // would miss it.
    EXPECT_EQ(said.find(Utf8ToWideText(password.substr(3))), std::wstring::npos);
}

TEST_F(OdbcLedger, OnlyTheKeyMeansTakenAndAnyOtherRefusalFailsTheReservation)
{
    const std::string kind = UniqueKind();
    // A random name, so the constraint cannot collide with one from another run on the same table.
    const std::string constraint = "order_range_" + std::to_string(std::random_device()());
    COdbcConnection admin;
    ASSERT_FALSE(admin.Open(m_connection));
    COdbcStatement statement(admin);
    // Execute returns an error or nothing, so false means it worked. The check lets other kinds
    // through and compares the identity as text: 05 sorts before 10 and passes, 20 does not.
    ASSERT_FALSE(statement.Execute("ALTER TABLE issued_identities ADD CONSTRAINT " + constraint +
                                   " CHECK (kind <> '" + kind + "' OR identity_hex < '10')"));
    COdbcLedger ledger(m_connection);
    ASSERT_FALSE(ledger.Load());
    std::optional<LedgerFailure> failure;
    EXPECT_EQ(ledger.Reserve(Entry(kind, "05"), failure), Reservation::Reserved);
    EXPECT_EQ(ledger.Reserve(Entry(kind, "05"), failure), Reservation::Taken);
    // Identity 20 was not issued to anyone, so Taken would be untrue. Both refusals come from a
    // constraint, and the ledger has to tell the unique key from the others.
    EXPECT_EQ(ledger.Reserve(Entry(kind, "20"), failure), Reservation::Failed) << "the range the DBA set";
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->reason.find(Utf8ToWideText(constraint)), std::wstring::npos) << "the server's own words";
    // The check stays on the shared table until it is dropped, so the test takes it off again.
    EXPECT_FALSE(statement.Execute("ALTER TABLE issued_identities DROP CONSTRAINT " + constraint));
}

TEST_F(OdbcLedger, ALookUpTheServerCannotAnswerSaysSoUntilTheNextLoad)
{
    const std::string kind = UniqueKind();
    COdbcLedger ledger(m_connection);
    ASSERT_FALSE(ledger.Load());
    // An empty result alone is ambiguous. LookupFailure tells whether the server said no or said
    // nothing, so a caller has to ask it before treating an identity as free.
    EXPECT_FALSE(ledger.Find(kind, "01"));
    EXPECT_FALSE(ledger.LookupFailure()) << "an answer: never issued";

    DropOtherConnections(m_connection);
    EXPECT_FALSE(ledger.FindChip("E0AA"));
    const std::optional<LedgerFailure> failure = ledger.LookupFailure();
    ASSERT_TRUE(failure) << "no answer: not \"nothing found\"";
    EXPECT_FALSE(failure->reason.empty());
    // Later lookups come back empty too, and they must not clear the failure: it stands until a
    // Load succeeds.
    EXPECT_FALSE(ledger.Find(kind, "01"));
    EXPECT_FALSE(ledger.LastCounted("站点-3", "COM3"));
    EXPECT_TRUE(ledger.LookupFailure());

    ASSERT_FALSE(ledger.Load());
    EXPECT_FALSE(ledger.LookupFailure());
    auto mirrored = MakeLedger(m_connection, std::make_unique<CMemoryLedger>());
    ASSERT_FALSE(mirrored->Load());
    DropOtherConnections(m_connection);
    // The result is dropped on purpose, as the lookup is made for the failure it leaves behind.
    mirrored->Find(kind, "01");
    EXPECT_TRUE(mirrored->LookupFailure()) << "the station's copy cannot answer for the server";
}

TEST_F(OdbcLedger, TheEventsKeepATagSetAsideAfterItsIdentityWasCountedAndChangeWithTheRow)
{
    const std::string kind = UniqueKind();
    COdbcLedger ledger(m_connection);
    ASSERT_FALSE(ledger.Load());
    std::optional<LedgerFailure> failure;
    LedgerEntry entry = Entry(kind, "0C");
    ASSERT_EQ(ledger.Reserve(entry, failure), Reservation::Reserved);
    // Must add no row to the events, which are compared one by one at the end.
    EXPECT_EQ(ledger.Reserve(entry, failure), Reservation::Taken) << "a refusal is no event";
    entry.state = EntryState::WrittenNotVerified;
    entry.chipSerial = "E0AA01";
    ASSERT_FALSE(ledger.Record(entry));
    // The word override is special in C++ only in certain places, such as after a member
    // function's parameters, so it is a valid variable name.
    LedgerEntry override = Entry(kind, "0C");
    override.state = EntryState::Override;
    override.note = "issued list entry written again";
    ASSERT_FALSE(ledger.Record(override));
    entry.state = EntryState::Counted;
    // A second tag under the same identity. The row moves on to E0AA02, and from then on the first
    // tag's serial E0AA01 is kept in the events alone.
    entry.chipSerial = "E0AA02";
    ASSERT_FALSE(ledger.Record(entry));
    EXPECT_EQ(ledger.Find(kind, "0C")->chipSerial, "E0AA02");

    // A DBA's constraint refuses the event: the row's change goes with it.
    const std::string constraint = "no_release_" + std::to_string(std::random_device()());
    COdbcConnection admin;
    ASSERT_FALSE(admin.Open(m_connection));
    COdbcStatement statement(admin);
    ASSERT_FALSE(statement.Execute("ALTER TABLE issued_identity_events ADD CONSTRAINT " + constraint +
                                   " CHECK (kind <> '" + kind + "' OR event <> 'released')"));
    entry.state = EntryState::Released;
    // True means that Record reported a failure. The row and its event have to be written as one
    // unit, or the identity would be released with no event to show for it.
    EXPECT_TRUE(ledger.Record(entry));
    EXPECT_FALSE(statement.Execute("ALTER TABLE issued_identity_events DROP CONSTRAINT " + constraint));
    ASSERT_FALSE(ledger.Load());
    // A released identity is not found at all, so finding it Counted shows that the change to the
    // row was undone.
    EXPECT_EQ(ledger.Find(kind, "0C")->state, EntryState::Counted);

    const OdbcValue key[] = {kind};
    ASSERT_FALSE(statement.Execute("SELECT event, chip_serial, note FROM issued_identity_events WHERE kind = ? "
                                   "ORDER BY server_time, event",
                                   key));
    const std::vector<std::vector<std::string>> expected = {
        {"reserved", "", ""},
        {"written-not-verified", "E0AA01", ""},
        {"override", "", "issued list entry written again"},
        {"counted", "E0AA02", ""},
    };
    std::optional<OdbcError> error;
    for (const std::vector<std::string>& row : expected) {
        ASSERT_TRUE(statement.Fetch(error)) << row[0];
        EXPECT_EQ(statement.Text(1), row[0]);
        EXPECT_EQ(statement.Text(2), row[1]);
        EXPECT_EQ(statement.Text(3), row[2]);
    }
    // There is no fifth row: neither the refused reservation nor the refused release left an
    // event.
    EXPECT_FALSE(statement.Fetch(error));
}

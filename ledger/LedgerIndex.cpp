/*
 * Keeps the latest state of each identity in an SQLite database, fed with ledger entries through
 * Add, and answers look-ups from it. A fresh index is filled between Start and Completed, in
 * transactions of Begin and Commit; Complete tells whether a file found on disk was finished for
 * the same folder and layout. Names are stored once and referred to by number, and both they and
 * the readers' states are also held in memory. The readers' states reach their table only with
 * Commit. FindChip and LastCounted start from side records that may be out of date, and so check
 * them against the identity's own row.
 */
#include "ledger/LedgerIndex.h"

#include "ledger/PackedIdentity.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <system_error>

namespace {

// The tables' layout: an index of another layout is read afresh from the journals.
constexpr char kLayout[] = "1";

// A moment as one number that sorts as the moments do: the fields side by side in decimal.
long long TimeValue(const RecordTime& t)
{
    // The moment 2026-12-17T16:28:15.123 becomes 20261217162815123. The LL makes the whole sum 64
    // bits wide, as it would not fit an int. The order holds as long as each field keeps to its
    // two digits, and the milliseconds to three.
    return (((((t.year * 100LL + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100 + t.second) * 1000 +
           t.millisecond;
}

RecordTime RecordTimeOf(long long value)
{
    RecordTime t;
    t.millisecond = static_cast<int>(value % 1000);
    value /= 1000;
    // Takes the fields off from the right, so the list must run from the smallest unit to the
    // largest; what is left at the end is the year.
    for (int* field : {&t.second, &t.minute, &t.hour, &t.day, &t.month}) {
        *field = static_cast<int>(value % 100);
        value /= 100;
    }
    t.year = static_cast<int>(value);
    return t;
}

} // namespace

// The statements are prepared once and used again for every entry, so each use starts with Reset.
// The numbers bound in Add follow the upsert's parameters, and the columns read in Entry follow
// held's SELECT list; a change to the SQL must be made there too. When the upsert's WHERE does not
// hold, the stored row stays as it is and no error is raised: an entry from another reader timed
// 10:00 does not replace one timed 10:05, while one of the same time does.
struct CLedgerIndex::Statements {
    explicit Statements(const CSqliteDatabase& db)
        : upsert(db, "INSERT INTO identities(kind, identity, state, time, utcOffset, station, port, chip, listFile, run,"
                     " counter, listEntry, listLine, chipSerial) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12,"
                     " ?13, ?14) ON CONFLICT(kind, identity) DO UPDATE SET state = excluded.state, time = excluded.time,"
                     " utcOffset = excluded.utcOffset, station = excluded.station, port = excluded.port,"
                     " chip = excluded.chip, listFile = excluded.listFile, run = excluded.run, counter = excluded.counter,"
                     " listEntry = excluded.listEntry, listLine = excluded.listLine, chipSerial = excluded.chipSerial"
                     // One station's entries come in the order it made them; between stations the
                     // later time tells, as far as their clocks agree.
                     " WHERE (identities.station = excluded.station AND identities.port = excluded.port)"
                     " OR excluded.time >= identities.time"),
          held(db, "SELECT state, time, utcOffset, station, port, chip, listFile, run, counter, listEntry, listLine,"
                   " chipSerial FROM identities WHERE kind = ?1 AND identity = ?2"),
          putChip(db, "INSERT OR REPLACE INTO chips(serial, kind, identity) VALUES(?1, ?2, ?3)"),
          chip(db, "SELECT kind, identity FROM chips WHERE serial = ?1"),
          putName(db, "INSERT INTO names(id, text) VALUES(?1, ?2)"),
          putReader(db, "INSERT OR REPLACE INTO readers(station, port, run, lastKind, lastIdentity, lastTime)"
                        " VALUES(?1, ?2, ?3, ?4, ?5, ?6)"),
          putFile(db, "INSERT OR REPLACE INTO files(name, taken, checksum, tail, modified, malformed)"
                      " VALUES(?1, ?2, ?3, ?4, ?5, ?6)"),
          putMeta(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)"),
          meta(db, "SELECT value FROM meta WHERE key = ?1")
    {
    }
    CSqliteStatement upsert, held, putChip, chip, putName, putReader, putFile, putMeta, meta;
};

// Opens or creates the database and brings the names and readers into memory. The negative cache
// size counts in KiB, so it allows 32 MiB.
CLedgerIndex::CLedgerIndex(const std::filesystem::path& path) : m_db(std::make_unique<CSqliteDatabase>(path))
{
    // One ledger at a time keeps the index; its page cache stays small whatever the folder holds.
    m_db->Execute("PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -32768; PRAGMA temp_store = FILE");
    // The tables must exist before the statements are prepared, since SQLite resolves table and
    // column names at that point.
    MakeTables();
    m_statements = std::make_unique<Statements>(*m_db);
    CSqliteStatement names(*m_db, "SELECT id, text FROM names ORDER BY id");
    while (names.Step()) {
        // An id is also the name's position in m_names, so the ids must run 0, 1, 2 without a gap;
        // otherwise every row after the gap would be shown with the wrong names.
        if (names.Integer(0) != static_cast<long long>(m_names.size()))
            throw CSqliteError("the index's names are out of order");
        m_nameIds.emplace(m_names.emplace_back(names.Text(1)), names.Integer(0));
    }
    CSqliteStatement readers(*m_db, "SELECT station, port, run, lastKind, lastIdentity, lastTime FROM readers");
    while (readers.Step()) {
        // The last value marks the state as unchanged: it equals its row in the table, so Commit
        // need not write it again.
        m_readers[{readers.Integer(0), readers.Integer(1)}] = {
            readers.Integer(2), readers.Optional(3), std::string(readers.Blob(4)), readers.Integer(5), false};
    }
}

// Defined here because destroying the statements needs the full definition of Statements, which
// only this source file has.
CLedgerIndex::~CLedgerIndex() = default;

void CLedgerIndex::Remove(const std::filesystem::path& path)
{
    // SQLite may leave these files beside the database, and they must go with it, as they belong
    // to its content. A file that is not there is no error, and a failed removal is not reported
    // either. The suffix is added to a copy of the path with +=, which puts no separator in
    // between.
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(std::filesystem::path(path) += suffix, ignored);
}

// A table that already exists is left as it is, so a change to the columns does not reach an
// existing file; kLayout must change with it, so that Complete turns the old index down. The
// upsert depends on the primary key of identities for its conflict.
void CLedgerIndex::MakeTables()
{
    m_db->Execute(
        "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS names(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);"
        "CREATE TABLE IF NOT EXISTS readers(station INTEGER, port INTEGER, run INTEGER, lastKind INTEGER,"
        " lastIdentity BLOB, lastTime INTEGER, PRIMARY KEY(station, port)) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS identities(kind INTEGER, identity BLOB, state INTEGER, time INTEGER,"
        " utcOffset INTEGER, station INTEGER, port INTEGER, chip INTEGER, listFile INTEGER, run INTEGER,"
        " counter INTEGER, listEntry INTEGER, listLine INTEGER, chipSerial TEXT,"
        " PRIMARY KEY(kind, identity)) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS chips(serial TEXT PRIMARY KEY, kind INTEGER, identity BLOB) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS files(name TEXT PRIMARY KEY, taken INTEGER, checksum INTEGER, tail INTEGER,"
        " modified INTEGER, malformed INTEGER) WITHOUT ROWID;");
}

std::string CLedgerIndex::Meta(const char* key)
{
    CSqliteStatement& meta = m_statements->meta;
    meta.Reset();
    meta.BindText(1, key);
    // A missing key reads as an empty value. The text is copied before Reset, which ends the life
    // of the column's memory; Reset also closes the read, which would otherwise stay open while
    // Complete changes the journal mode.
    std::string value = meta.Step() ? std::string(meta.Text(0)) : std::string();
    meta.Reset();
    return value;
}

void CLedgerIndex::PutMeta(const char* key, std::string_view value)
{
    CSqliteStatement& put = m_statements->putMeta;
    put.Reset();
    put.BindText(1, key).BindText(2, value).Step();
}

bool CLedgerIndex::Complete(std::string_view folder)
{
    // A new database has no meta rows and so fails here, as does an index whose reading was begun
    // but never completed.
    if (Meta("layout") != kLayout || Meta("folder") != folder || Meta("complete") != "1")
        return false;
    // Rows a series adds are each kept in a moment; a power failure may lose the last of
    // them, which the journals' checksums then show, never tear the index.
    m_db->Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    return true;
}

// Marks the index as unfinished before the first entry is read, so a reading that breaks off is
// recognised by Complete. It empties no table: rows already in the file stay.
void CLedgerIndex::Start(std::string_view folder)
{
    // Nothing of a reading half done is ever used, so nothing of it needs protecting.
    m_db->Execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
    Begin();
    PutMeta("layout", kLayout);
    PutMeta("folder", folder);
    PutMeta("complete", "0");
    Commit();
}

// Must be called with no transaction open, since it begins its own. That commit also writes the
// readers' states still marked as changed.
void CLedgerIndex::Completed()
{
    // Everything read reaches the disk with the commit that says it is complete.
    m_db->Execute("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL");
    Begin();
    PutMeta("complete", "1");
    Commit();
    m_db->Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
}

// Makes the next Complete refuse the index. Within an open transaction the mark takes hold only
// when that is committed.
void CLedgerIndex::Doubt()
{
    PutMeta("complete", "0");
}

void CLedgerIndex::Begin()
{
    m_db->Execute("BEGIN");
}

// Writes the readers' states that changed since the last commit, in the same transaction as the
// entries that changed them. Keeping them in memory until then saves a write to readers for each
// entry.
void CLedgerIndex::Commit()
{
    CSqliteStatement& put = m_statements->putReader;
    for (auto& [reader, state] : m_readers) {
        if (!state.changed)
            continue;
        put.Reset();
        put.Bind(1, reader.first).Bind(2, reader.second).Bind(3, state.run).Bind(4, state.lastKind);
        put.BindBlob(5, state.lastIdentity).Bind(6, state.lastTime).Step();
        state.changed = false;
    }
    m_db->Execute("COMMIT");
}

// SQLite may already have ended the transaction by itself after an error, and then there is
// nothing to roll back. Whatever the rollback does to the tables, m_names, m_nameIds and m_readers
// stay as they are in memory and may no longer match them.
void CLedgerIndex::Abandon()
{
    m_abandoned = true;
    if (!::sqlite3_get_autocommit(m_db->Handle()))
        ::sqlite3_exec(m_db->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

std::map<std::string, CLedgerIndex::JournalFile> CLedgerIndex::Files()
{
    std::map<std::string, JournalFile> files;
    CSqliteStatement rows(*m_db, "SELECT name, taken, checksum, tail, modified, malformed FROM files");
    while (rows.Step()) {
        // SQLite's integers are signed, so a checksum with its top bit set is stored as a negative
        // number; bit_cast gives the same 64 bits back, as PutFile does the other way round.
        files[std::string(rows.Text(0))] = {static_cast<std::uint64_t>(rows.Integer(1)),
                                            std::bit_cast<std::uint64_t>(rows.Integer(2)),
                                            std::bit_cast<std::uint64_t>(rows.Integer(3)), rows.Integer(4),
                                            rows.Integer(5)};
    }
    return files;
}

// Replaces the file's earlier row. Put in the same transaction as the file's entries, the count of
// bytes taken cannot get ahead of what the tables hold.
void CLedgerIndex::PutFile(const std::string& name, const JournalFile& file)
{
    CSqliteStatement& put = m_statements->putFile;
    put.Reset();
    put.BindText(1, name).Bind(2, static_cast<long long>(file.taken)).Bind(3, std::bit_cast<long long>(file.checksum));
    put.Bind(4, std::bit_cast<long long>(file.tail)).Bind(5, file.modified).Bind(6, file.malformed).Step();
}

// Gives the text's id, adding the text when it is new. The hint is the id this field had last
// time: entries in a row mostly share station, port and kind, so one comparison often spares the
// search in the map. With five names known, 0 to 4, a new one gets 5, which keeps the ids without
// a gap as the constructor demands.
long long CLedgerIndex::Name(const std::string& text, long long& hint)
{
    if (hint >= 0 && m_names[static_cast<std::size_t>(hint)] == text)
        return hint;
    if (const auto known = m_nameIds.find(text); known != m_nameIds.end())
        return hint = known->second;
    hint = static_cast<long long>(m_names.size());
    CSqliteStatement& put = m_statements->putName;
    put.Reset();
    put.Bind(1, hint).BindText(2, text).Step();
    m_nameIds.emplace(m_names.emplace_back(text), hint);
    return hint;
}

// Unlike Name, never adds. A text without an id occurs in no row, so the look-ups can answer
// without asking the database.
std::optional<long long> CLedgerIndex::KnownName(std::string_view text) const
{
    const auto found = m_nameIds.find(std::string(text));
    return found == m_nameIds.end() ? std::nullopt : std::optional(found->second);
}

std::optional<CLedgerIndex::Reader> CLedgerIndex::KnownReader(std::string_view station, std::string_view port) const
{
    const std::optional<long long> stationId = KnownName(station);
    const std::optional<long long> portId = KnownName(port);
    if (!stationId || !portId)
        return std::nullopt;
    return Reader{*stationId, *portId};
}

void CLedgerIndex::Add(const LedgerEntry& entry)
{
    const long long station = Name(entry.station, m_hints.station);
    const long long port = Name(entry.port, m_hints.port);
    const auto [at, added] = m_readers.try_emplace({station, port});
    ReaderState& reader = at->second;
    // Every entry counts here, a run's start and stop included, so a run that reserved nothing
    // still uses up its number. The number never goes down: runs 3, 5 and 4 leave 5. A reader seen
    // for the first time is marked as changed even when its run is 0, so that it gets its row.
    if (added || entry.run > reader.run) {
        reader.run = std::max(reader.run, entry.run);
        reader.changed = true;
    }
    if (!IsIdentityState(entry.state))
        return;
    const long long kind = Name(entry.kind, m_hints.kind);
    const std::string packed = PackedIdentity(entry.identity);
    const long long time = TimeValue(entry.time);
    CSqliteStatement& upsert = m_statements->upsert;
    upsert.Reset();
    upsert.Bind(1, kind).BindBlob(2, packed).Bind(3, static_cast<long long>(entry.state)).Bind(4, time);
    upsert.Bind(5, entry.utcOffsetMinutes).Bind(6, station).Bind(7, port).Bind(8, Name(entry.chip, m_hints.chip));
    upsert.Bind(9, Name(entry.listFile, m_hints.listFile)).Bind(10, entry.run).Bind(11, entry.counter);
    upsert.Bind(12, entry.listEntry).Bind(13, entry.listLine).BindText(14, entry.chipSerial).Step();
    if (entry.state != EntryState::Counted)
        return;
    // Chips without a serial are left out, or they would all share the one row of the empty
    // serial. A serial counted again points to the identity added last.
    if (!entry.chipSerial.empty()) {
        CSqliteStatement& putChip = m_statements->putChip;
        putChip.Reset();
        putChip.BindText(1, entry.chipSerial).Bind(2, kind).BindBlob(3, packed).Step();
    }
    // Entries may be added out of time order, as when one journal is read after another, so an
    // older count does not replace a later one. At equal times the one added last wins.
    if (!reader.lastKind || time >= reader.lastTime) {
        reader.lastKind = kind;
        reader.lastIdentity = packed;
        reader.lastTime = time;
        reader.changed = true;
    }
}

// Returns the row in whatever state it is, released ones included; the callers decide which states
// count. The entry is built before Reset, while the row can still be read.
std::optional<LedgerEntry> CLedgerIndex::Held(long long kind, std::string_view packed)
{
    CSqliteStatement& held = m_statements->held;
    held.Reset();
    held.Bind(1, kind).BindBlob(2, packed);
    std::optional<LedgerEntry> entry;
    if (held.Step())
        entry = Entry(held, kind, packed);
    held.Reset();
    return entry;
}

LedgerEntry CLedgerIndex::Entry(const CSqliteStatement& row, long long kind, std::string_view packed) const
{
    // An id that is not in m_names throws here instead of reading outside it.
    const auto name = [&](int column) { return m_names.at(static_cast<std::size_t>(row.Integer(column))); };
    LedgerEntry entry;
    entry.state = static_cast<EntryState>(row.Integer(0));
    entry.kind = m_names.at(static_cast<std::size_t>(kind));
    entry.page = entry.kind;
    entry.identity = UnpackedIdentity(packed);
    entry.time = RecordTimeOf(row.Integer(1));
    entry.utcOffsetMinutes = static_cast<int>(row.Integer(2));
    entry.station = name(3);
    entry.port = name(4);
    entry.chip = name(5);
    entry.listFile = name(6);
    entry.run = row.Integer(7);
    entry.counter = row.Optional(8);
    entry.listEntry = row.Optional(9);
    entry.listLine = row.Optional(10);
    entry.chipSerial = row.Text(11);
    return entry;
}

std::optional<LedgerEntry> CLedgerIndex::Find(std::string_view kind, std::string_view identity)
{
    const std::optional<long long> kindId = KnownName(kind);
    if (!kindId)
        return std::nullopt;
    std::optional<LedgerEntry> held = Held(*kindId, PackedIdentity(identity));
    // Only the answer is left out; the row stays, so that the upsert can still compare an older
    // entry of another reader with the time of the release.
    if (held && held->state == EntryState::Released)
        return std::nullopt;
    return held;
}

std::optional<LedgerEntry> CLedgerIndex::FindChip(std::string_view chipSerial)
{
    CSqliteStatement& chip = m_statements->chip;
    chip.Reset();
    chip.BindText(1, chipSerial);
    if (!chip.Step())
        return std::nullopt;
    const long long kind = chip.Integer(0);
    // The blob is copied because Reset ends the life of the column's memory, and the packed
    // identity is still needed for Held.
    const std::string packed(chip.Blob(1));
    chip.Reset();
    // The chip's identity may have moved on since, at an operator's override.
    std::optional<LedgerEntry> held = Held(kind, packed);
    // The chips row is only a pointer and is not removed when the identity changes. If the
    // identity was since counted on another chip, its row carries that chip's serial, and the
    // first chip gets no answer.
    if (!held || held->state != EntryState::Counted || held->chipSerial != chipSerial)
        return std::nullopt;
    return held;
}

long long CLedgerIndex::LastRun(std::string_view station, std::string_view port) const
{
    const std::optional<Reader> reader = KnownReader(station, port);
    const auto found = reader ? m_readers.find(*reader) : m_readers.end();
    // An unknown station or port and a reader without a state both end at end() and give 0, so the
    // first run is told apart from later ones.
    return found == m_readers.end() ? 0 : found->second.run;
}

std::optional<LedgerEntry> CLedgerIndex::LastCounted(std::string_view station, std::string_view port)
{
    const std::optional<Reader> reader = KnownReader(station, port);
    const auto found = reader ? m_readers.find(*reader) : m_readers.end();
    if (found == m_readers.end() || !found->second.lastKind)
        return std::nullopt;
    // The identity may have moved on since, at an operator's override.
    std::optional<LedgerEntry> held = Held(*found->second.lastKind, found->second.lastIdentity);
    // Another station may have counted the same identity since, and its row then names that
    // station, so station and port are compared as well as the state.
    if (!held || held->state != EntryState::Counted || held->station != station || held->port != port)
        return std::nullopt;
    return held;
}

// Goes through Find rather than Held, so a released identity counts as free for any run.
bool CLedgerIndex::Taken(const LedgerEntry& entry)
{
    return ReservationTaken(Find(entry.kind, entry.identity), entry);
}

/*
 * Keeps a ledger whose truth is the journal files in a folder, with an index beside them for quick
 * answers. Load lists the journals, checks the index against them and reads only what they gained,
 * or builds the index anew when the two disagree. Reserve and Record append a row through the
 * folder's writer and then read the files again, so rows normally reach the index by way of
 * ReadFile and Take. Load has to come first, since lookups and reservations need the open index.
 * Index errors travel as CSqliteError and are turned into a LedgerFailure at the public methods
 * that catch them.
 */
#include "ledger/FileLedger.h"

#include "ledger/Checksum.h"
#include "ledger/Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

// The folder inside the records folder that archived journals are moved to.
constexpr char kArchiveFolder[] = "archive";
// How much of a journal is read at once.
constexpr std::size_t kChunk = 8 << 20;

std::wstring Wide(std::string_view text)
{
    return std::wstring(text.begin(), text.end());
}

std::wstring Reason(std::error_code error)
{
    return Wide(error.message());
}

LedgerFailure ReadFailure(const fs::path& path)
{
    return LedgerFailure{path.wstring(), Reason(std::make_error_code(std::errc::io_error))};
}

// Compares without regard to letter case, so "04a1" equals "04A1"; texts of different lengths are
// never equal.
bool SameDigits(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y)); });
}

// A reader is a station and a port together: two ports of one station count as two readers.
bool SameReader(const LedgerEntry& a, const LedgerEntry& b)
{
    return a.station == b.station && a.port == b.port;
}

// Leaves the last kTail bytes of everything read so far, however the pieces were cut. With a limit
// of 4, "abc" followed by "de" leaves "bcde".
void KeepTail(std::string& tail, std::string_view read)
{
    if (read.size() >= CLedgerIndex::kTail) {
        tail.assign(read.substr(read.size() - CLedgerIndex::kTail));
        return;
    }
    tail.append(read);
    if (tail.size() > CLedgerIndex::kTail)
        tail.erase(0, tail.size() - CLedgerIndex::kTail);
}

// Bytes [from, from + length) of a file, or nothing when they cannot be read.
bool ReadBytes(std::ifstream& in, std::uintmax_t from, std::size_t length, std::string& bytes)
{
    bytes.resize(length);
    // A read that ends early sets the stream's fail state, so fewer bytes than asked for count as
    // a failure.
    return in.seekg(static_cast<std::streamoff>(from)) && in.read(bytes.data(), static_cast<std::streamsize>(length));
}

} // namespace

// Touches no file: the folder and the index are first opened by Load. The writer is held by
// reference and must outlive the ledger.
CFileLedger::CFileLedger(fs::path folder, CRecordFolder& writer, std::string programVersion, fs::path index)
    : m_folder(std::move(folder)), m_writer(writer), m_programVersion(std::move(programVersion)),
      m_indexPath(std::move(index))
{
}

CFileLedger::~CFileLedger() = default;

std::optional<LedgerFailure> CFileLedger::ListJournals(bool archived, std::vector<Journal>& journals) const
{
    std::error_code error;
    // A folder not made yet holds nothing issued; the station's first row makes it.
    if (!fs::exists(m_folder, error))
        return error ? std::optional(LedgerFailure{m_folder.wstring(), Reason(error)}) : std::nullopt;
    const auto add = [&](const fs::directory_entry& entry, std::string name) -> std::optional<LedgerFailure> {
        if (!IsJournalFileName(Utf8Name(entry.path())) || !entry.is_regular_file(error))
            return std::nullopt;
        Journal& journal = journals.emplace_back(Journal{std::move(name), entry.path()});
        // This size is the limit up to which ReadFile reads. Bytes appended after the listing wait
        // for the next one.
        journal.size = entry.file_size(error);
        if (!error)
            journal.modified = entry.last_write_time(error).time_since_epoch().count();
        return error ? std::optional(LedgerFailure{entry.path().wstring(), Reason(error)}) : std::nullopt;
    };
    fs::directory_iterator entries(m_folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        if (std::optional<LedgerFailure> failure = add(*entries, Utf8Name(entries->path())))
            return failure;
    }
    const fs::path archive = m_folder / kArchiveFolder;
    // Kept apart from error, so that having no archive folder does not count as a failed listing.
    std::error_code none;
    if (!error && archived && fs::is_directory(archive, none)) {
        fs::recursive_directory_iterator entries(archive, error);
        for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
            // Archived files are named by their path below the records folder, such as
            // "archive/x", so a file of the same name in the folder itself stays a separate entry.
            const std::u8string name = entries->path().lexically_relative(m_folder).generic_u8string();
            if (std::optional<LedgerFailure> failure = add(*entries, std::string(name.begin(), name.end())))
                return failure;
        }
    }
    if (error)
        return LedgerFailure{m_folder.wstring(), Reason(error)};
    // One station's files of one reader in the order of their days.
    std::sort(journals.begin(), journals.end(), [](const Journal& a, const Journal& b) {
        // The bare file name is compared first, so an archived file takes its place among the
        // current ones instead of after them; the full name only breaks ties.
        return std::pair(a.path.filename(), a.name) < std::pair(b.path.filename(), b.name);
    });
    return std::nullopt;
}

std::optional<LedgerFailure> CFileLedger::Load()
{
    m_lookupFailure.reset();
    std::vector<Journal> journals;
    if (std::optional<LedgerFailure> failure = ListJournals(true, journals))
        return failure;
    // Makes two attempts at most. Only an index error leads to the second; a journal that cannot
    // be read is returned at once, as a new index would not help.
    for (int attempt = 0;; ++attempt) {
        try {
            return CatchUp(journals);
        } catch (const CSqliteError& error) {
            DropIndex();
            // What was noted about the files describes the index just dropped, so it must go with
            // it.
            m_files.clear();
            if (attempt > 0)
                return IndexFailure(error);
            // Another ledger holds the index: this one keeps its own meanwhile. An index
            // that cannot be read is made anew from the journals.
            if (error.Busy())
                m_indexPath.clear();
            else if (!m_indexPath.empty())
                CLedgerIndex::Remove(m_indexPath);
        }
    }
}

// Brings the index level with the listed journals. An index that is incomplete, made for another
// folder or at odds with the files is started anew, and then every journal is read from its first
// byte.
std::optional<LedgerFailure> CFileLedger::CatchUp(const std::vector<Journal>& journals)
{
    const std::u8string folder = m_folder.generic_u8string();
    const std::string folderName(folder.begin(), folder.end());
    if (!m_index)
        m_index = OpenIndex();
    std::map<std::string, FileRead> files;
    bool trusted = m_index->Complete(folderName);
    if (trusted) {
        for (const auto& [name, indexed] : m_index->Files())
            files[name].indexed = indexed;
        if (std::optional<LedgerFailure> failure = Verify(journals, files, trusted))
            return failure;
    }
    if (!trusted) {
        files.clear();
        // An index another ledger shares cannot be made anew under it.
        const bool shared = m_index.use_count() > 1;
        m_index.reset();
        if (shared)
            m_indexPath.clear();
        else if (!m_indexPath.empty())
            CLedgerIndex::Remove(m_indexPath);
        m_index = OpenIndex();
        m_index->Start(folderName);
    }
    m_files = std::move(files);
    Reading reading;
    // The smaller value is subtracted because the sizes are unsigned and would wrap. A journal of
    // 1000 bytes with 600 taken adds 400 to the total; a new one adds its whole size.
    for (const Journal& journal : journals)
        reading.total += journal.size - std::min<std::uintmax_t>(journal.size, m_files[journal.name].indexed.taken);
    for (const Journal& journal : journals) {
        FileRead& file = m_files[journal.name];
        if (journal.size <= file.indexed.taken)
            continue;
        // ReadFile adds a journal's rows and then stores its position, so both fall between one
        // Begin and its Commit.
        m_index->Begin();
        std::optional<LedgerFailure> failure = ReadFile(journal, file, &reading);
        m_index->Commit();
        if (failure)
            return failure;
    }
    // Reached only when every journal has been read, so a reading cut short is never marked
    // complete.
    if (!trusted)
        m_index->Completed();
    return std::nullopt;
}

// A mismatch is no failure: it only clears trusted, and the caller then discards files. A failure
// is returned only when a journal cannot be read.
std::optional<LedgerFailure> CFileLedger::Verify(const std::vector<Journal>& journals,
                                                 std::map<std::string, FileRead>& files, bool& trusted) const
{
    std::map<std::string, const Journal*> present;
    for (const Journal& journal : journals)
        present.emplace(journal.name, &journal);
    std::string bytes;
    for (auto& [name, file] : files) {
        // A journal moved to the archive has a new name, so it counts as gone under the old one
        // and the index is made anew.
        const auto found = present.find(name);
        // A journal gone, or shorter than what was read of it, took rows the index holds.
        if (found == present.end() || found->second->size < file.indexed.taken) {
            trusted = false;
            return std::nullopt;
        }
        const Journal& journal = *found->second;
        const std::uintmax_t taken = file.indexed.taken;
        std::ifstream in(journal.path, std::ios::binary);
        if (!in)
            return ReadFailure(journal.path);
        // A file untouched since it was read is known by its last bytes; a file changed
        // since, by all of what was read of it: an edit by hand shows, an append does not.
        if (journal.size == taken && journal.modified == file.indexed.modified) {
            const std::size_t length = static_cast<std::size_t>(std::min<std::uintmax_t>(taken, CLedgerIndex::kTail));
            if (!ReadBytes(in, taken - length, length, bytes))
                return ReadFailure(journal.path);
            // The tail is not stored in the index, only its checksum. It is restored here because
            // ReadFile extends it when the journal grows.
            file.tail = bytes;
        } else {
            std::uint64_t checksum = kChecksumStart;
            // Reads no further than what was taken, in pieces of at most 8 MiB: 20 MiB are read as
            // 8, 8 and 4. Bytes beyond that are new and have no checksum to match yet.
            for (std::uintmax_t at = 0; at < taken; at += kChunk) {
                if (!ReadBytes(in, at, static_cast<std::size_t>(std::min<std::uintmax_t>(kChunk, taken - at)), bytes))
                    return ReadFailure(journal.path);
                checksum = Checksum(checksum, bytes);
                KeepTail(file.tail, bytes);
            }
            if (checksum != file.indexed.checksum)
                trusted = false;
        }
        if (Checksum(kChecksumStart, file.tail) != file.indexed.tail)
            trusted = false;
        if (!trusted)
            return std::nullopt;
    }
    return std::nullopt;
}

// Looks only at the records folder itself, not at the archive, as it runs up to twice for each
// reservation. Without an open index it throws CSqliteError, which Reserve and Record catch.
std::optional<LedgerFailure> CFileLedger::Refresh()
{
    std::vector<Journal> journals;
    if (std::optional<LedgerFailure> failure = ListJournals(false, journals))
        return failure;
    CLedgerIndex& index = Index();
    index.Begin();
    for (const Journal& journal : journals) {
        FileRead& file = m_files[journal.name];
        // A file that shrank was replaced: read it again from its start, and everything
        // at the next Load, as its earlier rows may be gone.
        if (journal.size < file.indexed.taken) {
            file = FileRead{};
            index.Doubt();
        }
        // Also holds for a file just reset: with 900 bytes taken and 300 now there, taken is 0
        // again and all 300 are read in this same pass.
        if (journal.size > file.indexed.taken) {
            if (std::optional<LedgerFailure> failure = ReadFile(journal, file, nullptr)) {
                index.Commit();
                return failure;
            }
        }
    }
    index.Commit();
    return std::nullopt;
}

// Reads a journal from where the last reading stopped up to its listed size, and hands each entry
// to Take. The caller has to call Begin before and Commit after. The reading is null when no
// progress is to be told.
std::optional<LedgerFailure> CFileLedger::ReadFile(const Journal& journal, FileRead& file, Reading* reading)
{
    std::ifstream in(journal.path, std::ios::binary);
    if (!in)
        return ReadFailure(journal.path);
    const auto take = [this](const LedgerEntry& entry) { Take(entry); };
    CLedgerIndex::JournalFile& indexed = file.indexed;
    // A file read on from where an earlier Load left it: its first line names its columns.
    if (!file.primed && indexed.taken > 0) {
        std::string head;
        if (!ReadBytes(in, 0, static_cast<std::size_t>(std::min<std::uintmax_t>(indexed.taken, 64 << 10)), head))
            return ReadFailure(journal.path);
        const long long malformed = file.reader.Malformed();
        // The entries of this line are dropped, because the index already has what was taken.
        file.reader.Read(std::string_view(head).substr(0, head.find('\n') + 1), [](const LedgerEntry&) {});
        indexed.malformed -= file.reader.Malformed() - malformed;
    }
    file.primed = true;
    const long long malformedBefore = file.reader.Malformed();
    std::string text;
    std::string chunk;
    // The reader may take less than it is given, and the rest stays in text. If it takes 8388600
    // of the first 8388608 bytes, 8 are left and the next read starts at 8388600 + 8. What is
    // still left at the end is not counted as taken, so the next reading fetches it again.
    for (std::uintmax_t at = indexed.taken + text.size(); at < journal.size; at = indexed.taken + text.size()) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uintmax_t>(kChunk, journal.size - at));
        if (!ReadBytes(in, at, length, chunk))
            return ReadFailure(journal.path);
        text += chunk;
        const std::size_t taken = file.reader.Read(text, take);
        // A view into text, so the checksum and the tail must be done with it before the erase
        // below.
        const std::string_view read = std::string_view(text).substr(0, taken);
        // Has to run before taken grows, since a taken of 0 is what marks the start of a new
        // checksum.
        indexed.checksum = Checksum(indexed.taken == 0 ? kChecksumStart : indexed.checksum, read);
        KeepTail(file.tail, read);
        indexed.taken += taken;
        text.erase(0, taken);
        if (reading && m_progress) {
            reading->read += length;
            m_progress(reading->read, reading->total);
        }
    }
    indexed.malformed += file.reader.Malformed() - malformedBefore;
    // The time seen at the listing, not the present one. If the file was changed in between, the
    // next Load finds a difference and checks all that was taken instead of the tail alone.
    indexed.modified = journal.modified;
    indexed.tail = Checksum(kChecksumStart, file.tail);
    Index().PutFile(journal.name, indexed);
    return std::nullopt;
}

// Receives each entry read from a journal, notes whether it is one that Reserve or Record is
// waiting for, and adds it to the index. Outside those calls both watch pointers are null and it
// only adds.
void CFileLedger::Take(const LedgerEntry& entry)
{
    if (const LedgerEntry* recorded = m_watch.recorded; recorded && entry.state == recorded->state &&
                                                        SameReader(entry, *recorded) && entry.run == recorded->run &&
                                                        entry.time == recorded->time && entry.kind == recorded->kind &&
                                                        entry.identity == recorded->identity)
        m_watch.recordedRead = true;
    if (const LedgerEntry* reservation = m_watch.reservation;
        reservation && entry.kind == reservation->kind && SameDigits(entry.identity, reservation->identity)) {
        // Another reader's row for this identity counts in any state, while the own row must be
        // the reservation of this very run.
        if (!SameReader(entry, *reservation))
            m_watch.otherStation = true;
        else if (entry.state == EntryState::Reserved && entry.run == reservation->run)
            m_watch.ownRowRead = true;
    }
    Index().Add(entry);
}

// Writing before the second reading is what settles a race. If A and B both find an identity free
// and both append, each then meets the other's row and both get Taken. If A has finished before B
// appends, A keeps the identity and B meets A's row.
Reservation CFileLedger::Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure)
{
    try {
        failure = Refresh();
        if (failure)
            return Reservation::Failed;
        if (Index().Taken(entry))
            return Reservation::Taken;
        // From here on the row stays in the journal, even if the answer turns out to be Taken or
        // Failed.
        failure = Append(entry);
        if (failure)
            return Reservation::Failed;
        m_watch = Watch{&entry};
        failure = Refresh();
        // Cleared before any return, since the watch points at the caller's entry.
        const Watch watch = std::exchange(m_watch, Watch{});
        if (failure)
            return Reservation::Failed;
        if (!watch.ownRowRead) {
            failure = LedgerFailure{(m_folder / Utf8Path(JournalFileName(entry.time, entry.station, entry.port))).wstring(),
                                    L"The row written is not in the file."};
            return Reservation::Failed;
        }
        return watch.otherStation ? Reservation::Taken : Reservation::Reserved;
    } catch (const CSqliteError& error) {
        m_watch = Watch{};
        DropIndex();
        failure = IndexFailure(error);
        return Reservation::Failed;
    }
}

// Once Append has succeeded the row is on record; a failure returned after that concerns the index
// alone.
std::optional<LedgerFailure> CFileLedger::Record(const LedgerEntry& entry)
{
    if (std::optional<LedgerFailure> failure = Append(entry))
        return failure;
    try {
        // The row is read back from its file, so that the index knows which file holds it;
        // a row not found there is known all the same, until the next Load reads everything.
        m_watch = Watch{nullptr, &entry};
        // A failed Refresh is not reported, because the row is already in its file. It is treated
        // like a row that was not found.
        const bool read = !Refresh() && m_watch.recordedRead;
        m_watch = Watch{};
        if (!read) {
            CLedgerIndex& index = Index();
            index.Begin();
            index.Add(entry);
            index.Doubt();
            index.Commit();
        }
    } catch (const CSqliteError& error) {
        m_watch = Watch{};
        DropIndex();
        return IndexFailure(error);
    }
    return std::nullopt;
}

std::optional<LedgerFailure> CFileLedger::Append(const LedgerEntry& entry)
{
    // The file is chosen by the entry's own time, not the clock, so a row made just before
    // midnight still goes to its own day.
    return m_writer.Append(JournalFileName(entry.time, entry.station, entry.port), JournalHeaderLine(),
                           JournalLine(entry, m_programVersion));
}

std::shared_ptr<CLedgerIndex> CFileLedger::OpenIndex() const
{
    // A private index stays out of the map; otherwise all ledgers with an empty path would share
    // one.
    if (m_indexPath.empty())
        return std::make_shared<CLedgerIndex>(m_indexPath);
    // Weak references let an index close with its last ledger. An abandoned one is not handed out
    // again, even while another ledger still holds it. The map has no lock, so ledgers must be
    // opened from one thread.
    static std::map<fs::path, std::weak_ptr<CLedgerIndex>> open;
    std::weak_ptr<CLedgerIndex>& known = open[m_indexPath];
    if (std::shared_ptr<CLedgerIndex> index = known.lock(); index && !index->Abandoned())
        return index;
    auto index = std::make_shared<CLedgerIndex>(m_indexPath);
    known = index;
    return index;
}

void CFileLedger::DropIndex()
{
    // Marked before it is released, so that OpenIndex makes a new index instead of returning this
    // one to the next ledger.
    if (m_index)
        m_index->Abandon();
    m_index.reset();
}

// Throws the same type as a failing index does, so that a ledger not loaded, or one whose index
// was dropped, passes through the same catch blocks.
CLedgerIndex& CFileLedger::Index() const
{
    if (!m_index)
        throw CSqliteError("The ledger's index is not open: start the series again.");
    return *m_index;
}

LedgerFailure CFileLedger::IndexFailure(const std::exception& error) const
{
    return LedgerFailure{(m_indexPath.empty() ? m_folder : m_indexPath).wstring(), Wide(error.what())};
}

// Runs a lookup and turns an index error into an empty answer. Empty can therefore mean "not
// found" or "could not look"; LookupFailure tells them apart, and it keeps its value until the
// next Load.
template <typename Answer>
Answer CFileLedger::Ask(const std::function<Answer(CLedgerIndex&)>& question) const
{
    try {
        return question(Index());
    } catch (const CSqliteError& error) {
        m_lookupFailure = IndexFailure(error);
        return Answer();
    }
}

std::optional<LedgerEntry> CFileLedger::Find(std::string_view kind, std::string_view identity) const
{
    return Ask<std::optional<LedgerEntry>>([&](CLedgerIndex& index) { return index.Find(kind, identity); });
}

std::optional<LedgerEntry> CFileLedger::FindChip(std::string_view chipSerial) const
{
    return Ask<std::optional<LedgerEntry>>([&](CLedgerIndex& index) { return index.FindChip(chipSerial); });
}

long long CFileLedger::LastRun(std::string_view station, std::string_view port) const
{
    // Does not go through Ask: without an index the answer is 0 and no lookup failure is kept.
    return m_index ? m_index->LastRun(station, port) : 0;
}

std::optional<LedgerEntry> CFileLedger::LastCounted(std::string_view station, std::string_view port) const
{
    return Ask<std::optional<LedgerEntry>>([&](CLedgerIndex& index) { return index.LastCounted(station, port); });
}

// Adds up the counts kept for each file, including those the index remembered from earlier
// readings, so files that Load had no need to read again are counted too.
long long CFileLedger::MalformedRows() const
{
    long long rows = 0;
    for (const auto& [name, file] : m_files)
        rows += file.indexed.malformed;
    return rows;
}

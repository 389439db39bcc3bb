#include "ledger/FileLedger.h"

#include "ledger/Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

std::wstring Reason(std::error_code error)
{
    const std::string text = error.message();
    return std::wstring(text.begin(), text.end());
}

bool SameDigits(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y)); });
}

bool SameReader(const LedgerEntry& a, const LedgerEntry& b)
{
    return a.station == b.station && a.port == b.port;
}

} // namespace

CFileLedger::CFileLedger(fs::path folder, CRecordFolder& writer, std::string programVersion)
    : m_folder(std::move(folder)), m_writer(writer), m_programVersion(std::move(programVersion))
{
}

std::optional<LedgerFailure> CFileLedger::Load()
{
    m_view.Clear();
    m_files.clear();
    // A row takes a hundred bytes or more, and most identities have two.
    std::error_code error;
    std::uintmax_t bytes = 0;
    for (fs::directory_iterator file(m_folder, error); !error && file != fs::directory_iterator(); file.increment(error)) {
        if (IsJournalFileName(Utf8Name(file->path())))
            bytes += file->file_size(error);
    }
    m_view.Expect(static_cast<std::size_t>(bytes / 200));
    return Refresh();
}

std::optional<LedgerFailure> CFileLedger::Refresh()
{
    std::error_code error;
    // A folder not made yet holds nothing issued; the station's first row makes it.
    if (!fs::exists(m_folder, error))
        return error ? std::optional(LedgerFailure{m_folder.wstring(), Reason(error)}) : std::nullopt;
    fs::directory_iterator entries(m_folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        if (!IsJournalFileName(Utf8Name(path)) || !entries->is_regular_file(error))
            continue;
        const std::uintmax_t size = entries->file_size(error);
        if (error)
            return LedgerFailure{path.wstring(), Reason(error)};
        FileRead& file = m_files[path];
        // A file that shrank was replaced: read it again from its start.
        if (size < file.taken)
            file = FileRead{};
        if (size > file.taken) {
            if (std::optional<LedgerFailure> failure = ReadFile(path, size, file))
                return failure;
        }
    }
    if (error)
        return LedgerFailure{m_folder.wstring(), Reason(error)};
    return std::nullopt;
}

std::optional<LedgerFailure> CFileLedger::ReadFile(const fs::path& path, std::uintmax_t size, FileRead& file)
{
    std::ifstream in(path, std::ios::binary);
    const std::size_t length = size - file.taken;
    const std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(length);
    if (!in || !in.seekg(static_cast<std::streamoff>(file.taken)) ||
        !in.read(text.get(), static_cast<std::streamsize>(length)))
        return LedgerFailure{path.wstring(), Reason(std::make_error_code(std::errc::io_error))};
    file.taken += file.reader.Read({text.get(), length}, [this](const LedgerEntry& entry) { Take(entry); });
    return std::nullopt;
}

void CFileLedger::Take(const LedgerEntry& entry)
{
    if (const LedgerEntry* reservation = m_watch.reservation;
        reservation && entry.kind == reservation->kind && SameDigits(entry.identity, reservation->identity)) {
        if (!SameReader(entry, *reservation))
            m_watch.otherStation = true;
        else if (entry.state == EntryState::Reserved && entry.run == reservation->run)
            m_watch.ownRowRead = true;
    }
    m_view.Add(entry);
}

Reservation CFileLedger::Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure)
{
    failure = Refresh();
    if (failure)
        return Reservation::Failed;
    if (m_view.Taken(entry))
        return Reservation::Taken;
    failure = Append(entry);
    if (failure)
        return Reservation::Failed;
    m_watch = Watch{&entry};
    failure = Refresh();
    const Watch watch = std::exchange(m_watch, Watch{});
    if (failure)
        return Reservation::Failed;
    if (!watch.ownRowRead) {
        failure = LedgerFailure{(m_folder / Utf8Path(JournalFileName(entry.time, entry.station, entry.port))).wstring(),
                                L"The row written is not in the file."};
        return Reservation::Failed;
    }
    return watch.otherStation ? Reservation::Taken : Reservation::Reserved;
}

std::optional<LedgerFailure> CFileLedger::Record(const LedgerEntry& entry)
{
    if (std::optional<LedgerFailure> failure = Append(entry))
        return failure;
    m_view.Add(entry);
    return std::nullopt;
}

std::optional<LedgerFailure> CFileLedger::Append(const LedgerEntry& entry)
{
    return m_writer.Append(JournalFileName(entry.time, entry.station, entry.port), JournalHeaderLine(),
                           JournalLine(entry, m_programVersion));
}

long long CFileLedger::MalformedRows() const
{
    long long rows = 0;
    for (const auto& [path, file] : m_files)
        rows += file.reader.Malformed();
    return rows;
}

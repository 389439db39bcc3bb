/*
 * Follows growing journal files in several folders and hands their rows to a sink, in slices
 * bounded by a byte budget. ReadSome searches the folders through FindGrown only when its queue
 * m_grown is empty, then drains that queue with ReadFile over as many calls as it takes. m_files
 * remembers for each path how far the file was taken, so a later look queues just what has grown
 * since.
 */
#include "overview/JournalFolders.h"

#include "ledger/Utf8Path.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

CJournalFolders::CJournalFolders(std::vector<fs::path> folders) : m_folders(std::move(folders)) {}

std::optional<std::string> CJournalFolders::FindGrown(std::size_t folder)
{
    const std::string name = "records folder " + std::to_string(folder + 1);
    std::error_code error;
    // exists leaves error clear for a folder that is merely absent, so only a folder that cannot
    // be examined is a failure.
    if (!fs::exists(m_folders[folder], error))
        return error ? std::optional(name + ": " + error.message()) : std::nullopt; // nothing written yet
    fs::directory_iterator entries(m_folders[folder], error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        std::error_code fileError;
        if (!IsJournalFileName(Utf8Name(path)) || !entries->is_regular_file(fileError))
            continue;
        const std::uintmax_t size = entries->file_size(fileError);
        // Files queued before this return stay in m_grown and are still read; the rest of the
        // folder waits for the next look.
        if (fileError)
            return name + ": " + fileError.message();
        FileRead& file = m_files[path];
        // A file that shrank was replaced: it is read again from its start.
        if (size < file.taken)
            file = FileRead{};
        if (size > file.taken)
            m_grown.push_back({path, size});
    }
    if (error)
        return name + ": " + error.message();
    return std::nullopt;
}

std::optional<std::string> CJournalFolders::ReadFile(const Grown& grown, const CJournalReader::Sink& sink,
                                                      std::size_t maxBytes, std::size_t& bytes, bool& toEnd)
{
    FileRead& file = m_files[grown.path];
    const std::uintmax_t left = grown.size - file.taken;
    // With size 1000, taken 400 and maxBytes 256, left is 600 and bytes 256. If the last complete
    // line ends 240 bytes in, taken becomes 640 and the 16 bytes after it are read again with the
    // next slice.
    bytes = static_cast<std::size_t>(std::min<std::uintmax_t>(left, maxBytes));
    std::ifstream in(grown.path, std::ios::binary);
    const std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(bytes);
    if (!in || !in.seekg(static_cast<std::streamoff>(file.taken)) ||
        !in.read(text.get(), static_cast<std::streamsize>(bytes)))
        return "a journal file: " + std::make_error_code(std::errc::io_error).message();
    const std::size_t taken = file.reader.Read({text.get(), bytes}, sink);
    // A slice that holds no complete line is read again whole with the rest of the file.
    if (taken == 0 && bytes < left)
        return ReadFile(grown, sink, static_cast<std::size_t>(left), bytes, toEnd);
    file.taken += taken;
    // Read to its last complete line: the rest is a line still being written.
    toEnd = bytes == left;
    return std::nullopt;
}

bool CJournalFolders::ReadSome(const Sink& sink, std::size_t maxBytes,
                               std::optional<std::string>& failure)
{
    if (m_grown.empty()) {
        m_lookFailure.reset();
        for (std::size_t folder = 0; folder < m_folders.size(); ++folder) {
            if (std::optional<std::string> folderFailure = FindGrown(folder); folderFailure && !m_lookFailure)
                m_lookFailure = std::move(folderFailure);
        }
        // Taken from the back: the earliest day's files first, as their names begin with the day.
        std::sort(m_grown.begin(), m_grown.end(),
                  [](const Grown& a, const Grown& b) { return a.path.filename() > b.path.filename(); });
    }
    failure = m_lookFailure;
    std::size_t budget = maxBytes;
    while (!m_grown.empty() && budget > 0) {
        std::size_t bytes = 0;
        bool toEnd = false;
        if (std::optional<std::string> fileFailure = ReadFile(m_grown.back(), sink, budget, bytes, toEnd)) {
            // A file that failed leaves the queue so that it cannot block the others. Its taken
            // has not moved, so the next look can queue it again.
            failure = std::move(fileFailure);
            toEnd = true;
        }
        // Reading the whole rest of a file can exceed the budget, and the unsigned budget would
        // wrap around without the min.
        budget -= std::min(bytes, budget);
        if (toEnd)
            m_grown.pop_back();
    }
    return !m_grown.empty();
}

long long CJournalFolders::UnreadableRows() const
{
    long long rows = 0;
    for (const auto& [path, file] : m_files)
        rows += file.reader.Malformed();
    return rows;
}

#pragma once
#include "ledger/Journal.h"
#include "overview/LedgerSource.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The journal files of one or more records folders, read as they grow: each file from where
// its last complete line ended, so that a refresh reads only what the stations added. Read a
// slice at a time, so that whoever waits for the rows is never held for a whole folder.
class CJournalFolders final : public CLedgerSource {
public:
    explicit CJournalFolders(std::vector<std::filesystem::path> folders);

    // Each complete line the files gained is a row; a folder that cannot be read does not keep
    // the others from being read.
    bool ReadSome(const Sink& sink, std::size_t maxBytes, std::optional<std::string>& failure) override;
    // Lines that are neither a header nor a row this version can read, in all files.
    long long UnreadableRows() const override;

private:
    struct FileRead {
        std::uintmax_t taken = 0; // bytes of complete lines read
        CJournalReader reader;
    };
    // A file with bytes not yet read, and how many.
    struct Grown {
        std::filesystem::path path;
        std::uintmax_t size;
    };

    std::optional<std::string> FindGrown(std::size_t folder);
    // Reads up to maxBytes of the file from where it was left; bytes says how many were read,
    // toEnd whether that was all the file had.
    std::optional<std::string> ReadFile(const Grown& grown, const CJournalReader::Sink& sink, std::size_t maxBytes,
                                        std::size_t& bytes, bool& toEnd);

    std::vector<std::filesystem::path> m_folders;
    std::map<std::filesystem::path, FileRead> m_files;
    std::vector<Grown> m_grown; // found at the last look, not yet read to their end
    std::optional<std::string> m_lookFailure; // why a folder could not be read at the last look
};

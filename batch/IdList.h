#pragma once
#include "batch/IdentityKind.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Reads an ID list file: one identity per line, as hexadecimal digits. Only lines
// of exactly lineLength characters, line end removed (LF or CR LF), are kept, in
// file order; every other line is skipped without notice. A UTF-8 byte-order mark
// opening the file belongs to no line. The file is read in chunks and a line is
// dropped as soon as it outgrows lineLength, so a huge line or binary content
// costs no more memory than the lines that are kept.
// Returns nothing when the file cannot be opened or read.
std::optional<std::vector<std::string>> ReadIdList(const std::filesystem::path& file,
                                                   std::size_t lineLength);

class CLedger;

// One entry of an ID list and the number of the file's line it stands on, from 1.
struct IdListEntry {
    std::string text;
    long long line = 0;
    bool operator==(const IdListEntry&) const = default;
};

// An ID list file as ReadIdList reads it, with the line numbers of its entries and of
// the lines it skipped (another length, blank lines and lines with blanks included).
struct IdListContent {
    std::vector<IdListEntry> entries;
    long long skippedLines = 0;
    std::vector<long long> firstSkippedLines; // the first few
};
std::optional<IdListContent> ReadIdListContent(const std::filesystem::path& file, std::size_t lineLength);

// What a list holds that should not be written, said when it is loaded.
struct IdListReview {
    // The entries a run writes, in file order: not those with characters that are not
    // hexadecimal, nor a repeat of an earlier entry, nor an identity no tag can carry.
    // Entries already issued stay: the operator chooses when the run starts.
    std::vector<IdListEntry> entries;
    // The message-list lines that name the rest, and the entries already issued (UTF-8).
    std::vector<std::string> lines;
};
// ledger may be null: then nothing is known to be issued.
IdListReview ReviewIdList(const IdListContent& file, const CIdentityKind& kind, const CLedger* ledger);

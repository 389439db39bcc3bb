#pragma once
#include "ledger/Ledger.h"

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The production record as the ledger's journal: one CSV line (RFC 4180, UTF-8, CR LF) per
// entry, one file per station, reader port and UTC day. The columns of earlier versions
// come first, in their order; the columns added since follow them, so that tools reading
// the old columns keep working.

// The first line of every journal file.
std::string JournalHeaderLine();
// The line of one entry; programVersion is the version of the program that made it.
std::string JournalLine(const LedgerEntry& entry, std::string_view programVersion);
// "production-YYYY-MM-DD-<station>-<port>.csv", of the UTC day of time.
std::string JournalFileName(const RecordTime& time, std::string_view station, std::string_view port);
// Whether a file in the records folder is a journal file: this version's or an earlier
// one's ("production-YYYY-MM-DD.csv", written by every station into one file).
bool IsJournalFileName(std::string_view name);

// A field as RFC 4180 writes it: quoted, with its quotes doubled, when it holds a comma,
// a quote or a line break.
std::string CsvField(std::string_view text);
// "YYYY-MM-DD", and "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string IsoDate(const RecordTime& time);
std::string IsoTime(const RecordTime& time);

// Reads journal text as it grows: the header line names the columns (this version's or an
// earlier one's, whose rows are all counted tags), then every complete line is a row.
class CJournalReader {
public:
    using Sink = std::function<void(const LedgerEntry&)>;

    // Reads the complete lines of text, which continues what was read before, and returns
    // how many bytes they took; the rest is a line still being written.
    std::size_t Read(std::string_view text, const Sink& sink);
    // Lines that are neither a header nor a row this version can read.
    long long Malformed() const { return m_malformed; }

private:
    bool ReadHeader(const std::vector<std::string_view>& fields);
    void ReadRow(const std::vector<std::string_view>& fields, const Sink& sink);

    static constexpr int kNone = -1;
    bool m_headerRead = false;
    bool m_hasRowKind = false;
    std::array<int, 18> m_columns{}; // where each of this version's columns is in the file
    long long m_malformed = 0;
    std::deque<std::string> m_unquoted; // the quoted fields of the line being read, unquoted
    LedgerEntry m_entry;                // the row being read, its texts' room kept from row to row
};

#pragma once
// An in-process stand-in for the reader library, for the page tests: it fills the
// program's entry-point table with functions that model one EM4001-answering tag
// on the antenna, and records every call.
#include <deque>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct ReaderCall {
    std::string entry;
    std::vector<int> ints; // integer arguments after the reader number
    Bytes data;            // the bytes handed in (writes, login), empty for reads
    bool operator==(const ReaderCall&) const = default;
};

// Installed into g_readerEntries for its lifetime; one at a time.
class CScriptedReader {
public:
    CScriptedReader();
    ~CScriptedReader();
    CScriptedReader(const CScriptedReader&) = delete;
    CScriptedReader& operator=(const CScriptedReader&) = delete;

    // The tag on the antenna: its 5-byte ID, or none. Byte 0 of every read buffer
    // is tagHeader.
    std::optional<Bytes> tag;
    unsigned char tagHeader = 0;
    // Whether the write entries change the tag's ID.
    bool writable = true;
    // Status of a read that finds no tag.
    int noTagStatus = 0x01;
    // Statuses forced onto the next reads, whatever lies on the antenna.
    std::deque<int> failNextReads;

    std::vector<ReaderCall> calls;
    // The calls of one entry, in order.
    std::vector<ReaderCall> CallsOf(const std::string& entry) const;
    // The entry names in call order.
    std::vector<std::string> Entries() const;
};

#pragma once
// An in-process stand-in for the reader library, for the page tests: it fills the
// program's entry-point table with functions that model one EM4001-answering tag
// on the antenna, and records every call.
#include <deque>
#include <map>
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

    // T55x7 entries: every one answers t55x7Status; a successful T55x7_Read sets the
    // length byte to t55x7ReadLength and copies t55x7ReadData (at most the 32 bytes the
    // reader fills) into the buffer. Their calls record opcode, lock bit and block number
    // in argument order, and the bytes of their buffers in argument order (password
    // first), 4 bytes each.
    int t55x7Status = 0;
    unsigned char t55x7ReadLength = 0;
    Bytes t55x7ReadData;

    // EM4305 entries: the tag's words by number, 4 bytes each in display order. A read
    // answers em4305ReadStatus[word] or else puts tagHeader at byte 0 of the buffer,
    // the word at bytes 1-4 (zeros for a word never set) and kEm4305ReadTail after it;
    // a write answers em4305WriteStatus[word] and on success keeps the word.
    static constexpr unsigned char kEm4305ReadTail = 0xEE;
    std::map<int, Bytes> em4305Words;
    std::map<int, int> em4305ReadStatus;
    std::map<int, int> em4305WriteStatus;
    int em4305LoginStatus = 0;
    int encoderRateStatus = 0;

    // Animal entries: the 15-byte ReadAnimalID answer of the animal tag on the antenna,
    // or none; reads share failNextReads and noTagStatus. The animal write entries
    // record the 12 record bytes and, while writable and a tag lies there, put record
    // bytes 0-8 at answer bytes 1-9 and record bytes 9-11 at answer bytes 12-14.
    std::optional<Bytes> animal;

    // HITAG S entries: the tag's pages by address, 4 bytes each (zeros for a page never
    // set). Request answers page 0, Select page 1 and ReadPage the page asked for, with
    // tagHeader at byte 0 of the buffer, the page at bytes 1-4 and kHitagReadTail after
    // it; each answers its status below first. A write records the page's 4 bytes and
    // on success keeps them.
    static constexpr unsigned char kHitagReadTail = 0xDD;
    std::map<int, Bytes> hitagPages;
    int hitagRequestStatus = 0;
    int hitagSelectStatus = 0;
    std::map<int, int> hitagReadStatus;
    std::map<int, int> hitagWriteStatus;

    // Bytes every successful read writes straight after its own answer, past what the
    // library documents: a library that overruns the buffers it fills.
    Bytes overrun;

    std::vector<ReaderCall> calls;
    // The calls of one entry, in order.
    std::vector<ReaderCall> CallsOf(const std::string& entry) const;
    // The entry names in call order.
    std::vector<std::string> Entries() const;
};

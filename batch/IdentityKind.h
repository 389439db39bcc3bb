#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CReaderGate;

// The identity a batch writes into each tag, as bytes in the order the write entry takes them.
using IdentityBytes = std::vector<unsigned char>;

// What the batch engine is doing; each run is driven by its own window timer.
enum class BatchRun {
    None,            // idle; also the single read and single write, which run inside one click
    ContinuousRead,  // timer 0
    ContinuousBatch, // timer 1: one identity, kept or increased after every tag
    FromFileBatch,   // timer 2: identities taken from the ID list in order
};

// Selection index of the chip type list.
enum class ChipType : int { Em4305 = 0, HitagS = 1, T55x7 = 2 };

// What the production record shows of an identity written: its hexadecimal digits and,
// for an animal ID, its country and national codes in decimal (empty otherwise).
struct RecordedIdentity {
    std::string hex;
    std::string countryCode;
    std::string nationalCode;
    bool operator==(const RecordedIdentity&) const = default;
};

// What a series must know of an identity before its first tag. Texts are UTF-8, in the
// program's two languages.
struct IdentityDoubts {
    std::vector<std::string> refusals; // why no tag can carry it: a series does not start
    std::vector<std::string> warnings; // why it deserves a question before a series starts
};

// Everything the batch engine needs to know about one kind of identity: how it is
// read from and written to a tag, compared, increased, taken from an ID list line,
// and how its counter lines read. One implementation per batch writer page.
class CIdentityKind {
public:
    virtual ~CIdentityKind() = default;

    virtual std::size_t ReadBufferSize() const = 0;
    // The kind's read entry into buffer (ReadBufferSize bytes); 0 when a tag was read.
    virtual int Read(CReaderGate& reader, unsigned char* buffer) const = 0;
    // The kind's write entry for the chip type.
    virtual int Write(CReaderGate& reader, ChipType chip, unsigned char* identity) const = 0;
    // The identity carried by a successful read, laid out as it is written.
    virtual IdentityBytes IdentityInBuffer(const unsigned char* buffer) const = 0;
    // Whether a successful read holds an identity a tag can carry; a batch takes a read
    // that does not as unverified, so that a garbled read-back is never counted.
    virtual bool CarriesValidIdentity(const unsigned char* buffer) const = 0;
    // How many leading bytes of a read buffer tell one tag from the next in a continuous read.
    virtual std::size_t ComparedReadBytes(const unsigned char* buffer) const = 0;
    // EM4305 configuration word written with "Change PW".
    virtual std::array<unsigned char, 4> Em4305Configuration() const = 0;
    // The reader's encoder rate at which an EM4305 carrying this kind answers its own
    // commands: 5 for Manchester RF/64, 10 for bi-phase RF/32.
    virtual int Em4305EncoderRate() const = 0;
    // Read-back attempts after a write; run None is the single write.
    virtual int ReadBackAttempts(BatchRun run) const = 0;
    virtual std::size_t ListLineLength() const = 0;
    virtual IdentityBytes IdentityFromListEntry(std::string_view entry) const = 0;
    // The identity due after this one in a "Continuous" batch with increase.
    virtual void Increase(IdentityBytes& identity) const = 0;
    // The message-list line of a counted tag: the counter, then suffix.
    virtual std::string CounterLine(BatchRun run, long long counter, std::string_view suffix) const = 0;
    // The batch writer page of this kind, as the production record names it.
    virtual std::string_view RecordPageName() const = 0;
    virtual RecordedIdentity Recorded(const IdentityBytes& identity) const = 0;
    virtual IdentityDoubts Doubts(const IdentityBytes& identity) const = 0;
};

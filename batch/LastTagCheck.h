#pragma once
#include "batch/ChipSignatureRead.h"

#include <memory>
#include <optional>

class CReaderGate;

// Asks the chip on the antenna whether it is the tag just written and counted, when no
// identity read succeeds: a tag lying badly after its write must not be taken for a
// blank one and overwritten with the next identity. It remembers the chip's signature
// right after each verified write and compares. When the chip does not answer, it holds
// the write back only if its reads have answered before in this batch, and for one tick
// at most, so that a chip whose reads never answer (a blank EM4305 in a coding the
// reader's encoder does not decode) is still written.
class CLastTagCheck {
public:
    enum class Answer {
        LastTag,  // the chip is the tag just written: leave it
        OtherTag, // another chip, or the check cannot tell: write it
        AskAgain, // the chip did not answer: write nothing, ask again next tick
    };

    explicit CLastTagCheck(CReaderGate& reader) : m_reader(reader) {}

    // A batch starts: nothing is remembered; off, Ask always answers OtherTag and the
    // check makes no reader call.
    void Start(ChipType chip, bool on);
    // The tag on the antenna was written, verified and counted.
    void Remember();
    // A probe read the identity just written: that tag is still there.
    void SawLastTag();
    // Every probe read failed: is the tag on the antenna the one just written?
    Answer Ask();

private:
    std::optional<ChipSignature> ReadSignature();

    CReaderGate& m_reader;
    std::unique_ptr<CChipSignatureRead> m_read; // null while off
    bool m_counted = false;                     // a tag was counted in this batch
    std::optional<ChipSignature> m_lastTag;     // the signature of the tag counted last
    bool m_answered = false;                    // the chip reads have answered in this batch
    int m_askedAgain = 0;                       // AskAgain answers in a row
};

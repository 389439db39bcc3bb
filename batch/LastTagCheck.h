#pragma once
#include "batch/ChipSignatureRead.h"
#include "batch/FinishedTags.h"

#include <memory>
#include <optional>

class CReaderGate;

// Asks the chip on the antenna whether it is the tag just written and counted, when its
// identity does not read: a tag lying badly after its write must not be taken for a blank
// one and overwritten with the next identity. It compares the chip's signature with the one
// of the tag counted last. When the chip does not answer, it holds the write back only if
// its reads have answered before in this batch, and for one tick at most, so that a chip
// whose reads never answer is still written.
class CLastTagCheck {
public:
    enum class Answer {
        LastTag,  // the chip is the tag just written: leave it
        OtherTag, // another chip: write it
        NoAnswer, // the chip did not answer, or the check cannot tell
    };

    explicit CLastTagCheck(CReaderGate& reader) : m_reader(reader) {}

    // A batch starts: a reader setting the last batch could not set back is sent once more, then
    // nothing is remembered; off, the check makes no reader call and never answers.
    // With the tags finished before (the ledger's), the chip is asked before the batch's first
    // count too, so that its serial can tell a chip finished in an earlier batch; until that
    // count its answer spares no probe.
    void Start(ChipType chip, const CIdentityKind& kind, bool on, const CFinishedTags* finished);
    // The batch ends: a reader setting the check could not set back is sent again.
    void Stop();
    // A tick of the batch begins.
    void NewTick();
    // A probe read failed: is the tag on the antenna the one just written?
    Answer Ask();
    // Every probe failed and the chip gave no answer that tells a finished tag: whether to leave
    // it alone this tick.
    bool HoldsSilentChip();
    // The tag on the antenna was written, verified and counted.
    void Remember();
    // The tag written in this tick verified, but its lock failed, perhaps because it was taken
    // away meanwhile: only the chip read before its write can name it.
    void RememberSetAside();
    // A probe read the identity just written: that tag is still there.
    void SawLastTag();
    // The signature of the tag counted last, and of the chip read in this tick before its write.
    const std::optional<ChipSignature>& LastTag() const { return m_lastTag; }
    const std::optional<ChipSignature>& TickChip() const { return m_tickChip; }

private:
    std::optional<ChipSignature> ReadSignature();
    std::optional<ChipSignature> ReadWrittenTag();

    CReaderGate& m_reader;
    std::unique_ptr<CChipSignatureRead> m_read; // null while off
    bool m_fromFirstTag = false;
    bool m_lastCountWithoutChip = false;        // the tag counted before the batch has no serial on record
    bool m_counted = false;                     // a tag was counted in this batch
    std::optional<ChipSignature> m_lastTag;     // the signature of the tag counted last
    std::optional<ChipSignature> m_tickChip;    // the signature read in this tick, before any write
    bool m_answered = false;                    // the chip reads have answered in this batch
    int m_heldTicks = 0;                        // ticks in a row a silent chip was left alone
    bool m_heldThisTick = false;                // a silent chip was left alone in this tick
};

#include "batch/LastTagCheck.h"

namespace {

// A chip that answers most of the time is rarely silent three times in a row.
constexpr int kSignatureReadAttempts = 3;
// Ticks a silent chip is left alone before it is written. The tag just written, or one finished
// before the batch began, would have to fail every probe and every signature read on two ticks
// running to be written; a blank chip whose reads never answer costs one tick.
constexpr int kHoldTicks = 1;

} // namespace

void CLastTagCheck::Start(ChipType chip, const CIdentityKind& kind, bool on, const CFinishedTags* finished)
{
    // A setting the last batch's stop could not set back gets one more round before that batch's
    // read, which alone knows it, is gone.
    if (m_read)
        m_read->RestoreReader(m_reader);
    m_read = on ? MakeChipSignatureRead(chip, kind) : nullptr;
    m_fromFirstTag = finished != nullptr;
    m_lastCountWithoutChip = m_read && finished && finished->LastCountedWithoutChip();
    m_counted = false;
    m_lastTag.reset();
    m_tickChip.reset();
    m_answered = false;
    m_heldTicks = 0;
    m_heldThisTick = false;
}

void CLastTagCheck::Stop()
{
    if (m_read)
        m_read->RestoreReader(m_reader);
}

void CLastTagCheck::NewTick()
{
    if (!m_heldThisTick)
        m_heldTicks = 0;
    m_heldThisTick = false;
    m_tickChip.reset();
    if (m_read)
        m_read->RestoreReader(m_reader);
}

CLastTagCheck::Answer CLastTagCheck::Ask()
{
    // Nothing written yet in this batch: no tag can be the last one.
    if (!m_read || (!m_counted && !m_fromFirstTag))
        return Answer::NoAnswer;
    // Most chips asked are blank: asked as one first where that needs another reader setting.
    if (m_read->SetForBlankChips(m_reader)) {
        m_tickChip = ReadSignature();
        m_read->RestoreReader(m_reader);
    }
    if (!m_tickChip)
        m_tickChip = ReadSignature();
    if (!m_tickChip || !m_lastTag)
        return Answer::NoAnswer;
    return *m_tickChip == *m_lastTag ? Answer::LastTag : Answer::OtherTag;
}

bool CLastTagCheck::HoldsSilentChip()
{
    // After a count, a chip never heard from in this batch may sit on a reader whose chip reads
    // do not work at all: write, as without the check. Before the first count, a chip silent
    // throughout, or any chip when the tag counted last has no serial on record, may be a tag
    // finished before the batch began, lying there since a Stop or a restart.
    const bool mayBeFinished = m_counted ? m_answered : m_fromFirstTag && (!m_tickChip || m_lastCountWithoutChip);
    if (!m_read || !mayBeFinished || m_heldTicks == kHoldTicks)
        return false;
    ++m_heldTicks;
    m_heldThisTick = true;
    return true;
}

void CLastTagCheck::Remember()
{
    if (!m_read)
        return;
    m_counted = true;
    // The chip read in this tick before the write is the one the read-back has just shown
    // carrying the identity, unless a tag was laid in its place within the tick: no other read.
    m_lastTag = m_tickChip ? m_tickChip : ReadWrittenTag();
}

void CLastTagCheck::RememberSetAside()
{
    if (!m_read)
        return;
    m_counted = true;
    // A chip read now may be the next tag, laid in its place, which would then never be written.
    m_lastTag = m_tickChip;
}

void CLastTagCheck::SawLastTag()
{
    if (!m_read || !m_counted)
        return;
    // Its signature could not be read when it was counted: take it now.
    if (!m_lastTag)
        m_lastTag = ReadWrittenTag();
}

std::optional<ChipSignature> CLastTagCheck::ReadWrittenTag()
{
    std::optional<ChipSignature> signature = ReadSignature();
    if (signature)
        m_read->WrittenTagAnswered();
    return signature;
}

std::optional<ChipSignature> CLastTagCheck::ReadSignature()
{
    for (int attempt = 0; attempt < kSignatureReadAttempts; ++attempt) {
        if (std::optional<ChipSignature> signature = m_read->Read(m_reader)) {
            m_answered = true;
            return signature;
        }
    }
    return std::nullopt;
}

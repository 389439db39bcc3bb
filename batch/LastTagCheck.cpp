#include "batch/LastTagCheck.h"

namespace {

// A chip that answers most of the time is rarely silent three times in a row.
constexpr int kSignatureReadAttempts = 3;
// Ticks a silent chip is left alone before it is written. The tag just written would have
// to fail every probe and every signature read on two ticks running to be written; a blank
// chip whose reads never answer costs one tick.
constexpr int kHoldTicks = 1;

} // namespace

void CLastTagCheck::Start(ChipType chip, const CIdentityKind& kind, bool on, bool fromFirstTag)
{
    m_read = on ? MakeChipSignatureRead(chip, kind) : nullptr;
    m_fromFirstTag = fromFirstTag;
    m_counted = false;
    m_lastTag.reset();
    m_tickChip.reset();
    m_answered = false;
    m_heldTicks = 0;
}

void CLastTagCheck::Stop()
{
    if (m_read)
        m_read->RestoreReader(m_reader);
}

void CLastTagCheck::NewTick()
{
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
    m_heldTicks = 0;
    return *m_tickChip == *m_lastTag ? Answer::LastTag : Answer::OtherTag;
}

bool CLastTagCheck::HoldsSilentChip()
{
    // Never heard from in this batch, the reads may not work on this reader at all: write, as
    // without the check.
    if (!m_read || !m_counted || !m_answered || m_heldTicks == kHoldTicks) {
        m_heldTicks = 0;
        return false;
    }
    ++m_heldTicks;
    return true;
}

void CLastTagCheck::Remember()
{
    if (!m_read)
        return;
    m_counted = true;
    m_heldTicks = 0;
    // The chip read in this tick before the write is the one the read-back has just shown
    // carrying the identity, unless a tag was laid in its place within the tick: no other read.
    m_lastTag = m_tickChip ? m_tickChip : ReadWrittenTag();
}

void CLastTagCheck::SawLastTag()
{
    if (!m_read || !m_counted)
        return;
    m_heldTicks = 0;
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

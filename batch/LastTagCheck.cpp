#include "batch/LastTagCheck.h"

namespace {

// A chip that answers most of the time is rarely silent three times in a row.
constexpr int kSignatureReadAttempts = 3;
// Ticks a silent chip is left alone before it is written. The tag just written would have
// to fail every probe and every signature read on two ticks running to be written; a blank
// chip whose reads never answer costs one tick.
constexpr int kAskAgainTicks = 1;

} // namespace

void CLastTagCheck::Start(ChipType chip, bool on)
{
    m_read = on ? MakeChipSignatureRead(chip) : nullptr;
    m_counted = false;
    m_lastTag.reset();
    m_answered = false;
    m_askedAgain = 0;
}

void CLastTagCheck::Remember()
{
    if (!m_read)
        return;
    m_counted = true;
    m_askedAgain = 0;
    m_lastTag = ReadSignature();
}

void CLastTagCheck::SawLastTag()
{
    if (!m_read || !m_counted)
        return;
    m_askedAgain = 0;
    // Its signature could not be read when it was counted: take it now.
    if (!m_lastTag)
        m_lastTag = ReadSignature();
}

CLastTagCheck::Answer CLastTagCheck::Ask()
{
    // Nothing written yet in this batch: no tag can be the last one.
    if (!m_read || !m_counted)
        return Answer::OtherTag;
    const std::optional<ChipSignature> signature = ReadSignature();
    if (signature && m_lastTag) {
        m_askedAgain = 0;
        return *signature == *m_lastTag ? Answer::LastTag : Answer::OtherTag;
    }
    // Silent, or nothing to compare with. Never heard from in this batch, the reads may
    // not work on this reader at all: write, as without the check.
    if (!m_answered || m_askedAgain == kAskAgainTicks) {
        m_askedAgain = 0;
        return Answer::OtherTag;
    }
    ++m_askedAgain;
    return Answer::AskAgain;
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

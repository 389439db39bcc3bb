#include "batch/BatchEngine.h"

#include "common/Conversions.h"
#include "reader/ReaderGate.h"

#include <algorithm>

namespace {

// Three probe reads tell a tag still carrying the last identity from a blank or
// unreadable one before anything is written.
constexpr int kProbeAttempts = 3;
// The continuous read marks every hundredth tag with a separator and three more beeps.
constexpr long long kTagsPerHundredMark = 100;
constexpr int kHundredMarkBeeps = 3;

} // namespace

CBatchEngine::CBatchEngine(CReaderGate& reader, const CIdentityKind& kind)
    : m_reader(reader), m_kind(kind), m_lastTagCheck(reader)
{
}

SingleReadResult CBatchEngine::ReadOnce()
{
    SingleReadResult result{0, std::vector<unsigned char>(m_kind.ReadBufferSize())};
    result.status = m_kind.Read(m_reader, result.buffer.data());
    if (result.status == 0)
        m_reader.SysBeep(0);
    return result;
}

int CBatchEngine::WriteOnce(const IdentityBytes& identity, const WriteSettings& settings)
{
    WriteToTag(identity, settings);
    return VerifyWritten(identity);
}

int CBatchEngine::VerifyWritten(const IdentityBytes& identity)
{
    std::vector<unsigned char> buffer(m_kind.ReadBufferSize());
    if (!ReadUpTo(m_kind.ReadBackAttempts(BatchRun::None), buffer) || !Verifies(buffer, identity))
        return kVerifyFailedStatus;
    m_reader.SysBeep(0);
    return 0;
}

int CBatchEngine::WriteToTag(const IdentityBytes& identity, const WriteSettings& settings)
{
    // The reader takes non-const buffers. The read-back decides whether a tag is counted; the
    // write's status tells only whether a tag that does not read back may carry the identity.
    IdentityBytes bytes = identity;
    if (settings.chip != ChipType::Em4305)
        return m_kind.Write(m_reader, settings.chip, bytes.data());
    auto password = settings.password;
    if (settings.login)
        m_reader.EM4305Login(0, password.data());
    const int status = m_kind.Write(m_reader, settings.chip, bytes.data());
    if (settings.changePassword)
        ChangeEm4305Password(settings.newPassword);
    return status;
}

void CBatchEngine::ChangeEm4305Password(const std::array<unsigned char, 4>& newPassword)
{
    auto configuration = m_kind.Em4305Configuration();
    auto password = newPassword;
    m_reader.EM4305Write(0, 4, configuration.data());
    m_reader.EM4305Write(0, 2, password.data());
}

void CBatchEngine::StartContinuousRead()
{
    m_run = BatchRun::ContinuousRead;
    m_tagCounter = 0;
    m_lastRead.assign(m_kind.ReadBufferSize(), 0);
}

void CBatchEngine::StartBatch(BatchRun run, const WriteSettings& settings, long long counted)
{
    m_run = run;
    m_settings = settings;
    m_lastWritten.clear();
    m_countedBeforeSetAside.reset();
    m_tagCounter = counted;
    m_unverified.reset();
    m_lastTagCheck.Start(settings.chip, m_kind, m_lastTagCheckOn, m_finished);
}

void CBatchEngine::Stop()
{
    m_run = BatchRun::None;
    m_unverified.reset();
    m_lastTagCheck.Stop();
}

TickResult CBatchEngine::Tick(const IdentityBytes& due, std::string_view lineSuffix, bool lastTag)
{
    switch (m_run) {
    case BatchRun::ContinuousRead:
        return TickContinuousRead();
    case BatchRun::ContinuousBatch:
    case BatchRun::FromFileBatch:
        return TickBatch(due, lineSuffix, lastTag);
    case BatchRun::None:
        break;
    }
    return Result(TickOutcome::Idle);
}

TickResult CBatchEngine::Result(TickOutcome outcome) const
{
    TickResult result;
    result.outcome = outcome;
    result.tagCounter = m_tagCounter;
    return result;
}

TickResult CBatchEngine::TickContinuousRead()
{
    TickResult result = Result(TickOutcome::NoTag);
    std::vector<unsigned char> buffer(m_kind.ReadBufferSize());
    if (m_kind.Read(m_reader, buffer.data()) != 0)
        return result;
    if (std::equal(buffer.begin(), buffer.begin() + m_kind.ComparedReadBytes(buffer.data()), m_lastRead.begin())) {
        result.outcome = TickOutcome::SameTag;
        return result;
    }
    m_reader.SysBeep(0);
    ++m_tagCounter;
    result.lines.push_back(m_kind.CounterLine(BatchRun::ContinuousRead, m_tagCounter, {}));
    if (m_tagCounter == kTagsPerHundredMark) {
        m_tagCounter = 0;
        for (int beep = 0; beep < kHundredMarkBeeps; ++beep)
            m_reader.SysBeep(0);
        result.lines.emplace_back(kHundredLine);
    }
    m_lastRead = buffer;
    result.outcome = TickOutcome::Counted;
    result.readBuffer = std::move(buffer);
    result.tagCounter = m_tagCounter;
    return result;
}

TickResult CBatchEngine::TickBatch(const IdentityBytes& due, std::string_view lineSuffix, bool lastTag)
{
    TickResult result = Result(TickOutcome::SameTag);
    m_lastTagCheck.NewTick();
    std::vector<unsigned char> buffer(m_kind.ReadBufferSize());
    std::optional<IdentityBytes> onTag;
    if (const std::optional<TickOutcome> left = LeaveTag(due, buffer, result, onTag)) {
        result.outcome = *left;
        // Another tag than the one whose read-back failed lies there.
        if (*left != TickOutcome::Unanswered)
            m_unverified.reset();
        return result;
    }

    // Another tag than the one set aside: a tag carrying its identity again (the same identity
    // due, its read-back failing) is not taken for it.
    if (m_countedBeforeSetAside) {
        m_lastWritten = *m_countedBeforeSetAside;
        m_countedBeforeSetAside.reset();
    }
    const int writeStatus = WriteToTag(due, m_settings);
    std::fill(buffer.begin(), buffer.end(), 0);
    if (!ReadUpTo(m_kind.ReadBackAttempts(m_run), buffer)) {
        result.outcome = writeStatus == 0 ? TickOutcome::ReadBackFailed : TickOutcome::WriteFailed;
        result.chip = m_lastTagCheck.TickChip();
        result.answered = result.answered || result.chip.has_value();
        if (writeStatus == 0)
            RememberUnverified(due, onTag, result.chip);
        return result;
    }
    result.answered = true;
    const bool verified = Verifies(buffer, due);
    const IdentityBytes read = m_kind.IdentityInBuffer(buffer.data());
    result.readBuffer = std::move(buffer);
    if (!verified) {
        // A tag that a lock holds with another identity will never take one.
        result.outcome =
            Locks() && IdentityLocked(m_reader, m_settings.chip) ? TickOutcome::LockedTag : TickOutcome::Mismatch;
        if (result.outcome == TickOutcome::LockedTag)
            result.finished = m_kind.Recorded(read).hex;
        return result;
    }
    if (Locks()) {
        if (std::optional<std::string> failure = LockVerifiedTag(due)) {
            // Set aside as it is: the tag is not written again while it lies there.
            result.outcome = TickOutcome::VerifiedNotLocked;
            result.written = due;
            result.lockFailure = std::move(*failure);
            if (!m_countedBeforeSetAside)
                m_countedBeforeSetAside = m_lastWritten;
            m_lastWritten = due;
            m_unverified.reset();
            m_lastTagCheck.RememberSetAside();
            result.chip = m_lastTagCheck.LastTag();
            return result;
        }
    }

    m_reader.SysBeep(0);
    m_unverified.reset();
    m_countedBeforeSetAside.reset();
    result.outcome = TickOutcome::Counted;
    result.written = due;
    m_lastWritten = due;
    ++m_tagCounter;
    result.lines.push_back(m_kind.CounterLine(m_run, m_tagCounter, lineSuffix));
    if (lastTag) {
        Stop();
        result.outcome = TickOutcome::ListFinished;
    }
    if (result.outcome == TickOutcome::Counted) {
        m_lastTagCheck.Remember();
        result.chip = m_lastTagCheck.LastTag();
    } else {
        result.chip = m_lastTagCheck.TickChip();
    }
    result.tagCounter = m_tagCounter;
    return result;
}

// Whether the tag on the antenna is left without a write, and why: neither the tag just written
// nor one finished before may get the next identity. Probe reads tell them by their identity;
// once one has failed, the chip itself is asked, and its answer spares a blank tag the other
// probes. The result names a finished tag's identity, and whether a probe or the chip answered;
// onTag the identity a probe read.
std::optional<TickOutcome> CBatchEngine::LeaveTag(const IdentityBytes& due, std::vector<unsigned char>& buffer,
                                                  TickResult& result, std::optional<IdentityBytes>& onTag)
{
    std::string& finished = result.finished;
    CLastTagCheck::Answer answer = CLastTagCheck::Answer::NoAnswer;
    bool read = ReadUpTo(1, buffer);
    if (!read) {
        answer = m_lastTagCheck.Ask();
        if (answer == CLastTagCheck::Answer::NoAnswer)
            read = ReadUpTo(kProbeAttempts - 1, buffer);
    }
    result.answered = read || answer != CLastTagCheck::Answer::NoAnswer;
    if (read) {
        const IdentityBytes identity = m_kind.IdentityInBuffer(buffer.data());
        if (LastWritten(identity)) {
            m_lastTagCheck.SawLastTag();
            return TickOutcome::SameTag;
        }
        if (std::optional<std::string> carried = m_finished ? m_finished->Carrying(identity, due) : std::nullopt) {
            finished = std::move(*carried);
            return TickOutcome::FinishedTag;
        }
        onTag = identity;
        if (UnverifiedTagGone(&identity, m_lastTagCheck.TickChip()))
            return TickOutcome::UnverifiedTagGone;
        return std::nullopt;
    }
    if (answer == CLastTagCheck::Answer::LastTag)
        return TickOutcome::SameTag;
    const std::optional<ChipSignature>& chip = m_lastTagCheck.TickChip();
    if (std::optional<std::string> counted = m_finished && chip ? m_finished->Chip(*chip) : std::nullopt) {
        finished = std::move(*counted);
        return TickOutcome::FinishedTag;
    }
    if (answer != CLastTagCheck::Answer::OtherTag && m_lastTagCheck.HoldsSilentChip())
        return TickOutcome::Unanswered;
    if (UnverifiedTagGone(nullptr, chip))
        return TickOutcome::UnverifiedTagGone;
    return std::nullopt;
}

// Before the first count, a tag reading as all zeros is taken as already written.
bool CBatchEngine::LastWritten(const IdentityBytes& identity) const
{
    if (!m_lastWritten.empty())
        return identity == m_lastWritten;
    return std::all_of(identity.begin(), identity.end(), [](unsigned char byte) { return byte == 0; });
}

// Whether the tag about to be written is known not to be the one whose read-back failed: its
// chip's serial differs, or it reads neither the identity written nor what that tag read before.
bool CBatchEngine::UnverifiedTagGone(const IdentityBytes* read, const std::optional<ChipSignature>& chip) const
{
    if (!m_unverified)
        return false;
    if (chip && m_unverified->chip)
        return *chip != *m_unverified->chip;
    if (read)
        return *read != m_unverified->written && *read != m_unverified->before;
    return !m_retryUntoldTag;
}

// Later failed read-backs of the same identity add what they learn of the tag.
void CBatchEngine::RememberUnverified(const IdentityBytes& due, const std::optional<IdentityBytes>& before,
                                      const std::optional<ChipSignature>& chip)
{
    if (!m_unverified || m_unverified->written != due)
        m_unverified = UnverifiedTag{due, std::nullopt, std::nullopt};
    if (before && *before != due && !m_unverified->before)
        m_unverified->before = before;
    if (chip && !m_unverified->chip)
        m_unverified->chip = chip;
}

// The tag has just verified: locked, it must show the lock and then still send the identity,
// read last so that it comes from the tag the probe found. Why not, when it does not.
std::optional<std::string> CBatchEngine::LockVerifiedTag(const IdentityBytes& due)
{
    if (const int status = LockTag(m_reader, m_settings.chip, m_locking); status != 0)
        return "lock refused (" + FormatErrorCode(status) + ")";
    if (!LockShows(m_reader, m_settings.chip, m_locking))
        return std::string("lock not shown");
    std::vector<unsigned char> buffer(m_kind.ReadBufferSize());
    if (!ReadUpTo(m_kind.ReadBackAttempts(m_run), buffer) || !Verifies(buffer, due))
        return std::string("identity not read back after the lock");
    return std::nullopt;
}

// A read-back verifies only an identity a tag can carry: a library echoing a record the
// tag refused must not get it counted.
bool CBatchEngine::Verifies(const std::vector<unsigned char>& buffer, const IdentityBytes& identity) const
{
    return m_kind.CarriesValidIdentity(buffer.data()) && m_kind.IdentityInBuffer(buffer.data()) == identity;
}

// Reads until the first success; the buffer then holds the tag.
bool CBatchEngine::ReadUpTo(int attempts, std::vector<unsigned char>& buffer)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (m_kind.Read(m_reader, buffer.data()) == 0)
            return true;
    }
    return false;
}

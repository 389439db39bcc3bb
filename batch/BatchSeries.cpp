#include "batch/BatchSeries.h"

#include "batch/IdList.h"
#include "common/Conversions.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace {

// The lines of the box shown when the production record cannot be written.
constexpr wchar_t kRecordNotWritten[] = L"无法写入生产记录/The production record cannot be written.";
constexpr wchar_t kRecordBatchStopped[] = L"批量写卡已停止/The batch has stopped.";
constexpr wchar_t kRecordNothingWritten[] = L"没有写标签/No tag was written.";
constexpr wchar_t kRecordTagWritten[] = L"刚写入的标签/Tag just written: ";
constexpr wchar_t kRecordFile[] = L"记录文件/Record file: ";
constexpr wchar_t kLedgerServer[] = L"台账服务器/Ledger server: ";
constexpr wchar_t kRecordReason[] = L"原因/Reason: ";
constexpr wchar_t kLedgerNotRead[] = L"无法读取已发放的标识/The identities already issued cannot be read.";
constexpr char kPassedOver[] = "标识已发放，跳过/Identity already issued, passed over: ";
constexpr char kEntrySkipped[] = "条目已发放，跳过/Entry already issued, skipped: ";
constexpr char kIssuedEntryWrittenAgain[] = "issued list entry written again";
constexpr char kUnconfirmedLeft[] = "unconfirmed reservation left";
constexpr char kUnconfirmedWaiting[] =
    "清单的其余条目已完成，还有未确认的条目/The list's other entries are done; entries unconfirmed: ";
constexpr char kTakeAway[] = "此标签已写好，请拿走/Tag already finished, take it away: ";
constexpr char kSetAside[] = "已写入但未能校验，请将此标签放到一边/Written but not verified, set this tag aside: ";
constexpr char kNotLocked[] = "已校验但未能锁定，请将此标签放到一边/Verified but not locked, set this tag aside: ";
constexpr char kLockedTag[] =
    "此标签已锁定为其他标识，无法写入，请拿走/Tag locked with another identity, it cannot be written, take it away: ";
// Ticks in a row with nothing answering after which a tag whose read-back failed has left.
constexpr int kSilentTicksGone = 3;

std::string Utf8(const std::u8string& text)
{
    return std::string(text.begin(), text.end());
}

// Names the tag just written, if any, the file or the ledger server, and the system's reason.
std::wstring RecordFailureText(const CIdentityKind& kind, const IdentityBytes* written, bool batchStopped,
                               const LedgerFailure& failure)
{
    std::wstring text = kRecordNotWritten;
    if (batchStopped)
        text.append(L"\n").append(kRecordBatchStopped);
    if (written) {
        const std::string hex = kind.Recorded(*written).hex;
        text.append(L"\n").append(kRecordTagWritten).append(hex.begin(), hex.end());
    } else {
        text.append(L"\n").append(kRecordNothingWritten);
    }
    text.append(L"\n").append(failure.server ? kLedgerServer : kRecordFile).append(failure.where);
    text.append(L"\n").append(kRecordReason).append(failure.reason);
    return text;
}

} // namespace

CBatchSeries::CBatchSeries(CReaderGate& reader, const CIdentityKind& kind, const CStation& station,
                           std::string_view listTotalEnd)
    : m_kind(kind), m_station(station), m_listTotalEnd(listTotalEnd), m_due(kind), m_engine(reader, kind)
{
}

// Options

void CBatchSeries::ChangeOptions(const SeriesOptions& shown, SeriesOption changed)
{
    m_options = shown;
    SeriesOptions& o = m_options;
    switch (changed) {
    case SeriesOption::Chip:
        if (o.chip != ChipType::Em4305)
            o.password = o.changePassword = false;
        o.lock = LockOffered(o.chip) && (o.lock || m_lockByDefault);
        o.protect = o.protect && PasswordProtectionOffered(o.chip);
        break;
    case SeriesOption::Password:
        if (!o.password)
            o.changePassword = false;
        break;
    case SeriesOption::ChangePassword:
        if (o.changePassword)
            o.password = true;
        break;
    case SeriesOption::Continuous:
        if (o.continuous)
            o.fromFile = false;
        else
            o.increase = false;
        break;
    case SeriesOption::Increase:
        if (o.increase) {
            o.continuous = true;
            o.fromFile = false;
        }
        break;
    case SeriesOption::FromFile:
        if (o.fromFile)
            o.continuous = o.increase = false;
        break;
    case SeriesOption::Lock:
    case SeriesOption::Protect:
        break;
    }
}

void CBatchSeries::PrepareRead()
{
    m_options.increase = false;
    m_options.fromFile = false;
}

WriteSettings CBatchSeries::Settings() const
{
    return {m_options.chip, m_options.password, m_password, m_options.changePassword, m_newPassword};
}

LockSettings CBatchSeries::Locking() const
{
    LockSettings locking;
    locking.lock = m_options.lock && LockOffered(m_options.chip);
    if (m_options.protect && PasswordProtectionOffered(m_options.chip))
        locking.password = m_protectionPassword;
    return locking;
}

// ID list

void CBatchSeries::CancelList()
{
    m_options.fromFile = false;
}

std::optional<std::vector<std::string>> CBatchSeries::LoadList(const std::filesystem::path& file)
{
    const std::optional<IdListContent> content = ReadIdListContent(file, m_kind.ListLineLength());
    if (!content)
        return std::nullopt;
    IdListReview review = ReviewIdList(*content, m_kind, m_ledger.get());
    m_list.clear();
    m_listLines.clear();
    for (IdListEntry& entry : review.entries) {
        m_list.push_back(std::move(entry.text));
        m_listLines.push_back(entry.line);
    }
    m_listName = Utf8(file.filename().u8string());
    if (m_list.empty())
        m_options.fromFile = false;
    std::vector<std::string> lines{"A total of " + std::to_string(static_cast<int>(m_list.size())) + m_listTotalEnd};
    lines.insert(lines.end(), review.lines.begin(), review.lines.end());
    return lines;
}

// Production record and ledger

std::optional<std::wstring> CBatchSeries::OpenLedger(std::unique_ptr<CLedger> ledger)
{
    m_engine.SetFinishedTags(nullptr);
    m_finished.reset();
    m_ledger = std::move(ledger);
    const std::optional<LedgerFailure> failure = m_ledger->Load();
    if (!failure) {
        m_finished = std::make_unique<CFinishedOnLedger>(*m_ledger, m_kind, m_station);
        m_engine.SetFinishedTags(m_finished.get());
        return std::nullopt;
    }
    m_ledger.reset();
    std::wstring text = kLedgerNotRead;
    text.append(L"\n").append(kRecordNothingWritten);
    text.append(L"\n").append(kWhereLabel).append(failure->where);
    text.append(L"\n").append(kRecordReason).append(failure->reason);
    return text;
}

LedgerEntry CBatchSeries::Entry(const IdentityBytes& identity, EntryState state) const
{
    return Entry(WrittenTagEntry(m_kind, identity), state);
}

LedgerEntry CBatchSeries::DueEntry(EntryState state) const
{
    if (m_engine.Run() == BatchRun::FromFileBatch)
        return ListedEntry(m_due.Position(), state);
    return Entry(m_due.Identity(), state);
}

LedgerEntry CBatchSeries::ListedEntry(std::size_t position, EntryState state) const
{
    LedgerEntry entry = WrittenTagEntry(m_kind, m_kind.IdentityFromListEntry(m_list.at(position)));
    entry.listEntry = static_cast<long long>(position) + 1;
    entry.listLine = m_listLines.at(position);
    entry.listFile = m_listName;
    return Entry(std::move(entry), state);
}

// The entry stamped by the station, in this series' chip and run.
LedgerEntry CBatchSeries::Entry(LedgerEntry entry, EntryState state) const
{
    entry.chip = ChipTypeName(m_options.chip);
    entry.run = m_runNumber;
    entry.state = state;
    return m_station.Stamped(std::move(entry));
}

std::optional<std::wstring> CBatchSeries::RecordOverride(const IdentityBytes& identity, std::string_view note)
{
    LedgerEntry entry = Entry(identity, EntryState::Override);
    entry.note = note;
    if (const std::optional<LedgerFailure> failure = m_ledger->Record(entry))
        return RecordFailureText(m_kind, nullptr, false, *failure);
    return std::nullopt;
}

std::optional<LedgerEntry> CBatchSeries::Issued(const IdentityBytes& identity) const
{
    if (!m_ledger)
        return std::nullopt;
    return m_ledger->Find(m_kind.RecordPageName(), m_kind.Recorded(identity).hex);
}

std::vector<std::size_t> CBatchSeries::IssuedListEntries(const std::vector<std::size_t>& unconfirmed) const
{
    if (!m_ledger)
        return {};
    std::vector<std::size_t> issued;
    std::ranges::set_difference(m_ledger->IssuedAmong(m_kind.RecordPageName(), RecordedList()), unconfirmed,
                                std::back_inserter(issued));
    return issued;
}

std::vector<std::size_t> CBatchSeries::UnconfirmedListEntries() const
{
    if (!m_ledger)
        return {};
    return m_ledger->ReservedAmong(m_kind.RecordPageName(), RecordedList(), m_station.Computer(), m_station.Port());
}

std::vector<std::string> CBatchSeries::RecordedList() const
{
    std::vector<std::string> recorded;
    recorded.reserve(m_list.size());
    for (const std::string& entry : m_list)
        recorded.push_back(m_kind.Recorded(m_kind.IdentityFromListEntry(entry)).hex);
    return recorded;
}

bool CBatchSeries::Unconfirmed(const IdentityBytes& identity) const
{
    const std::optional<LedgerEntry> entry = Issued(identity);
    return entry && LeftUnconfirmed(*entry);
}

// A run keeps no reservation past its end: a clean stop releases it, a count or a failed
// read-back follows it. One of this reader's found between runs was left by a run that never
// ended; another reader's may be the identity a run there is writing now: issued elsewhere.
bool CBatchSeries::LeftUnconfirmed(const LedgerEntry& entry) const
{
    return entry.state == EntryState::Reserved && entry.station == m_station.Computer() &&
           entry.port == m_station.Port();
}

std::optional<std::wstring> CBatchSeries::LeaveUnconfirmed(const IdentityBytes& identity)
{
    if (const std::optional<LedgerFailure> failure = RecordLeft(Entry(identity, EntryState::WrittenNotVerified)))
        return RecordFailureText(m_kind, nullptr, false, *failure);
    return std::nullopt;
}

std::optional<LedgerFailure> CBatchSeries::RecordLeft(LedgerEntry entry)
{
    entry.note = kUnconfirmedLeft;
    return m_ledger->Record(entry);
}

std::vector<IdentityBytes> CBatchSeries::UnconfirmedAhead(IdentityBytes identity) const
{
    if (!m_ledger)
        return {};
    std::vector<IdentityBytes> ahead;
    std::vector<std::string> recorded;
    for (const IdentityBytes next = NextNotIssued(identity); identity != next; m_kind.Increase(identity)) {
        ahead.push_back(identity);
        recorded.push_back(m_kind.Recorded(identity).hex);
    }
    std::vector<IdentityBytes> unconfirmed;
    for (const std::size_t position :
         m_ledger->ReservedAmong(m_kind.RecordPageName(), recorded, m_station.Computer(), m_station.Port()))
        unconfirmed.push_back(ahead[position]);
    return unconfirmed;
}

IdentityBytes CBatchSeries::NextNotIssued(IdentityBytes identity) const
{
    if (!m_ledger)
        return identity;
    IdentityBytes asked = identity;
    const std::size_t issued = IssuedAhead(*m_ledger, m_kind.RecordPageName(), [&] {
        std::string hex = m_kind.Recorded(asked).hex;
        m_kind.Increase(asked);
        return hex;
    });
    for (std::size_t i = 0; i < issued; ++i)
        m_kind.Increase(identity);
    return identity;
}

std::wstring CBatchSeries::RecordNotKeptText(const LedgerFailure& failure) const
{
    return RecordFailureText(m_kind, nullptr, false, failure);
}

Reservation CBatchSeries::ReserveSingleWrite(const IdentityBytes& identity, std::wstring& failureText)
{
    std::optional<LedgerFailure> failure;
    const Reservation reservation = m_ledger->Reserve(Entry(identity, EntryState::Reserved), failure);
    if (failure)
        failureText = RecordFailureText(m_kind, nullptr, false, *failure);
    return reservation;
}

std::optional<std::wstring> CBatchSeries::RecordSingleWrite(const IdentityBytes& identity, bool verified)
{
    const EntryState state = verified ? EntryState::Counted : EntryState::WrittenNotVerified;
    if (const std::optional<LedgerFailure> failure = RecordTag(WrittenTagEntry(m_kind, identity), state))
        return RecordFailureText(m_kind, verified ? &identity : nullptr, false, *failure);
    return std::nullopt;
}

// The ledger's journal is the station's record, so a tag's row goes there once: with a
// database server, to the server first and then to the station's copy.
std::optional<LedgerFailure> CBatchSeries::RecordTag(LedgerEntry entry, EntryState state)
{
    return m_ledger->Record(Entry(std::move(entry), state));
}

namespace {

// Whether a tick's write may have put the identity due on a tag.
bool MayHaveWritten(TickOutcome outcome)
{
    return outcome == TickOutcome::ReadBackFailed || outcome == TickOutcome::Mismatch || outcome == TickOutcome::Counted ||
           outcome == TickOutcome::ListFinished || outcome == TickOutcome::VerifiedNotLocked;
}

std::uint64_t NowMs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

} // namespace

SeriesStatus CBatchSeries::Status()
{
    return m_status.Status(NowMs());
}

// The run ends at once, as if the operator had stopped it; the box names the tag just written, if any.
void CBatchSeries::StopOnRecordFailure(const LedgerFailure& failure, const IdentityBytes* written, SeriesTick& tick)
{
    EndRun(StopReason::RecordFailure, tick.lines);
    m_engine.Stop();
    m_status.Stop(NowMs(), true);
    tick.end = SeriesEnd::RecordFailed;
    tick.failure = RecordFailureText(m_kind, written, true, failure);
}

// A look-up that guards a write (is the tag finished, which identity is free) went unanswered:
// its "nothing" is no answer, and the run stops before anything more is written.
bool CBatchSeries::StoppedOnLookupFailure(SeriesTick& tick)
{
    const std::optional<LedgerFailure> failure = m_ledger ? m_ledger->LookupFailure() : std::nullopt;
    if (failure)
        StopOnRecordFailure(*failure, nullptr, tick);
    return failure.has_value();
}

// Runs

void CBatchSeries::StartContinuousRead()
{
    m_engine.StartContinuousRead();
}

// The same identity on every tag is never reserved: the operator chose to repeat it.
void CBatchSeries::StartContinuousBatch(const IdentityBytes& first, const std::vector<IdentityBytes>& unconfirmedToWrite)
{
    m_unconfirmedToWrite.clear();
    for (const IdentityBytes& identity : unconfirmedToWrite)
        m_unconfirmedToWrite.insert(m_kind.Recorded(identity).hex);
    m_engine.SetLocking(Locking());
    m_due.StartFrom(first, m_options.increase);
    m_engine.StartBatch(BatchRun::ContinuousBatch, Settings());
    m_status.Start(0, NowMs(), Locking().lock, Locking().password.has_value());
    m_takeAwayShown.clear();
    m_silentWrite.reset();
    m_unverified.reset();
    m_engine.SetRetryUntoldTag(m_afterUnverified == AfterUnverified::SameIdentity || !m_options.increase);
    BeginRun();
    m_reserveDue = m_ledger && m_options.increase;
}

void CBatchSeries::StartListBatch(const std::vector<std::size_t>& issued, IssuedEntries what,
                                  const std::vector<std::size_t>& unconfirmed, UnconfirmedEntries unconfirmedWhat)
{
    m_engine.SetLocking(Locking());
    if (m_due.StartList(m_list))
        m_engine.StartBatch(BatchRun::FromFileBatch, Settings());
    m_status.Start(ListTotal(), NowMs(), Locking().lock, Locking().password.has_value());
    m_takeAwayShown.clear();
    m_silentWrite.reset();
    m_unverified.reset();
    m_engine.SetRetryUntoldTag(m_afterUnverified == AfterUnverified::SameIdentity);
    BeginRun();
    m_listPlan.assign(m_list.size(), EntryPlan::Reserve);
    for (const std::size_t position : issued)
        m_listPlan.at(position) = what == IssuedEntries::WriteAgain ? EntryPlan::WriteIssued : EntryPlan::Skip;
    for (const std::size_t position : unconfirmed) {
        switch (unconfirmedWhat) {
        case UnconfirmedEntries::Write:
            m_listPlan.at(position) = EntryPlan::WriteUnconfirmed;
            break;
        case UnconfirmedEntries::Leave:
            m_listPlan.at(position) = EntryPlan::Skip;
            // A row that cannot be written stops nothing by itself: the entry stays unconfirmed.
            if (m_ledger)
                RecordLeft(ListedEntry(position, EntryState::WrittenNotVerified));
            break;
        case UnconfirmedEntries::Later:
            m_listPlan.at(position) = EntryPlan::Undecided;
            break;
        }
    }
    if (unconfirmedWhat == UnconfirmedEntries::Later)
        m_status.Unconfirmed(static_cast<long long>(unconfirmed.size()));
    m_reserveDue = m_ledger != nullptr;
}

// Written, the entries get a second pass of the list, which passes over every entry done; the
// run goes on, and so does its tag counter.
SeriesTick CBatchSeries::DecideUnconfirmed(UnconfirmedEntries what)
{
    SeriesTick tick;
    const std::vector<std::size_t> undecided = UndecidedListEntries();
    switch (what) {
    case UnconfirmedEntries::Write:
        for (const std::size_t position : undecided)
            m_listPlan[position] = EntryPlan::WriteUnconfirmed;
        m_status.Unconfirmed(0);
        if (m_due.StartList(m_list, undecided.front()))
            m_engine.StartBatch(BatchRun::FromFileBatch, Settings(), m_engine.TagCounter());
        m_reserveDue = m_ledger != nullptr;
        break;
    case UnconfirmedEntries::Leave:
        for (const std::size_t position : undecided) {
            if (const std::optional<LedgerFailure> failure = RecordLeft(ListedEntry(position, EntryState::WrittenNotVerified))) {
                StopOnRecordFailure(*failure, nullptr, tick);
                return tick;
            }
            m_listPlan[position] = EntryPlan::Done;
            m_status.Skip();
            m_status.Unconfirmed(static_cast<long long>(UndecidedListEntries().size()));
        }
        tick.listPosition = m_status.ListDone();
        FinishList(tick);
        break;
    case UnconfirmedEntries::Later:
        break;
    }
    return tick;
}

std::vector<std::size_t> CBatchSeries::UndecidedListEntries() const
{
    std::vector<std::size_t> undecided;
    for (std::size_t position = 0; position < m_listPlan.size(); ++position)
        if (m_listPlan[position] == EntryPlan::Undecided)
            undecided.push_back(position);
    return undecided;
}

std::vector<std::string> CBatchSeries::Stop(StopReason reason)
{
    std::vector<std::string> lines;
    EndRun(reason, lines);
    m_engine.Stop();
    m_status.Stop(NowMs());
    return lines;
}

// A run row that cannot be written stops nothing by itself: the reservation or the count that
// follows puts the same record failure before the operator.
void CBatchSeries::BeginRun()
{
    if (!m_ledger)
        return;
    LedgerEntry entry = RunEntry(EntryState::RunStart);
    entry.run = m_runNumber = m_ledger->LastRun(entry.station, entry.port) + 1;
    entry.note = LockNote();
    m_ledger->Record(entry);
}

// A tag still waiting to verify will not: it is noted first. A reservation no write has used is
// given back, so that the next run, here or at another station, offers that identity again
// without a question.
void CBatchSeries::EndRun(StopReason reason, std::vector<std::string>& lines)
{
    if (!m_ledger || m_runNumber == 0)
        return;
    if (m_unverified) {
        m_ledger->Record(*m_unverified);
        lines.push_back(kSetAside + m_unverified->identity);
        m_unverified.reset();
    }
    if (m_unwritten) {
        m_ledger->Record(Entry(std::move(*m_unwritten), EntryState::Released));
        m_unwritten.reset();
    }
    LedgerEntry entry = RunEntry(EntryState::RunStop);
    entry.note = StopNote(reason);
    m_ledger->Record(entry);
    m_runNumber = 0;
}

LedgerEntry CBatchSeries::RunEntry(EntryState state) const
{
    LedgerEntry entry;
    entry.page = m_kind.RecordPageName();
    return Entry(std::move(entry), state);
}

SeriesTick CBatchSeries::Tick()
{
    const BatchRun run = m_engine.Run();
    SeriesTick tick;
    if (run != BatchRun::None && StoppedOnLookupFailure(tick))
        return tick;
    if (m_reserveDue && run != BatchRun::None && !ReserveDue(tick))
        return tick;
    TickResult result;
    if (run == BatchRun::ContinuousBatch)
        result = m_engine.Tick(m_due.Identity(), m_kind.Recorded(m_due.Identity()).hex);
    else if (run == BatchRun::FromFileBatch)
        result = m_engine.Tick(m_due.Identity(), m_due.Entry(), m_due.LastEntry());
    else
        result = m_engine.Tick();
    if (MayHaveWritten(result.outcome))
        m_unwritten.reset();
    if (result.answered)
        m_silentWrite.reset();
    if (run != BatchRun::None && StoppedOnLookupFailure(tick))
        return tick;
    tick.outcome = result.outcome;
    tick.written = result.written;
    if (!SettleUnverified(result, tick))
        return tick;
    AskToTakeAway(result, tick);
    if (result.outcome == TickOutcome::VerifiedNotLocked && !NoteNotLocked(result, tick))
        return tick;
    switch (run) {
    case BatchRun::ContinuousRead:
        tick.tagRead = std::move(result.readBuffer);
        tick.lines = std::move(result.lines);
        break;
    case BatchRun::ContinuousBatch:
        TickContinuousBatch(result, tick);
        break;
    case BatchRun::FromFileBatch:
        TickListBatch(result, tick);
        break;
    case BatchRun::None:
        break;
    }
    return tick;
}

// The reservation is kept before the identity goes onto any tag, so that a power cut after
// the write still leaves it issued. An increasing batch takes the next identity in place of
// one issued elsewhere, a list batch the next entry.
bool CBatchSeries::ReserveDue(SeriesTick& tick)
{
    const bool list = m_engine.Run() == BatchRun::FromFileBatch;
    for (;;) {
        if (!list && m_unconfirmedToWrite.erase(m_kind.Recorded(m_due.Identity()).hex))
            return OverrideDue(tick, kUnconfirmedWrittenNote);
        switch (list ? m_listPlan[m_due.Position()] : EntryPlan::Reserve) {
        case EntryPlan::Skip:
            if (!SkipDue(tick))
                return false;
            continue;
        case EntryPlan::WriteIssued:
            return OverrideDue(tick, kIssuedEntryWrittenAgain);
        case EntryPlan::WriteUnconfirmed:
            return OverrideDue(tick, kUnconfirmedWrittenNote);
        case EntryPlan::Undecided:
        case EntryPlan::Done:
            if (!NextDue(tick))
                return false;
            continue;
        case EntryPlan::Reserve:
            break;
        }
        const LedgerEntry entry = DueEntry(EntryState::Reserved);
        std::optional<LedgerFailure> failure;
        switch (m_ledger->Reserve(entry, failure)) {
        case Reservation::Reserved:
            m_reserveDue = false;
            m_unwritten = entry;
            return true;
        case Reservation::Taken:
            if (list) {
                const IdListEntry due = ListEntry(m_due.Position());
                const std::string line = std::to_string(due.line);
                tick.lines.push_back(kEntrySkipped + due.text + "（第 " + line + " 行/line " + line + "）");
                if (!SkipDue(tick))
                    return false;
            } else {
                tick.lines.push_back(kPassedOver + entry.identity);
                PassOverDue(tick);
            }
            break;
        case Reservation::Failed:
            StopOnRecordFailure(*failure, nullptr, tick);
            return false;
        }
    }
}

// The ledger would refuse to reserve an identity it holds: the operator's override stands for
// the reservation, and is kept before the write as the reservation is.
bool CBatchSeries::OverrideDue(SeriesTick& tick, const char* note)
{
    LedgerEntry entry = DueEntry(EntryState::Override);
    entry.note = note;
    if (const std::optional<LedgerFailure> failure = m_ledger->Record(entry)) {
        StopOnRecordFailure(*failure, nullptr, tick);
        return false;
    }
    m_reserveDue = false;
    return true;
}

void CBatchSeries::PassOverDue(SeriesTick& tick)
{
    m_due.Next();
    tick.nextIdentity = m_due.Identity();
}

bool CBatchSeries::SkipDue(SeriesTick& tick)
{
    m_status.Skip();
    m_listPlan[m_due.Position()] = EntryPlan::Done;
    return NextDue(tick);
}

bool CBatchSeries::NextDue(SeriesTick& tick)
{
    const bool more = m_due.Next();
    tick.listPosition = m_status.ListDone();
    if (!more)
        EndOfList(tick);
    return more;
}

// FINISHED only once every entry is counted or deliberately left: entries still unconfirmed
// are named first, and the operator decides.
void CBatchSeries::EndOfList(SeriesTick& tick)
{
    m_engine.Stop();
    const std::size_t undecided = UndecidedListEntries().size();
    if (undecided == 0) {
        FinishList(tick);
        return;
    }
    tick.lines.push_back(kUnconfirmedWaiting + std::to_string(undecided));
    tick.end = SeriesEnd::UnconfirmedLeft;
}

void CBatchSeries::FinishList(SeriesTick& tick)
{
    EndRun(StopReason::Finish, tick.lines);
    m_status.Finish(NowMs());
    tick.end = SeriesEnd::ListFinished;
    m_options.fromFile = false;
}

void CBatchSeries::AskToTakeAway(const TickResult& result, SeriesTick& tick)
{
    switch (result.outcome) {
    case TickOutcome::FinishedTag:
        if (result.finished != m_takeAwayShown)
            tick.lines.push_back(kTakeAway + result.finished);
        m_takeAwayShown = result.finished;
        break;
    case TickOutcome::LockedTag:
        if (result.finished != m_takeAwayShown)
            tick.lines.push_back(kLockedTag + result.finished);
        m_takeAwayShown = result.finished;
        break;
    case TickOutcome::VerifiedNotLocked:
    case TickOutcome::ReadBackFailed:
    case TickOutcome::WriteFailed:
    case TickOutcome::Mismatch:
    case TickOutcome::Counted:
    case TickOutcome::ListFinished:
        m_takeAwayShown.clear();
        break;
    default:
        break;
    }
}

// The tag whose read-back failed may lie badly and verify on a later tick: only when it has
// left (another tag answers, the antenna stays silent, the run ends) is it noted. The entry has
// the row's columns of the tag it would have been: its counter, its list line. Nothing answering
// before or after the write is most likely an empty antenna, whatever the reader said of the
// write: such writes of one identity are noted once.
bool CBatchSeries::SettleUnverified(const TickResult& result, SeriesTick& tick)
{
    if (result.outcome == TickOutcome::ReadBackFailed) {
        if (!result.answered && m_silentWrite == m_due.Identity()) {
            m_engine.ForgetUnverifiedTag();
            return true;
        }
        if (!m_unverified) {
            m_unverified = DueEntry(EntryState::WrittenNotVerified);
            m_unverified->counter = result.tagCounter + 1;
            m_unverifiedAnswered = false;
            m_silentTicks = 0;
        }
        if (result.chip && m_unverified->chipSerial.empty())
            m_unverified->chipSerial = BytesToHexA(*result.chip);
    }
    if (!m_unverified)
        return true;
    switch (result.outcome) {
    case TickOutcome::Counted:
    case TickOutcome::ListFinished:
    case TickOutcome::VerifiedNotLocked: // verified after all: on record as not locked instead
        m_unverified.reset();
        return true;
    case TickOutcome::UnverifiedTagGone:
    case TickOutcome::SameTag:
    case TickOutcome::FinishedTag:
        return NoteUnverified(tick);
    default:
        break;
    }
    m_unverifiedAnswered = m_unverifiedAnswered || result.answered;
    m_silentTicks = result.answered ? 0 : m_silentTicks + 1;
    if (m_silentTicks < kSilentTicksGone)
        return true;
    m_engine.ForgetUnverifiedTag();
    return NoteUnverified(tick);
}

// The identity due is still the one written. A same-identity batch keeps it whatever the
// setting: it repeats one identity anyway. Writes with nothing ever answering use up no identity.
bool CBatchSeries::NoteUnverified(SeriesTick& tick)
{
    const LedgerEntry entry = std::move(*m_unverified);
    m_unverified.reset();
    const IdentityBytes identity = m_due.Identity();
    if (const std::optional<LedgerFailure> failure = m_ledger->Record(entry)) {
        StopOnRecordFailure(*failure, &identity, tick);
        return false;
    }
    tick.lines.push_back(kSetAside + entry.identity);
    if (!m_unverifiedAnswered) {
        m_silentWrite = identity;
        return true;
    }
    MoveOnAfterSetAside(tick);
    return true;
}

// A tag that verified but is not locked is on record as such, with why, and set aside; the
// identity after it is chosen as after a tag not verified.
bool CBatchSeries::NoteNotLocked(const TickResult& result, SeriesTick& tick)
{
    LedgerEntry entry = DueEntry(EntryState::VerifiedNotLocked);
    entry.counter = result.tagCounter + 1;
    if (result.chip)
        entry.chipSerial = BytesToHexA(*result.chip);
    entry.note = result.lockFailure;
    if (const std::optional<LedgerFailure> failure = m_ledger->Record(entry)) {
        StopOnRecordFailure(*failure, &result.written, tick);
        return false;
    }
    tick.lines.push_back(kNotLocked + m_kind.Recorded(result.written).hex);
    MoveOnAfterSetAside(tick);
    return true;
}

// After a tag set aside the identity due stays, or moves on when AfterUnverified says so.
void CBatchSeries::MoveOnAfterSetAside(SeriesTick& tick)
{
    if (m_afterUnverified != AfterUnverified::NextIdentity)
        return;
    if (m_engine.Run() == BatchRun::FromFileBatch)
        SkipDue(tick);
    else if (m_options.increase)
        PassOverDue(tick);
    else
        return;
    m_reserveDue = m_ledger != nullptr;
}

// How the record names what a batch does to its tags once they verified: "locked", with the
// protection password's label when it protects them; nothing when it does neither.
std::string CBatchSeries::LockNote() const
{
    const LockSettings locking = Locking();
    std::string note = locking.lock ? "locked" : locking.password ? "protected" : "";
    if (locking.password)
        note += "; key " + KeyLabel(*locking.password);
    return note;
}

// The tag is on record before its counter line shows. Failing that, it is not counted on
// screen, but the fields still move on to the identity due next, which no tag carries yet.
void CBatchSeries::TickContinuousBatch(TickResult& result, SeriesTick& tick)
{
    if (result.outcome != TickOutcome::Counted)
        return;
    m_due.Next();
    tick.nextIdentity = m_due.Identity();
    LedgerEntry entry = CountedTagEntry(m_kind, result);
    entry.note = LockNote();
    if (const std::optional<LedgerFailure> failure = RecordTag(std::move(entry), EntryState::Counted)) {
        StopOnRecordFailure(*failure, &result.written, tick);
        return;
    }
    m_status.Count(m_kind.Recorded(result.written).hex, NowMs());
    tick.lines.insert(tick.lines.end(), result.lines.begin(), result.lines.end());
    m_reserveDue = m_ledger && m_options.increase;
}

void CBatchSeries::TickListBatch(TickResult& result, SeriesTick& tick)
{
    tick.tagRead = std::move(result.readBuffer);
    if (result.outcome != TickOutcome::Counted && result.outcome != TickOutcome::ListFinished)
        return;
    const std::size_t counted = m_due.Position();
    m_listPlan[counted] = EntryPlan::Done;
    const bool more = m_due.Next();
    LedgerEntry entry = CountedTagEntry(m_kind, result, static_cast<long long>(counted) + 1);
    entry.listFile = m_listName;
    entry.listLine = m_listLines.at(counted);
    entry.note = LockNote();
    if (const std::optional<LedgerFailure> failure = RecordTag(std::move(entry), EntryState::Counted)) {
        StopOnRecordFailure(*failure, &result.written, tick);
        return;
    }
    m_status.Count(m_kind.Recorded(result.written).hex, NowMs());
    tick.lines.insert(tick.lines.end(), result.lines.begin(), result.lines.end());
    tick.listPosition = m_status.ListDone();
    if (!more)
        EndOfList(tick);
    else
        m_reserveDue = m_ledger != nullptr;
}

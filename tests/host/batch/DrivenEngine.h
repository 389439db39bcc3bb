#pragma once
// The batch engine with the identity due kept beside it, as the series keeps it, for tests of
// the engine's cycle alone: the first identity, increasing or not, or the entries of a list.
#include "batch/BatchEngine.h"
#include "batch/DueIdentity.h"

#include <string>
#include <string_view>
#include <vector>

class CDrivenEngine : public CBatchEngine {
public:
    CDrivenEngine(CReaderGate& reader, const CIdentityKind& kind) : CBatchEngine(reader, kind), m_due(kind) {}

    void StartContinuousBatch(const IdentityBytes& first, const WriteSettings& settings, bool increase)
    {
        m_due.StartFrom(first, increase);
        StartBatch(BatchRun::ContinuousBatch, settings);
    }
    // False for an empty list, and nothing starts.
    bool StartFromFileBatch(const std::vector<std::string>& list, const WriteSettings& settings)
    {
        if (!m_due.StartList(list))
            return false;
        StartBatch(BatchRun::FromFileBatch, settings);
        return true;
    }

    // A continuous batch's counter line ends with lineSuffix, a list's with its entry; a count
    // makes the next identity due.
    TickResult Tick(std::string_view lineSuffix = {})
    {
        const BatchRun run = Run();
        if (run != BatchRun::ContinuousBatch && run != BatchRun::FromFileBatch)
            return CBatchEngine::Tick();
        const bool list = run == BatchRun::FromFileBatch;
        TickResult result = CBatchEngine::Tick(m_due.Identity(), list ? std::string_view(m_due.Entry()) : lineSuffix,
                                               m_due.LastEntry());
        if (result.outcome == TickOutcome::Counted || result.outcome == TickOutcome::ListFinished)
            m_due.Next();
        return result;
    }

    const IdentityBytes& CurrentIdentity() const { return m_due.Identity(); }

private:
    CDueIdentity m_due;
};

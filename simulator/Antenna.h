#pragma once
// What lies on the antenna over time: the scenario's stages in order, counted in
// identity reads (ReadEM4001 and ReadAnimalID calls). Every tag ever laid is kept, so
// that its final memory can be inspected.
#include "simulator/Scenario.h"
#include "simulator/Tag.h"

#include <memory>
#include <vector>

namespace sim {

class CAntenna {
public:
    // Each load numbers its chips from a place in the number range drawn anew, and makes
    // their serials from their numbers: as no two real chips share a serial, a world loaded
    // again (a program restarted), another station's or another run's against one ledger
    // lays chips of its own.
    void Load(std::vector<Stage> stages);

    // The tag lying on the antenna now, or null.
    CTag* Current() const { return m_current; }

    // An identity read is about to be made: a placement that has had its reads gives
    // way to the next one first.
    void CountRead();

    // The operator takes the tag away (in the middle of a write); the next placement follows.
    void RemoveCurrent();

    const std::vector<std::unique_ptr<CTag>>& Laid() const { return m_laid; }

private:
    void EnterStage(std::size_t stage);
    void NextPlacement();
    void Lay(const TagDescription& description, int indexInStage);

    std::vector<Stage> m_stages;
    std::size_t m_stage = 0;
    int m_laidInStage = 0;
    int m_readsHere = 0;
    CTag* m_current = nullptr;
    std::vector<std::unique_ptr<CTag>> m_laid;
    std::uint32_t m_firstChip = 1;
};

} // namespace sim

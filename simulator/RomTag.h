#pragma once
// A read-only tag that sends a frame fixed at manufacture: an EM4001 ID tag (EM4100
// frame, Manchester RF/64) or an ISO 11784/85 animal tag (FDX-B telegram, bi-phase RF/32).
#include "simulator/Tag.h"

#include <memory>

namespace sim {

class CRomTag : public CTag {
public:
    static std::unique_ptr<CRomTag> Em4001(const Em4001Id& id);
    static std::unique_ptr<CRomTag> Animal(const AnimalId& id);

    std::optional<Emission> Emit() const override { return m_emission; }
    std::vector<Word> Memory() const override { return BitsToWords(m_emission.bits, BitOrder::MsbFirst); }

private:
    CRomTag(std::string kind, Emission emission) : CTag(std::move(kind)), m_emission(std::move(emission)) {}

    Emission m_emission;
};

} // namespace sim

#include "simulator/RomTag.h"

namespace sim {

std::unique_ptr<CRomTag> CRomTag::Em4001(const Em4001Id& id)
{
    return std::unique_ptr<CRomTag>(new CRomTag("EM4001", {Coding::Manchester, 64, EncodeEm4100(id)}));
}

std::unique_ptr<CRomTag> CRomTag::Animal(const AnimalId& id)
{
    return std::unique_ptr<CRomTag>(new CRomTag("ANIMAL", {Coding::Biphase, 32, EncodeFdxb(id)}));
}

} // namespace sim

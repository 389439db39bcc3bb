#include "simulator/Tag.h"

namespace sim {

std::optional<Em4001Id> ReadsAsEm4001(const CTag& tag)
{
    const auto emission = tag.Emit();
    if (!emission || emission->coding != Coding::Manchester || emission->rate != 64)
        return std::nullopt;
    return FindEm4100(emission->bits);
}

std::optional<FdxbTelegram> ReadsAsAnimal(const CTag& tag)
{
    const auto emission = tag.Emit();
    if (!emission || emission->coding != Coding::Biphase || emission->rate != 32)
        return std::nullopt;
    return FindFdxb(emission->bits);
}

} // namespace sim

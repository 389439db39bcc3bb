#include "simulator/AnimalRecord.h"

#include "simulator/FdxbFrame.h"

namespace sim {

namespace {

constexpr int kNationalBytes = 5;
constexpr int kCountry = 5;
constexpr int kDataBlockFlag = 7;
constexpr int kAnimalFlag = 8;
constexpr int kUserDataBytes = 3;

} // namespace

std::optional<AnimalId> RecordToAnimal(const unsigned char* record)
{
    AnimalId id;
    for (int i = 0; i < kNationalBytes; ++i)
        id.national = id.national << 8 | record[i];
    id.country = static_cast<std::uint16_t>(record[kCountry] << 8 | record[kCountry + 1]);
    for (int i = 0; i < kUserDataBytes; ++i)
        id.userData = id.userData << 8 | record[kAnimalUserDataAt + i];
    if (id.national > kMaxNationalCode || id.country > kMaxCountryCode || record[kDataBlockFlag] > 1 ||
        record[kAnimalFlag] > 1)
        return std::nullopt;
    id.dataBlock = record[kDataBlockFlag] == 1;
    id.animal = record[kAnimalFlag] == 1;
    return id;
}

AnimalRecord AnimalToRecord(const AnimalId& id)
{
    AnimalRecord record{};
    for (int i = 0; i < kNationalBytes; ++i)
        record[i] = static_cast<unsigned char>(id.national >> (8 * (kNationalBytes - 1 - i)));
    record[kCountry] = static_cast<unsigned char>(id.country >> 8);
    record[kCountry + 1] = static_cast<unsigned char>(id.country);
    record[kDataBlockFlag] = id.dataBlock;
    record[kAnimalFlag] = id.animal;
    for (int i = 0; i < kUserDataBytes; ++i)
        record[kAnimalUserDataAt + i] = static_cast<unsigned char>(id.userData >> (8 * (kUserDataBytes - 1 - i)));
    return record;
}

} // namespace sim

#pragma once
// The 12-byte animal record the entry points take and the trace shows: national code
// 0-4, country code 5-6, data block flag 7, animal flag 8, user data 9-11, numbers most
// significant byte first.
#include "simulator/SimulatorControl.h"

#include <array>
#include <optional>

namespace sim {

constexpr int kAnimalRecordBytes = 12;
constexpr int kAnimalUserDataAt = 9;
using AnimalRecord = std::array<unsigned char, kAnimalRecordBytes>;

// Nothing when a number exceeds its bits or a flag is neither 0 nor 1.
std::optional<AnimalId> RecordToAnimal(const unsigned char* record);
AnimalRecord AnimalToRecord(const AnimalId& id);

} // namespace sim

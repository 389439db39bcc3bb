#pragma once
// How long the simulated reader's calls take: time on the serial line and in the field,
// close to a 125 kHz reader at 19200 baud.
namespace sim {

constexpr long long kSerialMicros = 6'000;           // one command and its answer on the serial line
constexpr long long kOpenPortMicros = 20'000;
constexpr long long kBeepMicros = 20'000;
constexpr long long kListenMicros = 33'000;          // one EM4100 frame at RF/64, one FDX-B telegram at RF/32
constexpr long long kTagCommandMicros = 10'000;      // a command to the tag and its short answer
constexpr long long kT55x7BlockWriteMicros = 16'000; // 10 ms of command, 6 ms of programming
constexpr long long kEm4305WordWriteMicros = 18'000;
constexpr long long kHitagPageWriteMicros = 20'000;
constexpr long long kFieldClockMicros = 8;           // one period of the 125 kHz field

} // namespace sim

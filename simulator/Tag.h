#pragma once
// A transponder on the simulated antenna. Each tag keeps its memory and says what it
// sends by itself while powered (its default read); readers decode only that emission.
#include "simulator/Bits.h"
#include "simulator/Em4100Frame.h"
#include "simulator/FdxbFrame.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class Coding { Manchester, Biphase, Other };

struct Emission {
    Coding coding = Coding::Other;
    int rate = 0; // data rate as RF/n: field clocks per bit
    Bits bits;    // one period of the endlessly repeated stream
};

class CTag {
public:
    explicit CTag(std::string kind) : m_kind(std::move(kind)) {}
    virtual ~CTag() = default;
    CTag(const CTag&) = delete;
    CTag& operator=(const CTag&) = delete;

    const std::string& Kind() const { return m_kind; }

    // What the tag sends by itself from power-up (its default read, as its memory
    // configures it); nothing when it waits to be spoken to.
    virtual std::optional<Emission> Emit() const = 0;
    // The memory as words, in the byte order of the entry points (see LaidTag).
    virtual std::vector<Word> Memory() const = 0;
    // For each word of Memory(), whether its lock or protection bit is set, so that it
    // refuses writes for good; empty for the read-only tags, which have no such bits.
    virtual std::vector<bool> LockedWords() const { return {}; }
    // The field came on: volatile state (login, selection, read mode) starts afresh.
    virtual void PowerUp() {}

private:
    std::string m_kind;
};

// An EM4100 frame needs Manchester coding at RF/64; an FDX-B telegram bi-phase at RF/32.
std::optional<Em4001Id> ReadsAsEm4001(const CTag& tag);
std::optional<FdxbTelegram> ReadsAsAnimal(const CTag& tag);

} // namespace sim

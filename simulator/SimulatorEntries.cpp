// The entry boundary: the 33 entry functions, the overlap detector, the one place that
// sleeps for a call's duration, and the control interface.
#include "simulator/Simulator.h"
#include "simulator/SimulatorControl.h"

#include <atomic>
#include <mutex>
#include <thread>

#define SIM_DECLARE_ENTRY(name, params, args) extern "C" int READER_CALL name params;
READER_ENTRY_POINTS(SIM_DECLARE_ENTRY)
#undef SIM_DECLARE_ENTRY

namespace sim {

namespace {

std::mutex g_worldLock;
std::atomic<int> g_callsInside{0};
void (*g_worldLoader)() = nullptr;
std::once_flag g_worldLoaded;

thread_local CSimulator* t_ownWorld = nullptr;

CSimulator& World()
{
    static CSimulator world;
    return t_ownWorld != nullptr ? *t_ownWorld : world;
}

template <typename Operation>
int Call(Entry entry, Operation operation)
{
    // The program promises never to overlap reader calls; a call that does is refused and recorded.
    const bool overlapping = g_callsInside.fetch_add(1) != 0;
    int status = kStatusInternal;
    std::chrono::microseconds duration{0};
    // No exception may leave the library: the caller is C code across a DLL boundary.
    try {
        if (g_worldLoader != nullptr)
            std::call_once(g_worldLoaded, g_worldLoader);
        std::lock_guard<std::mutex> hold(g_worldLock);
        CSimulator& world = World();
        if (overlapping) {
            world.RecordOverlap(entry);
            status = kStatusOverlap;
        } else {
            world.BeginCall(entry);
            status = operation(world);
            duration = world.EndCall(status);
        }
    } catch (const std::exception&) {
        status = kStatusInternal;
    }
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
    g_callsInside.fetch_sub(1);
    return status;
}

} // namespace

void FillEntryTable(ReaderEntryTable& table)
{
#define SIM_FILL_ENTRY(name, params, args) table.name = &::name;
    READER_ENTRY_POINTS(SIM_FILL_ENTRY)
#undef SIM_FILL_ENTRY
}

bool LoadScenario(const std::string& text, std::string* error)
{
    auto scenario = ParseScenario(text, error);
    if (!scenario)
        return false;
    std::lock_guard<std::mutex> hold(g_worldLock);
    World().Load(std::move(*scenario));
    return true;
}

bool OpenTraceFile(const std::filesystem::path& path)
{
    std::lock_guard<std::mutex> hold(g_worldLock);
    return World().OpenTraceFile(path);
}

void TraceNote(const std::string& text)
{
    std::lock_guard<std::mutex> hold(g_worldLock);
    World().Note(text);
}

void SetWorldLoader(void (*loader)())
{
    g_worldLoader = loader;
}

std::vector<std::string> TraceLines()
{
    std::lock_guard<std::mutex> hold(g_worldLock);
    return World().TraceLines();
}

std::vector<LaidTag> LaidTags()
{
    std::lock_guard<std::mutex> hold(g_worldLock);
    return World().LaidTags();
}

void TakeTagAway()
{
    std::lock_guard<std::mutex> hold(g_worldLock);
    World().TakeTagAway();
}

int TagOnAntenna()
{
    std::lock_guard<std::mutex> hold(g_worldLock);
    return World().TagOnAntenna();
}

int BeepCount()
{
    std::lock_guard<std::mutex> hold(g_worldLock);
    return World().Beeps();
}

int FaultCount()
{
    std::lock_guard<std::mutex> hold(g_worldLock);
    return World().Faults();
}

CThreadWorld::CThreadWorld() : m_world(std::make_unique<CSimulator>())
{
    t_ownWorld = m_world.get();
}

CThreadWorld::~CThreadWorld()
{
    t_ownWorld = nullptr;
}

} // namespace sim

#define SIM_ENTRY_FUNCTION(name, params, args)                                                      \
    extern "C" int READER_CALL name params                                                          \
    {                                                                                               \
        return sim::Call(sim::Entry::name, [&](sim::CSimulator& world) { return world.name args; }); \
    }
READER_ENTRY_POINTS(SIM_ENTRY_FUNCTION)
#undef SIM_ENTRY_FUNCTION

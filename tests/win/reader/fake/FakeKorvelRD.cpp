// The scripted fake reader library (see FakeReader.h). Exports come from the .def
// file alone, so a variant can leave an entry point out.
#include "tests/win/reader/fake/FakeReader.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

FakeReaderState g_state;

// Bytes handed in by the writing entries, recorded with their call.
int InputLength(int entry)
{
    switch (entry) {
    case kFake_WriteEM4001:
    case kFake_ATA5567_WriteEM4001:
    case kFake_HITAG_EM4001:
        return 5;
    case kFake_EM4305Write:
    case kFake_EM4305Login:
    case kFake_EM4305Protect:
    case kFake_Standard_Write:
    case kFake_Protected_Write:
    case kFake_Wake_Up:
    case kFake_Direct_Access_PWD:
    case kFake_HITAG_WritePage:
        return 4;
    default:
        return 0;
    }
}

struct Arguments {
    int ints[4] = {};
    int intCount = 0;
    unsigned char* pointers[3] = {};
    int pointerCount = 0;

    void Add(int value)
    {
        if (intCount < 4)
            ints[intCount++] = value;
    }
    void Add(unsigned char* pointer)
    {
        if (pointerCount < 3)
            pointers[pointerCount++] = pointer;
    }
};

template <typename... Args>
int Answer(int entry, Args... args)
{
    Arguments a;
    (a.Add(args), ...);
    FakeReaderCall call{};
    call.entry = entry;
    std::copy(a.ints, a.ints + 4, call.ints);
    call.intCount = a.intCount;
    if (a.pointerCount > 0 && a.pointers[0] != nullptr) {
        call.dataLength = InputLength(entry);
        std::memcpy(call.data, a.pointers[0], static_cast<size_t>(call.dataLength));
    }
    if (g_state.callCount < FakeReaderState::kMaxCalls)
        g_state.calls[g_state.callCount++] = call;

    // Output buffer and length byte: SysGetModel (buffer, length), T55x7_Read (length, buffer).
    unsigned char* buffer = entry == kFake_T55x7_Read ? a.pointers[1] : a.pointers[0];
    unsigned char* length = entry == kFake_SysGetModel ? a.pointers[1] : entry == kFake_T55x7_Read ? a.pointers[0] : nullptr;
    if (buffer != nullptr && g_state.outputLength[entry] > 0)
        std::memcpy(buffer, g_state.output[entry], static_cast<size_t>(g_state.outputLength[entry]));
    if (length != nullptr)
        *length = g_state.lengthByte[entry];
    return g_state.status[entry];
}

} // namespace

extern "C" {

#define FAKE_READER_DEFINE(name, params, args)                                   \
    int READER_CALL name params                            \
    {                                                                            \
        return [](auto... values) { return Answer(kFake_##name, values...); } args; \
    }
READER_ENTRY_POINTS(FAKE_READER_DEFINE)
#undef FAKE_READER_DEFINE

FakeReaderState* READER_CALL FakeReaderScript()
{
    return &g_state;
}

} // extern "C"

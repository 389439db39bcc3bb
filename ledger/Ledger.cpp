#include "ledger/Ledger.h"

std::string_view StopNote(StopReason reason)
{
    switch (reason) {
    case StopReason::Stop:
        return "stop";
    case StopReason::Finish:
        return "finish";
    case StopReason::WindowClosed:
        return "window closed";
    case StopReason::PageLeft:
        return "page left";
    case StopReason::RecordFailure:
        return "record failure";
    }
    return {};
}

bool IsIdentityState(EntryState state)
{
    return state == EntryState::Reserved || state == EntryState::Counted || state == EntryState::WrittenNotVerified ||
           state == EntryState::Released;
}

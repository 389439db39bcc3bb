#pragma once
#include <chrono>

// How a station spends the time its ledger server takes to answer: a window keeps answering
// its operator and shows the wait; a program without one simply waits.
class CLedgerWait {
public:
    virtual ~CLedgerWait() = default;
    // Called every few hundredths of a second while the server has not answered, with how long
    // the call has waited so far; false gives the call up (the operator stopped the series).
    virtual bool KeepWaiting(std::chrono::milliseconds waited) = 0;
    // The call waited on has answered, was given up or took too long.
    virtual void WaitEnded() {}
};

// How long a station waits for its ledger server to answer one call, and how it waits.
struct ServerWait {
    std::chrono::seconds timeout{5};
    CLedgerWait* wait = nullptr; // nothing: the calling thread just waits
};

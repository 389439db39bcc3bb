#pragma once
#include "ledger/Ledger.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Where the overview reads the ledger: records folders or a database server. Rows are handed
// on as the ledger's own rows, in the order the ledger keeps them, a slice at a time.
class CLedgerSource {
public:
    using Sink = std::function<void(const LedgerEntry&)>;

    virtual ~CLedgerSource() = default;
    // Hands what the ledger gained since the last call to sink, up to about maxBytes of it;
    // true when more is waiting. A ledger that cannot be read gives failure its reason, in
    // words that name no path, server or password.
    virtual bool ReadSome(const Sink& sink, std::size_t maxBytes, std::optional<std::string>& failure) = 0;
    // Rows found that this version cannot read.
    virtual long long UnreadableRows() const = 0;
};

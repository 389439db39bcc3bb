#pragma once
#include <filesystem>
#include <string>

// Where this station keeps its index of a records folder: on its own disk, in the user's
// local application data folder, one file per records folder, so that stations sharing a
// folder each keep their own and none is ever kept in a shared, possibly network, folder.
// Empty when there is no such folder: the ledger then keeps a private index.
std::filesystem::path LocalLedgerIndex(const std::wstring& recordsFolder);

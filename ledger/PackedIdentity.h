#pragma once
#include <string>
#include <string_view>

// An identity as the ledger keeps it: two hexadecimal digits to a byte when it has an even
// number of them (any case), as it is otherwise; a leading byte says which.
std::string PackedIdentity(std::string_view identity);
// The identity's digits again, in capitals when packed.
std::string UnpackedIdentity(std::string_view packed);

#pragma once
#include <string>
#include <string_view>

// The full path of a file in the executable's folder: the executable's path cut
// at its last backslash, then name, which starts with its own backslash.
// Empty when the executable's path cannot be read whole, so that a caller
// never reaches a file by a truncated path.
std::wstring PathBesideExecutable(std::wstring_view name);

#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Reads an ID list file: one identity per line, as hexadecimal digits. Only lines
// of exactly lineLength characters, line end removed (LF or CR LF), are kept, in
// file order; every other line is skipped without notice. A UTF-8 byte-order mark
// opening the file belongs to no line. The file is read in chunks and a line is
// dropped as soon as it outgrows lineLength, so a huge line or binary content
// costs no more memory than the lines that are kept.
// Returns nothing when the file cannot be opened or read.
std::optional<std::vector<std::string>> ReadIdList(const std::filesystem::path& file,
                                                   std::size_t lineLength);

#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

// Showing byte buffers in edit fields and reading them back. These use nothing
// but the field's window and text, so they serve plain edit fields reached by
// control id as well as the filtering edit classes, whose members call them.

// Limits the field to two hexadecimal digits per byte.
void SetByteLimit(HWND edit, int bytes);

// Shows the bytes as hexadecimal text; a null pointer leaves the field as it is,
// a count of 0 or less empties it.
void SetBytes(HWND edit, const unsigned char* bytes, int count);

// Shows the value's four bytes, least significant first: 0x0A0B0C0D shows as 0D0C0B0A.
void SetUInt32(HWND edit, std::uint32_t value);

// The field's text read as hexadecimal, a lone last digit giving a byte of its own.
std::vector<unsigned char> GetBytes(HWND edit);

// Shows up to the first 8 bytes as a signed 64-bit decimal number, first byte
// most significant; a null pointer leaves the field as it is.
void SetDecimalBytes(HWND edit, const unsigned char* bytes, int count);

#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Conversions between byte buffers, hexadecimal text and reader status texts.
// Hexadecimal text is two upper-case digits per byte, high half first, bytes in
// buffer order, no separators. None of these functions fails: a character that
// is not a hexadecimal digit takes its own 8-bit code as its value, so callers
// that need clean input validate it before converting.

// The two digits of one byte, high half first.
std::array<char, 2> ByteToHexChars(unsigned char value);

// 0-15 for a hexadecimal digit of either case; any other character gives its low 8 bits.
unsigned char HexDigitValue(wchar_t c);

// True when every character is a hexadecimal digit of either case (so for an empty text):
// the check a field needs before its text is converted, since the conversions never refuse.
bool IsHexText(std::wstring_view text);

// One byte from one or two digit characters: two digits give high and low half,
// a lone digit gives the whole byte (so "D" is 0x0D); any other count gives 0.
unsigned char HexPairToByte(std::wstring_view digits);

// The hexadecimal text of a byte buffer.
std::wstring BytesToHex(std::span<const unsigned char> bytes);
std::string BytesToHexA(std::span<const unsigned char> bytes);

// Bytes from hexadecimal text, two characters a byte. An odd-length text puts its
// lone last digit into the high half of a last byte: "ABC" gives 0xAB 0xC0.
std::vector<unsigned char> HexToBytes(std::string_view text);
std::vector<unsigned char> HexToBytes(std::wstring_view text);

// Bytes read back from a hexadecimal field's text. Unlike HexToBytes, a lone last
// digit becomes a byte of its own: "ABC" gives 0xAB 0x0C.
std::vector<unsigned char> HexFieldToBytes(std::wstring_view text);

// The decimal text of up to the first 8 bytes, first byte most significant, read
// as a signed 64-bit number: 8 bytes starting at 0x80 or above show as negative.
// A count of 0 or less gives "0".
std::wstring BytesToDecimal(const unsigned char* bytes, int count);

// "Error code:0xHH" with the two upper-case digits of the status's low byte.
std::string FormatErrorCode(int status);
std::wstring FormatErrorCodeW(int status);

// True when the first count bytes of a and b agree; true for a count of 0 or less.
bool BytesEqual(const unsigned char* a, const unsigned char* b, int count);

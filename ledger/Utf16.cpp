/*
 * Converts text by way of code points: a decoder turns UTF-8 or UTF-16 into a list of char32_t,
 * and the public functions write that list out in the other form. Malformed input is replaced
 * while decoding, so the encoding side gets only valid points and checks nothing.
 */
#include "ledger/Utf16.h"

#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::vector<char32_t> DecodeUtf8(std::string_view text)
{
    std::vector<char32_t> points;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a character,
        // such as a stray 0x80.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        int taken = 1;
        // Stops at the first byte that is no continuation, which is then decoded afresh: E2 82 41
        // gives U+FFFD, then "A".
        while (length > 1 && taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
            ++taken;
        }
        // The smallest point each length may hold: C0 80 decodes to 0, below 0x80, and is refused
        // as overlong.
        constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        const bool wellFormed = length > 0 && taken == length && point >= kShortest[length] && point <= 0x10FFFF &&
                                (point < 0xD800 || point > 0xDFFF);
        points.push_back(wellFormed ? point : kReplacement);
        i += taken;
    }
    return points;
}

std::vector<char32_t> DecodeUtf16(std::u16string_view text)
{
    std::vector<char32_t> points;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            points.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            // Only the lone surrogate is replaced; the unit after it is decoded for itself.
            points.push_back(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
        }
    }
    return points;
}

template <typename Char>
void AppendUtf16(std::basic_string<Char>& out, char32_t point)
{
    if (point < 0x10000) {
        out.push_back(static_cast<Char>(point));
    } else {
        // The 20 bits left after taking off 0x10000 are split ten and ten: 0x1F600 gives D83D and
        // DE00.
        out.push_back(static_cast<Char>(0xD800 + ((point - 0x10000) >> 10)));
        out.push_back(static_cast<Char>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    for (const char32_t point : DecodeUtf8(text))
        AppendUtf16(out, point);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    for (const char32_t point : DecodeUtf16(text)) {
        if (point < 0x80) {
            out.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (point >> 6)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            // U+20AC becomes E2 82 AC: 4 bits, then 6 and 6.
            out.push_back(static_cast<char>(0xE0 | (point >> 12)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (point >> 18)));
            out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return out;
}

std::wstring Utf8ToWideText(std::string_view text)
{
    std::wstring out;
    for (const char32_t point : DecodeUtf8(text)) {
        // A 16-bit wchar_t, as on Windows, needs surrogate pairs; a wider one holds the whole
        // point.
        if constexpr (sizeof(wchar_t) == 2)
            AppendUtf16(out, point);
        else
            out.push_back(static_cast<wchar_t>(point));
    }
    return out;
}

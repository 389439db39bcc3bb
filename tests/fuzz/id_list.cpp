// ID list files of any bytes: line ends of every kind, byte-order marks, NUL bytes,
// overlong lines, and files longer than the reader's chunk (a short body repeated, so
// that lines and CR LF pairs straddle a chunk end). The reader must keep exactly the lines of the page's
// length, in order, and every kept line must become a whole identity.
#include "FuzzCheck.h"

#include "batch/AnimalIdentityKind.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/IdList.h"
#include "common/Conversions.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// The rule in its plainest form: split at LF, drop one CR before it, keep the lines of
// the wanted length; a UTF-8 byte-order mark opening the file is not part of a line.
std::vector<std::string> ExpectedLines(std::string_view content, std::size_t length)
{
    if (content.starts_with("\xEF\xBB\xBF"))
        content.remove_prefix(3);
    std::vector<std::string> lines;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.size() == length)
            lines.emplace_back(line);
    }
    return lines;
}

std::wstring UpperWide(std::string_view text)
{
    std::wstring wide;
    for (char c : text)
        wide += static_cast<wchar_t>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return wide;
}

bool IsHex(std::string_view text)
{
    return IsHexText(std::wstring(text.begin(), text.end()));
}

void CheckIdentity(const CIdentityKind& kind, const std::string& entry)
{
    const IdentityBytes identity = kind.IdentityFromListEntry(entry);
    if (kind.ListLineLength() == 2 * CEm4001IdentityKind::kIdSize) {
        FUZZ_CHECK(identity.size() == CEm4001IdentityKind::kIdSize);
        if (IsHex(entry))
            FUZZ_CHECK(BytesToHex(identity) == UpperWide(entry));
        return;
    }
    FUZZ_CHECK(identity.size() == CAnimalIdentityKind::kRecordSize);
    FUZZ_CHECK(identity[7] == 1 && identity[8] == 1);
    if (IsHex(entry)) {
        // National code, country code and user data keep their digits; the flags sit between.
        const std::wstring hex = BytesToHex(identity);
        FUZZ_CHECK(hex.substr(0, 14) + hex.substr(18) == UpperWide(entry));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A file in memory: a disk file rewritten a million times would be flushed each time.
    static const int descriptor = ::memfd_create("korvel-fuzz-idlist", 0);
    static const std::filesystem::path file = "/proc/self/fd/" + std::to_string(descriptor);
    static const CEm4001IdentityKind em4001;
    static const CAnimalIdentityKind animal;

    FuzzedDataProvider input(data, size);
    const std::uint8_t shape = input.ConsumeIntegral<std::uint8_t>();
    const std::uint8_t straddle = input.ConsumeIntegral<std::uint8_t>();
    const std::size_t length = shape < 96 ? 10 : shape < 192 ? 20 : shape % 24 + 1;
    const std::string body = input.ConsumeRemainingBytesAsString();
    // Now and then the body twice, with a long run of one character between, so that the
    // second copy straddles the end of the reader's first chunk at a place of the input's choosing.
    std::string content = body;
    if (straddle >= 0xF0) {
        const char filler = "J\r0\0"[straddle % 4];
        content += std::string(kChunk - std::min(kChunk, body.size() + 2 * (straddle - 0xF0)), filler);
        content += body;
    }
    FUZZ_CHECK(descriptor >= 0 && ::ftruncate(descriptor, 0) == 0);
    FUZZ_CHECK(::pwrite(descriptor, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size()));

    const auto lines = ReadIdList(file, length);
    FUZZ_CHECK(lines.has_value());
    FUZZ_CHECK(*lines == ExpectedLines(content, length));
    const CIdentityKind* kind = length == em4001.ListLineLength() ? static_cast<const CIdentityKind*>(&em4001)
                               : length == animal.ListLineLength() ? &animal : nullptr;
    if (kind) {
        for (std::size_t i = 0; i < lines->size() && i < 64; ++i)
            CheckIdentity(*kind, (*lines)[i]);
    }
    return 0;
}

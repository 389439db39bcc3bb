/*
 * Appends lines to a record file with the standard library, making the folder when needed and
 * writing the header first into an empty file. The file is opened and closed on each call.
 */
#include "ledger/PlainRecordFolder.h"

#include "ledger/Utf8Path.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace {

std::wstring Reason(std::error_code error)
{
    const std::string text = error.message();
    return std::wstring(text.begin(), text.end());
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::optional<LedgerFailure> CPlainRecordFolder::Append(const std::string& fileName, const std::string& header,
                                                        const std::string& line)
{
    // This error is not looked at: if the folder is missing, opening the file fails and gives the
    // reason.
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    const std::filesystem::path path = m_folder / Utf8Path(fileName);
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "ab"));
    if (!file)
        return LedgerFailure{path.wstring(), Reason(std::error_code(errno, std::generic_category()))};
    // The seek is needed because the position after opening for append may be 0 even in a filled
    // file.
    const bool empty = std::fseek(file.get(), 0, SEEK_END) == 0 && std::ftell(file.get()) == 0;
    const std::string text = (empty ? header : std::string()) + line;
    // Flushed here because the closer discards the result of fclose.
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0)
        return LedgerFailure{path.wstring(), Reason(std::error_code(errno, std::generic_category()))};
    return std::nullopt;
}

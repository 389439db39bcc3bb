#include "batch/IdList.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class IdListFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("idlist-test-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Write(const std::string& content)
    {
        const fs::path file = m_dir / "list.txt";
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    fs::path m_dir;
};

using Lines = std::vector<std::string>;

long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST_F(IdListFile, KeepsOnlyLinesOfTheWantedLengthInFileOrder)
{
    struct Case {
        const char* name;
        std::string content;
        Lines entries;
    };
    const Case cases[] = {
        {"10, 9 and 11 digits", "0123456789\n012345678\n01234567890\n", {"0123456789"}},
        {"CR LF line ends", "0123456789\r\nAAAAAAAAAA\r\n", {"0123456789", "AAAAAAAAAA"}},
        {"last line without line end", "0123456789\nFFFFFFFFFF", {"0123456789", "FFFFFFFFFF"}},
        {"last line ending in CR only", "0123456789\r", {"0123456789"}},
        {"Notepad's byte-order mark", "\xEF\xBB\xBF" "0123456789\r\n1111111111\r\n", {"0123456789", "1111111111"}},
        {"byte-order mark only at the start", "0123456789\n\xEF\xBB\xBF" "1111111\n", {"0123456789", "\xEF\xBB\xBF" "1111111"}},
        {"blanks, empty lines, extra CR", " 12345678  \n\n\n0123456789\r\r\nABCDEFGHIJ\n", {"ABCDEFGHIJ"}},
        {"characters are not validated", "zz-45678!?\n", {"zz-45678!?"}},
        {"order and duplicates kept", "2222222222\n1111111111\n2222222222\n", {"2222222222", "1111111111", "2222222222"}},
        {"empty file", "", {}},
        {"no usable line", "12345\n\r\n123456789012345\n", {}},
        {"binary content", std::string("\0\x01\xFF\n", 4) + std::string(10, '\x80') + "\n" + std::string(10, '\0'), {std::string(10, '\x80'), std::string(10, '\0')}},
    };
    for (const auto& c : cases) {
        const auto entries = ReadIdList(Write(c.content), 10);
        ASSERT_TRUE(entries.has_value()) << c.name;
        EXPECT_EQ(*entries, c.entries) << c.name;
    }
}

TEST_F(IdListFile, TheAnimalPagesLineLengthIsTwenty)
{
    const auto entries = ReadIdList(Write("01234567890384ABCDEF\n0123456789038ABCDEF\n0123456789\n"), 20);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, Lines{"01234567890384ABCDEF"});
}

TEST_F(IdListFile, AFileThatCannotBeOpenedIsReportedApartFromAnEmptyOne)
{
    EXPECT_FALSE(ReadIdList(m_dir / "missing.txt", 10).has_value());
    EXPECT_FALSE(ReadIdList(m_dir, 10).has_value()) << "a folder is not a list";
    EXPECT_TRUE(ReadIdList(Write(""), 10).has_value());
}

TEST_F(IdListFile, AHundredMegabyteLineIsSkippedWithoutHoldingIt)
{
    const fs::path file = m_dir / "huge.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "0123456789\n";
        const std::string block(1 << 20, 'A');
        for (int i = 0; i < 100; ++i)
            out << block;
        out << "\r\n9876543210\n";
    }
    const long before = PeakResidentKilobytes();
    const auto entries = ReadIdList(file, 10);
    const long grownKilobytes = PeakResidentKilobytes() - before;

    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, (Lines{"0123456789", "9876543210"}));
    EXPECT_LT(grownKilobytes, 16 * 1024) << "the long line must not be held in memory";
}

TEST_F(IdListFile, LinesSplitAcrossReadChunksAreJoined)
{
    // The reader takes 64 KiB at a time: split one CR LF pair and one entry across chunk ends.
    constexpr std::size_t kChunk = 64 * 1024;
    std::string content(kChunk - 12, 'J');
    content += "\n0123456789\r\n";
    ASSERT_EQ(content[kChunk - 1], '\r');
    content += std::string(2 * kChunk - 5 - content.size() - 1, 'J') + "\n";
    content += "9876543210\n";
    const auto entries = ReadIdList(Write(content), 10);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, (Lines{"0123456789", "9876543210"}));
}

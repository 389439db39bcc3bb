#include "batch/AnimalIdentityKind.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/IdList.h"
#include "ledger/MemoryLedger.h"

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

TEST_F(IdListFile, EveryEntryRemembersItsLineAndEverySkippedLineIsCounted)
{
    const auto list = ReadIdListContent(Write("0123456789\n\n0123456789 \r\n012345678\r\n1111111111\r\n"
                                           "2\n3\n4\n5\n6\n2222222222"),
                                     10);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->entries, (std::vector<IdListEntry>{{"0123456789", 1}, {"1111111111", 5}, {"2222222222", 11}}));
    EXPECT_EQ(list->skippedLines, 8);
    EXPECT_EQ(list->firstSkippedLines, (std::vector<long long>{2, 3, 4, 6, 7}));
}

TEST(IdListReview, NamesWhatShouldNotBeWrittenAndKeepsTheRestInOrder)
{
    const CEm4001IdentityKind kind;
    CMemoryLedger ledger;
    LedgerEntry issued;
    issued.state = EntryState::Counted;
    issued.kind = std::string(kind.RecordPageName());
    issued.identity = "AAAAAAAAAA";
    ledger.Record(issued);
    IdListContent file;
    file.entries = {{"01234567GZ", 1}, {"0123456789", 2}, {"aaaaaaaaaa", 3}, {"0123456789", 4},
                    {"BBBBBBBBBB", 6}, {"01234567g1", 7}, {"0123456789", 8}, {"0123456789", 9},
                    {"0123456789", 10}, {"0123456789", 11}, {"0123456789", 12}};
    file.skippedLines = 1;
    file.firstSkippedLines = {5};

    const IdListReview review = ReviewIdList(file, kind, &ledger);
    EXPECT_EQ(review.entries, (std::vector<IdListEntry>{{"0123456789", 2}, {"aaaaaaaaaa", 3}, {"BBBBBBBBBB", 6}}));
    EXPECT_EQ(review.lines, (std::vector<std::string>{
                                "跳过的行（长度不是 10 个字符）：1（第 5 行）/Lines skipped, not 10 characters long: 1 (line 5)",
                                "含非十六进制字符的行，不写入：2（第 1, 7 行）/Lines with characters that are not "
                                "hexadecimal, not written: 2 (lines 1, 7)",
                                "清单中重复的条目，不再写入：6（第 4, 8, 9, 10, 11, … 行）/Entries repeated in the list, "
                                "not written again: 6 (lines 4, 8, 9, 10, 11, …)",
                                "已发放的条目：1（第 3 行）/Entries already issued: 1 (line 3)",
                            }));
    EXPECT_TRUE(ReviewIdList(file, kind, nullptr).lines.size() == 3);
}

TEST(IdListReview, AnAnimalListNamesTheIdentitiesNoTagCanCarry)
{
    const CAnimalIdentityKind kind;
    IdListContent file;
    file.entries = {{"3FFFFFFFFF03FF000000", 1}, {"4000000000038400ABCD", 2}, {"00000000010400000000", 3},
                    {"000000000103E7000000", 4}};
    const IdListReview review = ReviewIdList(file, kind, nullptr);
    EXPECT_EQ(review.entries, (std::vector<IdListEntry>{{"3FFFFFFFFF03FF000000", 1}, {"000000000103E7000000", 4}}));
    EXPECT_EQ(review.lines, (std::vector<std::string>{"标签无法携带的动物标识，不写入：2（第 2, 3 行）/Animal identities "
                                                      "no tag can carry, not written: 2 (lines 2, 3)"}));
}

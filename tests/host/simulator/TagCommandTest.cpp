// Each tag model's commands and refusals, through the entry points.
#include "SimulatorFixture.h"

#include <array>
#include <functional>

namespace {

using Bytes4 = std::array<unsigned char, 4>;

} // namespace

using Em4305Test = CSimulatorTest;

TEST_F(Em4305Test, AnswersOnlyAtTheEncoderRateOfItsConfiguration)
{
    // Factory configuration: bi-phase RF/32; the reader starts at Manchester RF/64.
    Start("tag em4305 uid=11223344\n");
    unsigned char result[8] = {};
    EXPECT_EQ(reader.EM4305Read(0, 1, result), sim::kStatusNoTag);
    ASSERT_EQ(reader.SysSetEncoderRate(0, 10), 0);
    ASSERT_EQ(reader.EM4305Read(0, 1, result), 0);
    EXPECT_EQ(result[0], 4);
    EXPECT_EQ((Bytes4{result[1], result[2], result[3], result[4]}), (Bytes4{0x11, 0x22, 0x33, 0x44}));
}

TEST_F(Em4305Test, RefusesTheUidThePasswordWordAndProtectedWords)
{
    Start("tag em4305 config=5F800100\n"); // Manchester RF/64
    unsigned char data[4] = {1, 2, 3, 4};
    unsigned char result[8] = {};
    EXPECT_EQ(reader.EM4305Write(0, 1, data), sim::kStatusRefused);
    EXPECT_EQ(reader.EM4305Read(0, 2, result), sim::kStatusRefused);
    EXPECT_EQ(reader.EM4305Write(0, 5, data), 0);

    unsigned char protectWord5[4] = {0x20, 0, 0, 0};
    ASSERT_EQ(reader.EM4305Write(0, 14, protectWord5), 0);
    EXPECT_EQ(reader.EM4305Write(0, 5, data), sim::kStatusRefused);
    unsigned char clearAll[4] = {};
    ASSERT_EQ(reader.EM4305Write(0, 14, clearAll), 0);
    EXPECT_EQ(reader.EM4305Write(0, 5, data), sim::kStatusRefused) << "protection bits are never cleared";
    EXPECT_EQ(reader.EM4305Read(0, 5, result), 0);
}

TEST_F(Em4305Test, WritesNeedALoginWhenThePasswordIsRequired)
{
    // Manchester RF/64 with read and write login, password bytes 6B 1E 4D 97.
    Start("tag em4305 config=5F801500 password=6B1E4D97\n");
    unsigned char data[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    unsigned char wrong[4] = {0x6B, 0x1E, 0x4D, 0x96};
    unsigned char right[4] = {0x6B, 0x1E, 0x4D, 0x97};
    unsigned char result[8] = {};
    EXPECT_EQ(reader.EM4305Read(0, 1, result), 0) << "the UID stays readable";
    EXPECT_EQ(reader.EM4305Read(0, 3, result), sim::kStatusRefused);
    EXPECT_EQ(reader.EM4305Write(0, 3, data), sim::kStatusRefused);
    EXPECT_EQ(reader.EM4305Login(0, wrong), sim::kStatusRefused);
    EXPECT_EQ(reader.EM4305Write(0, 3, data), sim::kStatusRefused);
    ASSERT_EQ(reader.EM4305Login(0, right), 0);
    EXPECT_EQ(reader.EM4305Write(0, 3, data), 0);
    EXPECT_EQ(reader.EM4305Read(0, 3, result), 0);

    // The login does not survive the field going off.
    ASSERT_EQ(reader.SysAntennaSta(0, 0), 0);
    ASSERT_EQ(reader.SysAntennaSta(0, 1), 0);
    EXPECT_EQ(reader.EM4305Write(0, 3, data), sim::kStatusRefused);
    EXPECT_EQ(sim::LaidTags().at(0).memory[3], (std::array<std::uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));
}

TEST_F(Em4305Test, BatchPasswordChangeTakesEffectAtTheNextPowerUp)
{
    // The batch's sequence: login with the tag's password, format, configuration with
    // write login, new password; then the read-back.
    Start("tag em4305\n");
    unsigned char blankPassword[4] = {};
    unsigned char id[5] = {0x01, 0x23, 0x45, 0x67, 0x89};
    unsigned char config[4] = {0x5F, 0x80, 0x11, 0x00};
    unsigned char newPassword[4] = {0x12, 0x34, 0x56, 0x78};
    ASSERT_EQ(reader.SysSetEncoderRate(0, 10), 0); // the blank tag answers at bi-phase RF/32
    EXPECT_EQ(reader.EM4305Write(0, 2, newPassword), sim::kStatusRefused) << "the password needs a login";
    ASSERT_EQ(reader.EM4305Login(0, blankPassword), 0);
    ASSERT_EQ(reader.WriteEM4001(0, id), 0);
    EXPECT_EQ(reader.EM4305Write(0, 4, config), 0) << "still answering at bi-phase RF/32 until it powers up";
    EXPECT_EQ(reader.EM4305Write(0, 2, newPassword), 0);
    ASSERT_EQ(reader.SysSetEncoderRate(0, 5), 0);
    unsigned char result[6] = {};
    ASSERT_EQ(reader.ReadEM4001(0, result), 0) << "the read starts the tag afresh with its new configuration";
    EXPECT_EQ(result[1], 0x01);
    EXPECT_EQ(result[5], 0x89);
    const sim::LaidTag tag = sim::LaidTags().at(0);
    EXPECT_EQ(tag.memory[2], (std::array<std::uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(tag.memory[4], (std::array<std::uint8_t, 4>{0x5F, 0x80, 0x11, 0x00}));

    // Now Manchester RF/64 with write login: nothing is written without the new password.
    unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(reader.EM4305Write(0, 3, data), sim::kStatusRefused);
    EXPECT_EQ(reader.EM4305Login(0, blankPassword), sim::kStatusRefused);
    ASSERT_EQ(reader.EM4305Login(0, newPassword), 0);
    EXPECT_EQ(reader.EM4305Write(0, 3, data), 0);
}

using T55x7Test = CSimulatorTest;

TEST_F(T55x7Test, WrittenAsEm4001ReadsBackWithTheEmulationConfiguration)
{
    Start("tag t5577\n");
    unsigned char result[8] = {0, 0, 0, 0, 0, 0, 0xEE, 0xEE};
    EXPECT_EQ(reader.ReadEM4001(0, result), sim::kStatusNoTag) << "a blank T5577 holds no EM4100 frame";

    unsigned char id[5] = {0x01, 0x23, 0x45, 0x67, 0x89};
    ASSERT_EQ(reader.ATA5567_WriteEM4001(0, id), 0);
    ASSERT_EQ(reader.ReadEM4001(0, result), 0);
    EXPECT_EQ((std::array<unsigned char, 8>{result[0], result[1], result[2], result[3], result[4], result[5],
                                            result[6], result[7]}),
              (std::array<unsigned char, 8>{5, 0x01, 0x23, 0x45, 0x67, 0x89, 0xEE, 0xEE}))
        << "bytes 6 and 7 belong to the caller";

    const sim::LaidTag tag = sim::LaidTags().at(0);
    EXPECT_EQ(tag.memory[0], (std::array<std::uint8_t, 4>{0x00, 0x14, 0x80, 0x40}));
    // 111111111 00000 00011 00101 00110 01001 01010 01100 01111 10001 10010 0001 0
    EXPECT_EQ(tag.memory[1], (std::array<std::uint8_t, 4>{0xFF, 0x80, 0x65, 0x32}));
    EXPECT_EQ(tag.memory[2], (std::array<std::uint8_t, 4>{0x54, 0xC7, 0xC6, 0x42}));
    ASSERT_TRUE(tag.decodedEM4001);
    EXPECT_EQ((*tag.decodedEM4001)[4], 0x89);
    EXPECT_FALSE(tag.decodedAnimal);
}

TEST_F(T55x7Test, LockedBlocksAndPasswordModeRefuseWrites)
{
    Start("tag t5577 password=A5A5A5A5\n");
    unsigned char data[50] = {0x12, 0x34, 0x56, 0x07};
    ASSERT_EQ(reader.Standard_Write(0, 2, 1, data, 3), 0);
    EXPECT_EQ(reader.Standard_Write(0, 2, 0, data, 3), sim::kStatusRefused);
    EXPECT_EQ(reader.Standard_Write(0, 3, 0, data, 1), sim::kStatusRefused) << "page 1 traceability is locked";

    // Password mode on (block 0 bit 4): standard writes refused, protected ones need the password.
    unsigned char passwordMode[50] = {0x00, 0x08, 0x80, 0xF0};
    ASSERT_EQ(reader.Standard_Write(0, 2, 0, passwordMode, 0), 0);
    unsigned char right[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    unsigned char wrong[4] = {0xA5, 0xA5, 0xA5, 0xA4};
    EXPECT_EQ(reader.Standard_Write(0, 2, 0, data, 4), sim::kStatusRefused);
    EXPECT_EQ(reader.Protected_Write(0, 2, wrong, 0, data, 4), sim::kStatusRefused);
    EXPECT_EQ(reader.Protected_Write(0, 2, right, 0, data, 4), 0);
    EXPECT_EQ(reader.Direct_Access(0, 2, 4), sim::kStatusRefused);
    EXPECT_EQ(reader.Direct_Access_PWD(0, 2, right, 4), 0);
    unsigned char length = 0;
    unsigned char block[32] = {};
    ASSERT_EQ(reader.T55x7_Read(0, &length, block), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ((Bytes4{block[1], block[2], block[3], block[4]}), (Bytes4{0x12, 0x34, 0x56, 0x07}));
}

TEST_F(T55x7Test, AnswerOnRequestWaitsForTheWakeUpAndResetSendsItBack)
{
    // Answer on request with password mode: silent until woken with the password.
    Start("tag t5577 config=000882F0 password=11223344\n");
    unsigned char length = 0;
    unsigned char data[32] = {};
    EXPECT_EQ(reader.T55x7_Read(0, &length, data), sim::kStatusNoTag);
    unsigned char wrong[4] = {0x11, 0x22, 0x33, 0x00};
    unsigned char right[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(reader.Wake_Up(0, wrong), sim::kStatusRefused);
    ASSERT_EQ(reader.Wake_Up(0, right), 0);
    ASSERT_EQ(reader.T55x7_Read(0, &length, data), 0);
    EXPECT_EQ(length, 1 + 4 * 7) << "regular read of blocks 1 to 7";
    EXPECT_EQ((Bytes4{data[25], data[26], data[27], data[28]}), (Bytes4{0x11, 0x22, 0x33, 0x44}));
    ASSERT_EQ(reader.Reset_Command(0), 0);
    EXPECT_EQ(reader.T55x7_Read(0, &length, data), sim::kStatusNoTag);
    ASSERT_EQ(reader.Wake_Up(0, right), 0);
    ASSERT_EQ(reader.Page_Regular_Read(0, 3), 0);
    ASSERT_EQ(reader.T55x7_Read(0, &length, data), 0);
    EXPECT_EQ(length, 1 + 4 * 3) << "regular read of page 1";
}

using HitagSTest = CSimulatorTest;

TEST_F(HitagSTest, S256StopsAtPage7AndKeepsItsUid)
{
    Start("tag hitag-s256 uid=C0FFEE01\n");
    unsigned char result[8] = {};
    EXPECT_EQ(reader.HITAG_ReadPage(0, 2, result), sim::kStatusRefused) << "not selected yet";
    EXPECT_EQ(reader.HITAG_Select(0, result), sim::kStatusRefused) << "no request yet";
    ASSERT_EQ(reader.HITAG_Request(0, result), 0);
    EXPECT_EQ((Bytes4{result[1], result[2], result[3], result[4]}), (Bytes4{0xC0, 0xFF, 0xEE, 0x01}));
    ASSERT_EQ(reader.HITAG_Select(0, result), 0);
    EXPECT_EQ(result[1] & 3, 1) << "memory size 256";
    EXPECT_EQ(reader.HITAG_ReadPage(0, 7, result), 0);
    EXPECT_EQ(reader.HITAG_ReadPage(0, 8, result), sim::kStatusRefused);
    unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(reader.HITAG_WritePage(0, 8, data), sim::kStatusRefused);
    EXPECT_EQ(reader.HITAG_WritePage(0, 0, data), sim::kStatusRefused);
    ASSERT_EQ(reader.HITAG_WritePage(0, 7, data), 0);
    ASSERT_EQ(reader.HITAG_ReadPage(0, 7, result), 0);
    EXPECT_EQ((Bytes4{result[1], result[2], result[3], result[4]}), (Bytes4{1, 2, 3, 4}));
}

TEST_F(HitagSTest, EmulatesEm4001AndAnimalTagsWhereTheMemoryIsLargeEnough)
{
    Start("tag hitag-s256 reads=2\ntag hitag-s32\n");
    unsigned char id[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    unsigned char result[16] = {};
    ASSERT_EQ(reader.HITAG_EM4001(0, id), 0);
    ASSERT_EQ(reader.ReadEM4001(0, result), 0);
    EXPECT_EQ(result[1], 0xFF);
    unsigned char record[12] = {0x00, 0x00, 0x00, 0x00, 0x07, 0x03, 0x84, 1, 1, 0xAB, 0xCD, 0xEF};
    ASSERT_EQ(reader.HITAG_AnimalTag(0, record), 0);
    ASSERT_EQ(reader.ReadAnimalID(0, result), 0);
    EXPECT_EQ(result[7], 0x84);

    ASSERT_EQ(reader.ReadAnimalID(0, result), sim::kStatusNoTag) << "the S32 has come";
    EXPECT_EQ(reader.HITAG_EM4001(0, id), sim::kStatusRefused) << "an S32 has no page 4";
}

using AnimalTest = CSimulatorTest;

TEST_F(AnimalTest, ResultBufferLayoutAndOnlyFifteenBytesWritten)
{
    Start("tag em4305\n");
    // National code 0123456789, country 0384 (900), both flags, user data ABCDEF.
    unsigned char record[12] = {0x01, 0x23, 0x45, 0x67, 0x89, 0x03, 0x84, 1, 1, 0xAB, 0xCD, 0xEF};
    ASSERT_EQ(reader.WriteAnimalID(0, record), 0);
    unsigned char result[16];
    std::fill(std::begin(result), std::end(result), 0xEE);
    ASSERT_EQ(reader.ReadAnimalID(0, result), 0);
    const sim::AnimalId expected{0x0123456789, 900, true, true, 0xABCDEF};
    const sim::LaidTag tag = sim::LaidTags().at(0);
    ASSERT_TRUE(tag.decodedAnimal);
    EXPECT_EQ(*tag.decodedAnimal, expected);
    EXPECT_EQ(result[0], 14);
    EXPECT_EQ((std::array<unsigned char, 7>{result[1], result[2], result[3], result[4], result[5], result[6], result[7]}),
              (std::array<unsigned char, 7>{0x01, 0x23, 0x45, 0x67, 0x89, 0x03, 0x84}));
    EXPECT_EQ(result[8], 1);
    EXPECT_EQ(result[9], 1);
    EXPECT_EQ((std::array<unsigned char, 3>{result[12], result[13], result[14]}),
              (std::array<unsigned char, 3>{0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(result[15], 0xEE) << "byte 15 belongs to the caller";
    // The EM4305 now sends the telegram from words 5-8 with the FDX-B configuration.
    EXPECT_EQ(tag.memory[4], (std::array<std::uint8_t, 4>{0x8F, 0x00, 0x02, 0x00}));
}

TEST_F(AnimalTest, RefusesRecordsTheTelegramCannotCarry)
{
    Start("tag t5577\n");
    unsigned char tooLarge[12] = {0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 1, 1, 0, 0, 0};
    unsigned char badCountry[12] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 1, 1, 0, 0, 0};
    unsigned char badFlag[12] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 2, 1, 0, 0, 0};
    for (unsigned char* record : {tooLarge, badCountry, badFlag})
        EXPECT_EQ(reader.ATA5567_WriteAnimalID(0, record), sim::kStatusBadArgument);
}

TEST_F(AnimalTest, NativeTagsReadOnlyAsWhatTheyAre)
{
    Start("tag animal national=123456789 country=276 user=000102 reads=1\ntag em4001 id=0102030405\n");
    unsigned char result[16] = {};
    ASSERT_EQ(reader.ReadAnimalID(0, result), 0);
    EXPECT_EQ(result[5], 123456789 & 0xFF);
    EXPECT_EQ(reader.ReadAnimalID(0, result), sim::kStatusNoTag) << "an EM4001 tag sends no FDX-B telegram";
    ASSERT_EQ(reader.ReadEM4001(0, result), 0);
    EXPECT_EQ(result[1], 0x01);
    unsigned char id[5] = {};
    EXPECT_EQ(reader.WriteEM4001(0, id), sim::kStatusNoTag) << "nothing writable answers";
}

// Finished tags as the scenario lays them: each write that would change the identity or the
// configuration of a locked or password-protected chip is refused, and the identity still reads.
struct LockCase {
    const char* name;
    const char* scenario;
    std::function<int(ReaderEntryTable&)> write;
    int status;
};

class LockTest : public CSimulatorTest, public ::testing::WithParamInterface<LockCase> {};

namespace {

unsigned char kData[4] = {0x12, 0x34, 0x56, 0x78};
unsigned char kId[5] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
unsigned char kPassword[4] = {0x11, 0x22, 0x33, 0x44};

// Request and select, then write the page.
std::function<int(ReaderEntryTable&)> HitagWrite(int page)
{
    return [page](ReaderEntryTable& reader) {
        unsigned char result[8] = {};
        reader.HITAG_Request(0, result);
        reader.HITAG_Select(0, result);
        return reader.HITAG_WritePage(0, page, kData);
    };
}

} // namespace

TEST_P(LockTest, RefusesOrTakesTheWriteAndTheIdentityStillReads)
{
    Start(GetParam().scenario);
    EXPECT_EQ(GetParam().write(reader), GetParam().status);
    unsigned char result[6] = {};
    ASSERT_EQ(reader.ReadEM4001(0, result), 0);
    EXPECT_EQ((std::array<unsigned char, 5>{result[1], result[2], result[3], result[4], result[5]}),
              (std::array<unsigned char, 5>{0x01, 0x02, 0x03, 0x04, 0x05}));
}

INSTANTIATE_TEST_SUITE_P(
    FinishedTags, LockTest,
    ::testing::Values(
        // The T55x7 page's standard write of block 1, and a whole format, on a locked tag.
        LockCase{"T55x7LockedBlock1", "tag t5577 em4001=0102030405 locked\n",
                 [](ReaderEntryTable& r) { return r.Standard_Write(0, 2, 0, kData, 1); }, sim::kStatusRefused},
        LockCase{"T55x7LockedBlock0WithPassword", "tag t5577 em4001=0102030405 locked\n",
                 [](ReaderEntryTable& r) { return r.Protected_Write(0, 2, kPassword, 0, kData, 0); },
                 sim::kStatusRefused},
        LockCase{"T55x7LockedFormat", "tag t5577 em4001=0102030405 locked\n",
                 [](ReaderEntryTable& r) { return r.ATA5567_WriteEM4001(0, kId); }, sim::kStatusRefused},
        // Password mode (block 0 bit 4), not locked: only the password opens it.
        LockCase{"T55x7PasswordModeStandardWrite", "tag t5577 em4001=0102030405 config=00148050 password=11223344\n",
                 [](ReaderEntryTable& r) { return r.Standard_Write(0, 2, 0, kData, 3); }, sim::kStatusRefused},
        LockCase{"T55x7PasswordModeWrongPassword", "tag t5577 em4001=0102030405 config=00148050 password=11223345\n",
                 [](ReaderEntryTable& r) { return r.Protected_Write(0, 2, kPassword, 0, kData, 3); },
                 sim::kStatusRefused},
        LockCase{"T55x7PasswordModeRightPassword", "tag t5577 em4001=0102030405 config=00148050 password=11223344\n",
                 [](ReaderEntryTable& r) { return r.Protected_Write(0, 2, kPassword, 0, kData, 3); }, sim::kStatusOk},
        LockCase{"T55x7PasswordModeFormat", "tag t5577 em4001=0102030405 config=00148050 password=11223344\n",
                 [](ReaderEntryTable& r) { return r.ATA5567_WriteEM4001(0, kId); }, sim::kStatusRefused},
        LockCase{"Em4305ProtectedWord", "tag em4305 em4001=0102030405 locked\n",
                 [](ReaderEntryTable& r) { return r.EM4305Write(0, 5, kData); }, sim::kStatusRefused},
        LockCase{"Em4305ProtectedFormat", "tag em4305 em4001=0102030405 locked\n",
                 [](ReaderEntryTable& r) { return r.WriteEM4001(0, kId); }, sim::kStatusRefused},
        LockCase{"Em4305UnlockedWord", "tag em4305 em4001=0102030405\n",
                 [](ReaderEntryTable& r) { return r.EM4305Write(0, 9, kData); }, sim::kStatusOk},
        LockCase{"HitagSLockedConfiguration", "tag hitag-s256 em4001=0102030405 locked\n", HitagWrite(1),
                 sim::kStatusRefused},
        LockCase{"HitagSLockedKeyPage", "tag hitag-s256 em4001=0102030405 locked\n", HitagWrite(3),
                 sim::kStatusRefused},
        LockCase{"HitagSLockedDataPage", "tag hitag-s256 em4001=0102030405 locked\n", HitagWrite(5),
                 sim::kStatusRefused},
        LockCase{"HitagSLockedFormat", "tag hitag-s2048 em4001=0102030405 locked\n",
                 [](ReaderEntryTable& r) { return r.HITAG_EM4001(0, kId); }, sim::kStatusRefused},
        LockCase{"HitagSUnlockedPage", "tag hitag-s2048 em4001=0102030405\n", HitagWrite(40), sim::kStatusOk}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.name; });

TEST_F(T55x7Test, LockBitsHoldForGoodAndShowOnTheLaidTag)
{
    Start("tag t5577\n");
    ASSERT_EQ(reader.Standard_Write(0, 2, 1, kData, 1), 0);
    ASSERT_EQ(reader.Standard_Write(0, 2, 0, kData, 2), 0);
    EXPECT_EQ(reader.Standard_Write(0, 2, 0, kData, 1), sim::kStatusRefused);
    ASSERT_EQ(reader.SysAntennaSta(0, 0), 0);
    ASSERT_EQ(reader.SysAntennaSta(0, 1), 0);
    EXPECT_EQ(reader.Standard_Write(0, 2, 1, kData, 1), sim::kStatusRefused) << "a power-up unlocks nothing";
    EXPECT_EQ(sim::LaidTags().at(0).locked, (std::vector<bool>{false, true, false, false, false, false, false, false}));
    EXPECT_NE(sim::TraceLines().back().find(" locked=1"), std::string::npos) << sim::TraceLines().back();
}

TEST_F(HitagSTest, LockBitsAreOneWayAndLockConfigurationFreezesThePage)
{
    Start("tag hitag-s256\n");
    unsigned char result[8] = {};
    ASSERT_EQ(reader.HITAG_Request(0, result), 0);
    ASSERT_EQ(reader.HITAG_Select(0, result), 0);
    unsigned char lockPages4and5[4] = {0x00, 0x00, 0x01, 0x00};
    unsigned char clearLocks[4] = {0x00, 0x00, 0x00, 0x00};
    unsigned char lockConfiguration[4] = {0x00, 0x02, 0x00, 0x00};
    ASSERT_EQ(reader.HITAG_WritePage(0, 1, lockPages4and5), 0);
    EXPECT_EQ(reader.HITAG_WritePage(0, 4, kData), sim::kStatusRefused);
    EXPECT_EQ(reader.HITAG_WritePage(0, 6, kData), 0);
    ASSERT_EQ(reader.HITAG_WritePage(0, 1, clearLocks), 0);
    EXPECT_EQ(reader.HITAG_WritePage(0, 5, kData), sim::kStatusRefused) << "a lock bit is never cleared";
    ASSERT_EQ(reader.HITAG_WritePage(0, 1, lockConfiguration), 0);
    EXPECT_EQ(reader.HITAG_WritePage(0, 1, lockConfiguration), sim::kStatusRefused);
    ASSERT_EQ(reader.HITAG_ReadPage(0, 1, result), 0);
    EXPECT_EQ((Bytes4{result[1], result[2], result[3], result[4]}), (Bytes4{0x01, 0x02, 0x01, 0x00}));
}

// The reader itself: port, set-up, model, version, argument checks, trace, overlap, timing.
#include "SimulatorFixture.h"

#include <chrono>
#include <functional>
#include <thread>

using ReaderTest = CSimulatorTest;

TEST_F(ReaderTest, PortMustBeOpenAndTheReaderSetUp)
{
    std::string error;
    ASSERT_TRUE(sim::LoadScenario("latency-scale = 0\nabsent-ports = 2, 5\ntag t5577\n", &error)) << error;
    unsigned char result[8] = {};
    EXPECT_EQ(reader.SysBeep(0), sim::kStatusPortClosed);
    EXPECT_EQ(reader.OpenComPort(2, 19200), sim::kStatusPortAbsent);
    EXPECT_EQ(reader.OpenComPort(5, 19200), sim::kStatusPortAbsent);
    ASSERT_EQ(reader.OpenComPort(0, 115200), 0);
    EXPECT_EQ(reader.ReadEM4001(0, result), sim::kStatusNotSetUp);
    ASSERT_EQ(reader.SysSetCom(0), 0);
    EXPECT_EQ(reader.SysBeep(0), 0);
    EXPECT_EQ(sim::BeepCount(), 1);
    reader.CloseComPort();
    EXPECT_EQ(reader.SysBeep(0), sim::kStatusPortClosed);
    EXPECT_EQ(sim::BeepCount(), 1);
}

TEST_F(ReaderTest, ModelSaysSimulatedAndDeclaresEveryFamily)
{
    Start("");
    unsigned char model[16];
    std::fill(std::begin(model), std::end(model), 0xEE);
    unsigned char length = 0;
    ASSERT_EQ(reader.SysGetModel(0, model, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(model), length), "SIMULATED  3T");
    EXPECT_EQ(model[11], '3');
    EXPECT_EQ(model[12], 'T');
    EXPECT_EQ(model[length], 0) << "the model text ends with a zero byte inside the buffer";
    EXPECT_EQ(reader.GetCOMDLLVersion(), 1);
}

TEST_F(ReaderTest, AntennaOffSilencesEveryTag)
{
    Start("tag em4001 id=0102030405\n");
    unsigned char result[8] = {};
    ASSERT_EQ(reader.ReadEM4001(0, result), 0);
    ASSERT_EQ(reader.SysAntennaSta(0, 0), 0);
    EXPECT_EQ(reader.ReadEM4001(0, result), sim::kStatusNoTag);
    ASSERT_EQ(reader.SysAntennaSta(0, 1), 0);
    EXPECT_EQ(reader.ReadEM4001(0, result), 0);
}

TEST_F(ReaderTest, EveryEntryRefusesBadArgumentsWithoutTouchingTheTag)
{
    Start("tag t5577\n");
    unsigned char buffer[50] = {};
    unsigned char length = 0;
    const std::vector<std::pair<const char*, std::function<int()>>> cases = {
        {"port 8", [&] { return reader.OpenComPort(8, 19200); }},
        {"port -1", [&] { return reader.OpenComPort(-1, 19200); }},
        {"baud 1234", [&] { return reader.OpenComPort(1, 1234); }},
        {"reader 1", [&] { return reader.SysBeep(1); }},
        {"set-up reader 1", [&] { return reader.SysSetCom(1); }},
        {"model null", [&] { return reader.SysGetModel(0, nullptr, &length); }},
        {"length null", [&] { return reader.SysGetModel(0, buffer, nullptr); }},
        {"antenna 2", [&] { return reader.SysAntennaSta(0, 2); }},
        {"rate 7", [&] { return reader.SysSetEncoderRate(0, 7); }},
        {"id null", [&] { return reader.WriteEM4001(0, nullptr); }},
        {"result null", [&] { return reader.ReadEM4001(0, nullptr); }},
        {"animal result null", [&] { return reader.ReadAnimalID(0, nullptr); }},
        {"record null", [&] { return reader.WriteAnimalID(0, nullptr); }},
        {"word 16", [&] { return reader.EM4305Read(0, 16, buffer); }},
        {"word -1", [&] { return reader.EM4305Write(0, -1, buffer); }},
        {"word data null", [&] { return reader.EM4305Write(0, 3, nullptr); }},
        {"password null", [&] { return reader.EM4305Login(0, nullptr); }},
        {"protect null", [&] { return reader.EM4305Protect(0, nullptr); }},
        {"read length null", [&] { return reader.T55x7_Read(0, nullptr, buffer); }},
        {"read data null", [&] { return reader.T55x7_Read(0, &length, nullptr); }},
        {"opcode 0", [&] { return reader.Standard_Write(0, 0, 0, buffer, 1); }},
        {"lock 2", [&] { return reader.Standard_Write(0, 2, 2, buffer, 1); }},
        {"block 8", [&] { return reader.Standard_Write(0, 2, 0, buffer, 8); }},
        {"protected password null", [&] { return reader.Protected_Write(0, 2, nullptr, 0, buffer, 1); }},
        {"wake-up null", [&] { return reader.Wake_Up(0, nullptr); }},
        {"direct block -1", [&] { return reader.Direct_Access(0, 2, -1); }},
        {"direct opcode 1", [&] { return reader.Direct_Access_PWD(0, 1, buffer, 1); }},
        {"page read opcode 0", [&] { return reader.Page_Regular_Read(0, 0); }},
        {"ATA record null", [&] { return reader.ATA5567_WriteAnimalID(0, nullptr); }},
        {"ATA id null", [&] { return reader.ATA5567_WriteEM4001(0, nullptr); }},
        {"request null", [&] { return reader.HITAG_Request(0, nullptr); }},
        {"select null", [&] { return reader.HITAG_Select(0, nullptr); }},
        {"page 64", [&] { return reader.HITAG_ReadPage(0, 64, buffer); }},
        {"page -1", [&] { return reader.HITAG_WritePage(0, -1, buffer); }},
        {"HITAG id null", [&] { return reader.HITAG_EM4001(0, nullptr); }},
        {"HITAG record null", [&] { return reader.HITAG_AnimalTag(0, nullptr); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_EQ(call(), sim::kStatusBadArgument) << name;
    EXPECT_EQ(sim::LaidTags().at(0).memory, (std::vector<std::array<std::uint8_t, 4>>{
                                                {0x00, 0x08, 0x80, 0xE8}, {}, {}, {}, {}, {}, {}, {}}));
}

TEST_F(ReaderTest, TraceRecordsArgumentsStatusResultAndTag)
{
    Start("tag t5577\n");
    unsigned char id[5] = {0x01, 0x23, 0x45, 0x67, 0x89};
    reader.ATA5567_WriteEM4001(0, id);
    auto withoutTime = [](const std::string& line) { return line.substr(line.find(' ')); };
    const auto lines = sim::TraceLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(withoutTime(lines[lines.size() - 2]), " ATA5567_WriteEM4001 reader=0 id=0123456789 -> 00 tag=1:ATA5577");
    EXPECT_EQ(withoutTime(lines.back()), " TAG 1:ATA5577 memory=00148040-FF806532-54C7C642-00000000-00000000-"
                                         "00000000-00000000-00000000 em4001=0123456789")
        << "a write is followed by what the tag now holds";
    unsigned char result[6] = {};
    reader.ReadEM4001(0, result);
    EXPECT_EQ(withoutTime(LastTrace()), " ReadEM4001 reader=0 -> 00 result=050123456789 tag=1:ATA5577");
    reader.EM4305Write(0, 4, nullptr);
    EXPECT_EQ(withoutTime(LastTrace()), " EM4305Write reader=0 word=4 data=null -> 02 tag=1:ATA5577");
}

TEST_F(ReaderTest, OverlappingCallsAreRefusedAndRecordedAsFaults)
{
    std::string error;
    ASSERT_TRUE(sim::LoadScenario("latency ReadEM4001 = 200\ntag em4001 id=0102030405\n", &error)) << error;
    ASSERT_EQ(reader.OpenComPort(3, 19200), 0);
    ASSERT_EQ(reader.SysSetCom(0), 0);
    unsigned char first[8] = {};
    std::thread slow([&] { reader.ReadEM4001(0, first); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    unsigned char second[8] = {};
    EXPECT_EQ(reader.ReadEM4001(0, second), sim::kStatusOverlap);
    slow.join();
    EXPECT_EQ(first[1], 0x01);
    EXPECT_EQ(sim::FaultCount(), 1);
    const auto lines = sim::TraceLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find(" FAULT overlap: ReadEM4001") != std::string::npos; }),
              1);
}

TEST_F(ReaderTest, CallsTakeTheTimeOfARealReader)
{
    std::string error;
    ASSERT_TRUE(sim::LoadScenario("tag t5577\n", &error)) << error;
    ASSERT_EQ(reader.OpenComPort(3, 19200), 0);
    ASSERT_EQ(reader.SysSetCom(0), 0);
    unsigned char result[8] = {};
    unsigned char id[5] = {};
    const auto start = std::chrono::steady_clock::now();
    reader.ReadEM4001(0, result);
    const auto read = std::chrono::steady_clock::now();
    reader.ATA5567_WriteEM4001(0, id);
    const auto written = std::chrono::steady_clock::now();
    using std::chrono::milliseconds;
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(read - start).count(), 39) << "one frame at RF/64 and the serial line";
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(written - read).count(), 3 * 16 + 6) << "three block writes";
}

#include "FakeEm4001Reader.h"

#include "common/Conversions.h"

#include <algorithm>
#include <cstring>

namespace {

FakeEm4001Reader* g_fake = nullptr;

std::string Hex(const unsigned char* bytes, std::size_t count)
{
    const std::wstring wide = BytesToHex({bytes, count});
    return std::string(wide.begin(), wide.end());
}

// A call with any reader number but 0 is recorded as a fault.
bool Record(int reader, std::string call)
{
    g_fake->calls.push_back(reader == 0 ? std::move(call) : "reader " + std::to_string(reader) + ": " + call);
    return reader == 0;
}

int READER_CALL Read(int reader, unsigned char* result)
{
    if (!Record(reader, "ReadEM4001"))
        return 1;
    if (g_fake->failingReads > 0) {
        --g_fake->failingReads;
        return 1;
    }
    if (!g_fake->tagPresent)
        return 1;
    result[0] = g_fake->tagByte0;
    std::memcpy(result + 1, g_fake->tagId.data(), 5);
    return 0;
}

int Write(int reader, const char* name, unsigned char* id)
{
    if (!Record(reader, std::string(name) + " " + Hex(id, 5)))
        return 1;
    if (!g_fake->tagPresent || !g_fake->tagWritable || g_fake->writesTakeEffect == 0)
        return 1;
    if (g_fake->writesTakeEffect > 0)
        --g_fake->writesTakeEffect;
    std::memcpy(g_fake->tagId.data(), id, 5);
    return 0;
}

int READER_CALL WriteEm4305(int reader, unsigned char* id) { return Write(reader, "WriteEM4001", id); }
int READER_CALL WriteHitag(int reader, unsigned char* id) { return Write(reader, "HITAG_EM4001", id); }
int READER_CALL WriteT55x7(int reader, unsigned char* id) { return Write(reader, "ATA5567_WriteEM4001", id); }

int READER_CALL Login(int reader, unsigned char* password)
{
    return Record(reader, "EM4305Login " + Hex(password, 4)) ? 0 : 1;
}

int READER_CALL WriteWord(int reader, int word, unsigned char* data)
{
    return Record(reader, "EM4305Write " + std::to_string(word) + " " + Hex(data, 4)) ? 0 : 1;
}

// A chip read fills its buffer as the reader does: byte 0 a length, then the data.
int ChipRead(int reader, const std::string& call, unsigned char* result)
{
    if (!Record(reader, call))
        return 1;
    if (g_fake->failingChipReads > 0) {
        --g_fake->failingChipReads;
        return 1;
    }
    if (!g_fake->tagPresent)
        return 1;
    result[0] = 4;
    std::memcpy(result + 1, g_fake->tagSerial.data(), 4);
    return 0;
}

int READER_CALL Em4305Read(int reader, int word, unsigned char* result)
{
    const std::string call = "EM4305Read " + std::to_string(word);
    // A chip answering in another coding than the encoder decodes is not heard.
    if (g_fake->tagEncoderRate != 0 && g_fake->tagEncoderRate != g_fake->encoderRate) {
        Record(reader, call);
        return 1;
    }
    return ChipRead(reader, call, result);
}

int READER_CALL HitagRequest(int reader, unsigned char* result)
{
    return ChipRead(reader, "HITAG_Request", result);
}

int READER_CALL T55x7Read(int reader, unsigned char* length, unsigned char* data)
{
    *length = 5;
    return ChipRead(reader, "T55x7_Read", data);
}

int READER_CALL SetEncoderRate(int reader, int rate)
{
    if (!Record(reader, "SysSetEncoderRate " + std::to_string(rate)))
        return 1;
    if (rate == g_fake->refusedRate && g_fake->refusedSettings > 0) {
        --g_fake->refusedSettings;
        return 1;
    }
    g_fake->encoderRate = rate;
    return 0;
}

int READER_CALL DirectAccess(int reader, int opcode, int block)
{
    if (!Record(reader, "Direct_Access " + std::to_string(opcode) + " " + std::to_string(block)))
        return 1;
    return g_fake->tagPresent ? 0 : 1;
}

int READER_CALL Beep(int reader)
{
    return Record(reader, "SysBeep") ? 0 : 1;
}

} // namespace

int FakeEm4001Reader::Count(const std::string& call) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

ReaderEntryTable FakeEm4001Reader::Table(FakeEm4001Reader& reader, bool chipReads)
{
    g_fake = &reader;
    ReaderEntryTable table;
    table.ReadEM4001 = Read;
    table.WriteEM4001 = WriteEm4305;
    table.HITAG_EM4001 = WriteHitag;
    table.ATA5567_WriteEM4001 = WriteT55x7;
    table.EM4305Login = Login;
    table.EM4305Write = WriteWord;
    table.SysBeep = Beep;
    if (chipReads) {
        table.EM4305Read = Em4305Read;
        table.HITAG_Request = HitagRequest;
        table.T55x7_Read = T55x7Read;
        table.SysSetEncoderRate = SetEncoderRate;
        table.Direct_Access = DirectAccess;
    }
    return table;
}

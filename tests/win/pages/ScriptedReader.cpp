#include "tests/win/pages/ScriptedReader.h"

#include "reader/ReaderGate.h"

#include <algorithm>

namespace {

CScriptedReader* g_script = nullptr;

constexpr int kReadBufferBytes = 6;
constexpr int kIdBytes = 5;
constexpr int kPasswordBytes = 4;

void Record(const char* entry, std::vector<int> ints, const unsigned char* data = nullptr, int length = 0)
{
    g_script->calls.push_back({entry, std::move(ints), data != nullptr ? Bytes(data, data + length) : Bytes()});
}

int READER_CALL ReadEM4001(int reader, unsigned char* result)
{
    CScriptedReader& s = *g_script;
    Record("ReadEM4001", {reader});
    if (!s.failNextReads.empty()) {
        const int status = s.failNextReads.front();
        s.failNextReads.pop_front();
        return status;
    }
    if (!s.tag)
        return s.noTagStatus;
    result[0] = s.tagHeader;
    std::copy_n(s.tag->begin(), kIdBytes, result + 1);
    static_assert(kReadBufferBytes == 1 + kIdBytes);
    return 0;
}

int WriteId(const char* entry, int reader, unsigned char* id)
{
    CScriptedReader& s = *g_script;
    Record(entry, {reader}, id, kIdBytes);
    if (s.tag && s.writable)
        s.tag = Bytes(id, id + kIdBytes);
    return 0;
}

int READER_CALL WriteEM4001(int reader, unsigned char* id) { return WriteId("WriteEM4001", reader, id); }
int READER_CALL HITAG_EM4001(int reader, unsigned char* id) { return WriteId("HITAG_EM4001", reader, id); }
int READER_CALL ATA5567_WriteEM4001(int reader, unsigned char* id) { return WriteId("ATA5567_WriteEM4001", reader, id); }

int READER_CALL EM4305Login(int reader, unsigned char* password)
{
    Record("EM4305Login", {reader}, password, kPasswordBytes);
    return 0;
}

int READER_CALL EM4305Write(int reader, int word, unsigned char* data)
{
    Record("EM4305Write", {reader, word}, data, kPasswordBytes);
    return 0;
}

int READER_CALL SysBeep(int reader)
{
    Record("SysBeep", {reader});
    return 0;
}

ReaderEntryTable g_saved;

} // namespace

CScriptedReader::CScriptedReader()
{
    g_script = this;
    g_saved = g_readerEntries;
    g_readerEntries = ReaderEntryTable{};
    g_readerEntries.ReadEM4001 = ReadEM4001;
    g_readerEntries.WriteEM4001 = WriteEM4001;
    g_readerEntries.HITAG_EM4001 = HITAG_EM4001;
    g_readerEntries.ATA5567_WriteEM4001 = ATA5567_WriteEM4001;
    g_readerEntries.EM4305Login = EM4305Login;
    g_readerEntries.EM4305Write = EM4305Write;
    g_readerEntries.SysBeep = SysBeep;
}

CScriptedReader::~CScriptedReader()
{
    g_readerEntries = g_saved;
    g_script = nullptr;
}

std::vector<ReaderCall> CScriptedReader::CallsOf(const std::string& entry) const
{
    std::vector<ReaderCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found), [&](const ReaderCall& c) { return c.entry == entry; });
    return found;
}

std::vector<std::string> CScriptedReader::Entries() const
{
    std::vector<std::string> names;
    for (const ReaderCall& c : calls)
        names.push_back(c.entry);
    return names;
}

/*
 * Plays the reader library in process: building a CScriptedReader points the program's entry table
 * at the free functions here, and destroying it puts the saved table back. Each entry function
 * records its call in the live script through g_script, then answers from that script's public
 * fields, so a test sets fields first, acts, and inspects calls afterwards. Writes to the EM4001,
 * EM4305, animal and HITAG entries also change the scripted tag, so a later read returns what was
 * written; the T55x7 writes are only recorded. A successful read that fills a buffer ends in
 * Overrun, which puts the scripted extra bytes behind the answer.
 */
#include "tests/win/pages/ScriptedReader.h"

#include "reader/ReaderGate.h"

#include <algorithm>

namespace {

// The table holds plain functions with no context argument, so they find their script here. The
// constructor sets it and the destructor nulls it; a second live instance would take over the
// calls of the first.
CScriptedReader* g_script = nullptr;

constexpr int kReadBufferBytes = 6;
constexpr int kIdBytes = 5;
constexpr int kPasswordBytes = 4;

// Copies the buffer at call time, so the record stays as sent even if the caller reuses its
// buffer. A null data gives empty Bytes, whatever the length.
void Record(const char* entry, std::vector<int> ints, const unsigned char* data = nullptr, int length = 0)
{
    g_script->calls.push_back({entry, std::move(ints), data != nullptr ? Bytes(data, data + length) : Bytes()});
}

// A successful read's status, after the script's overrun is written behind its answer.
int Overrun(unsigned char* answerEnd)
{
    // The copy has no bound of its own: the caller's buffer needs room for the answer plus the
    // whole overrun. An empty overrun writes nothing.
    std::copy(g_script->overrun.begin(), g_script->overrun.end(), answerEnd);
    return 0;
}

int READER_CALL ReadEM4001(int reader, unsigned char* result)
{
    CScriptedReader& s = *g_script;
    Record("ReadEM4001", {reader});
    // One forced status is used up per read and wins over the tag. Even a forced 0 returns here,
    // with the buffer left unfilled.
    if (!s.failNextReads.empty()) {
        const int status = s.failNextReads.front();
        s.failNextReads.pop_front();
        return status;
    }
    if (!s.tag)
        return s.noTagStatus;
    result[0] = s.tagHeader;
    // Takes exactly 5 bytes, so a tag set by a test must hold at least that many.
    std::copy_n(s.tag->begin(), kIdBytes, result + 1);
    // Ties the overrun's start to the answer's end: 1 header byte plus 5 ID bytes makes result + 6
    // the first byte past it.
    static_assert(kReadBufferBytes == 1 + kIdBytes);
    return Overrun(result + kReadBufferBytes);
}

int WriteId(const char* entry, int reader, unsigned char* id)
{
    CScriptedReader& s = *g_script;
    Record(entry, {reader}, id, kIdBytes);
    // With no tag, or one that is not writable, the call still answers 0; only a read afterwards
    // shows that the ID did not change.
    if (s.tag && s.writable)
        s.tag = Bytes(id, id + kIdBytes);
    return 0;
}

int READER_CALL WriteEM4001(int reader, unsigned char* id) { return WriteId("WriteEM4001", reader, id); }
int READER_CALL HITAG_EM4001(int reader, unsigned char* id) { return WriteId("HITAG_EM4001", reader, id); }
int READER_CALL ATA5567_WriteEM4001(int reader, unsigned char* id) { return WriteId("ATA5567_WriteEM4001", reader, id); }

int READER_CALL EM4305Login(int reader, unsigned char* password)
{
    // The password is recorded but compared with nothing; em4305LoginStatus alone decides the
    // answer.
    Record("EM4305Login", {reader}, password, kPasswordBytes);
    return g_script->em4305LoginStatus;
}

// A number missing from the map answers 0, so a test lists only the words or pages that must fail.
// The HITAG entries use it for page numbers too.
int StatusOfWord(const std::map<int, int>& statuses, int word)
{
    const auto found = statuses.find(word);
    return found != statuses.end() ? found->second : 0;
}

int READER_CALL EM4305Write(int reader, int word, unsigned char* data)
{
    Record("EM4305Write", {reader, word}, data, kPasswordBytes);
    const int status = StatusOfWord(g_script->em4305WriteStatus, word);
    // A failed write is recorded but leaves the stored word as it was.
    if (status == 0)
        g_script->em4305Words[word] = Bytes(data, data + kPasswordBytes);
    return status;
}

int READER_CALL EM4305Read(int reader, int word, unsigned char* result)
{
    constexpr int kEm4305ReadBufferBytes = 8;
    Record("EM4305Read", {reader, word});
    if (const int status = StatusOfWord(g_script->em4305ReadStatus, word); status != 0)
        return status;
    // operator[] adds an empty entry for a word never set, and the resize of this copy pads it
    // with zeros to 4 bytes or cuts a longer one.
    Bytes stored = g_script->em4305Words[word];
    stored.resize(kPasswordBytes);
    result[0] = g_script->tagHeader;
    std::copy(stored.begin(), stored.end(), result + 1);
    // Fills bytes 5 to 7 (from 1 + 4 up to 8), so a caller that takes more than the word picks up
    // recognisable tail bytes.
    std::fill(result + 1 + kPasswordBytes, result + kEm4305ReadBufferBytes, CScriptedReader::kEm4305ReadTail);
    return Overrun(result + kEm4305ReadBufferBytes);
}

int READER_CALL SysSetEncoderRate(int reader, int rate)
{
    Record("SysSetEncoderRate", {reader, rate});
    return g_script->encoderRateStatus;
}

int READER_CALL SysBeep(int reader)
{
    Record("SysBeep", {reader});
    return 0;
}

constexpr int kT55x7ReadBufferBytes = 32;
constexpr int kT55x7BlockBytes = 4;

Bytes Concatenated(const unsigned char* first, const unsigned char* second)
{
    Bytes bytes(2 * kT55x7BlockBytes);
    std::copy_n(first, kT55x7BlockBytes, bytes.begin());
    std::copy_n(second, kT55x7BlockBytes, bytes.begin() + kT55x7BlockBytes);
    return bytes;
}

int READER_CALL T55x7_Read(int reader, unsigned char* length, unsigned char* data)
{
    Record("T55x7_Read", {reader});
    // A failure returns before length or data is touched, so the caller's buffers keep their
    // contents.
    if (g_script->t55x7Status != 0)
        return g_script->t55x7Status;
    *length = g_script->t55x7ReadLength;
    const Bytes& read = g_script->t55x7ReadData;
    // Scripted data of 40 bytes is cut to 32, and shorter data leaves the rest of the buffer
    // untouched. The length byte is scripted separately and need not match.
    std::copy_n(read.begin(), std::min<size_t>(read.size(), kT55x7ReadBufferBytes), data);
    return Overrun(data + kT55x7ReadBufferBytes);
}

int READER_CALL Standard_Write(int reader, int opcode, int lock, unsigned char* data, int block)
{
    Record("Standard_Write", {reader, opcode, lock, block}, data, kT55x7BlockBytes);
    return g_script->t55x7Status;
}

int READER_CALL Protected_Write(int reader, int opcode, unsigned char* password, int lock, unsigned char* data, int block)
{
    // Bypasses Record, which takes a single buffer, to keep password and data in one record of 8
    // bytes.
    g_script->calls.push_back({"Protected_Write", {reader, opcode, lock, block}, Concatenated(password, data)});
    return g_script->t55x7Status;
}

int READER_CALL Reset_Command(int reader)
{
    Record("Reset_Command", {reader});
    return g_script->t55x7Status;
}

int READER_CALL Wake_Up(int reader, unsigned char* password)
{
    Record("Wake_Up", {reader}, password, kPasswordBytes);
    return g_script->t55x7Status;
}

int READER_CALL Direct_Access(int reader, int opcode, int block)
{
    Record("Direct_Access", {reader, opcode, block});
    return g_script->t55x7Status;
}

int READER_CALL Direct_Access_PWD(int reader, int opcode, unsigned char* password, int block)
{
    Record("Direct_Access_PWD", {reader, opcode, block}, password, kPasswordBytes);
    return g_script->t55x7Status;
}

int READER_CALL Page_Regular_Read(int reader, int opcode)
{
    Record("Page_Regular_Read", {reader, opcode});
    return g_script->t55x7Status;
}

// The table as the constructor found it, kept for the destructor.
ReaderEntryTable g_saved;

constexpr int kAnimalRecordBytes = 12;
constexpr int kAnimalAnswerBytes = 15;

int READER_CALL ReadAnimalID(int reader, unsigned char* result)
{
    CScriptedReader& s = *g_script;
    Record("ReadAnimalID", {reader});
    if (!s.failNextReads.empty()) {
        const int status = s.failNextReads.front();
        s.failNextReads.pop_front();
        return status;
    }
    if (!s.animal)
        return s.noTagStatus;
    std::copy_n(s.animal->begin(), kAnimalAnswerBytes, result);
    return Overrun(result + kAnimalAnswerBytes);
}

int WriteAnimalRecord(const char* entry, int reader, unsigned char* record)
{
    CScriptedReader& s = *g_script;
    Record(entry, {reader}, record, kAnimalRecordBytes);
    if (s.animal && s.writable) {
        // The 12 record bytes land around a gap in the 15-byte answer: bytes 0, 10 and 11 keep
        // what the test put there.
        std::copy_n(record, 9, s.animal->begin() + 1);
        std::copy_n(record + 9, 3, s.animal->begin() + 12);
    }
    return 0;
}

int READER_CALL WriteAnimalID(int reader, unsigned char* record) { return WriteAnimalRecord("WriteAnimalID", reader, record); }
int READER_CALL HITAG_AnimalTag(int reader, unsigned char* record) { return WriteAnimalRecord("HITAG_AnimalTag", reader, record); }
int READER_CALL ATA5567_WriteAnimalID(int reader, unsigned char* record)
{
    return WriteAnimalRecord("ATA5567_WriteAnimalID", reader, record);
}

constexpr int kHitagResultBytes = 8;
constexpr int kHitagPageBytes = 4;

// Common end of the three HITAG reads, called after each has recorded itself. With page 2 holding
// 01 02 03 04 and header 0, the buffer becomes 00 01 02 03 04 DD DD DD.
int AnswerHitagPage(int status, int page, unsigned char* result)
{
    if (status != 0)
        return status;
    Bytes stored = g_script->hitagPages[page];
    stored.resize(kHitagPageBytes);
    result[0] = g_script->tagHeader;
    std::copy(stored.begin(), stored.end(), result + 1);
    std::fill(result + 1 + kHitagPageBytes, result + kHitagResultBytes, CScriptedReader::kHitagReadTail);
    return Overrun(result + kHitagResultBytes);
}

int READER_CALL HITAG_Request(int reader, unsigned char* result)
{
    Record("HITAG_Request", {reader});
    return AnswerHitagPage(g_script->hitagRequestStatus, 0, result);
}

int READER_CALL HITAG_Select(int reader, unsigned char* result)
{
    Record("HITAG_Select", {reader});
    // Select does not look for an earlier Request; a test that cares about the order checks the
    // recorded calls.
    return AnswerHitagPage(g_script->hitagSelectStatus, 1, result);
}

int READER_CALL HITAG_ReadPage(int reader, int page, unsigned char* result)
{
    Record("HITAG_ReadPage", {reader, page});
    return AnswerHitagPage(StatusOfWord(g_script->hitagReadStatus, page), page, result);
}

int READER_CALL HITAG_WritePage(int reader, int page, unsigned char* data)
{
    Record("HITAG_WritePage", {reader, page}, data, kHitagPageBytes);
    const int status = StatusOfWord(g_script->hitagWriteStatus, page);
    if (status == 0)
        g_script->hitagPages[page] = Bytes(data, data + kHitagPageBytes);
    return status;
}

} // namespace

CScriptedReader::CScriptedReader()
{
    g_script = this;
    g_saved = g_readerEntries;
    // Emptied after saving and before filling, so an entry not assigned below does not keep a
    // function from the earlier table.
    g_readerEntries = ReaderEntryTable{};
    g_readerEntries.ReadEM4001 = ReadEM4001;
    g_readerEntries.WriteEM4001 = WriteEM4001;
    g_readerEntries.HITAG_EM4001 = HITAG_EM4001;
    g_readerEntries.ATA5567_WriteEM4001 = ATA5567_WriteEM4001;
    g_readerEntries.EM4305Login = EM4305Login;
    g_readerEntries.EM4305Write = EM4305Write;
    g_readerEntries.SysBeep = SysBeep;
    g_readerEntries.EM4305Read = EM4305Read;
    g_readerEntries.SysSetEncoderRate = SysSetEncoderRate;
    g_readerEntries.T55x7_Read = T55x7_Read;
    g_readerEntries.Standard_Write = Standard_Write;
    g_readerEntries.Protected_Write = Protected_Write;
    g_readerEntries.Reset_Command = Reset_Command;
    g_readerEntries.Wake_Up = Wake_Up;
    g_readerEntries.Direct_Access = Direct_Access;
    g_readerEntries.Direct_Access_PWD = Direct_Access_PWD;
    g_readerEntries.Page_Regular_Read = Page_Regular_Read;
    g_readerEntries.ReadAnimalID = ReadAnimalID;
    g_readerEntries.WriteAnimalID = WriteAnimalID;
    g_readerEntries.HITAG_AnimalTag = HITAG_AnimalTag;
    g_readerEntries.ATA5567_WriteAnimalID = ATA5567_WriteAnimalID;
    g_readerEntries.HITAG_Request = HITAG_Request;
    g_readerEntries.HITAG_Select = HITAG_Select;
    g_readerEntries.HITAG_ReadPage = HITAG_ReadPage;
    g_readerEntries.HITAG_WritePage = HITAG_WritePage;
}

CScriptedReader::~CScriptedReader()
{
    // Restores the whole table, so later callers no longer reach functions that depend on
    // g_script.
    g_readerEntries = g_saved;
    g_script = nullptr;
}

// Returns copies, which stay valid after a test clears calls.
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

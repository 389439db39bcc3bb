#pragma once
// The simulated reader's trace, as the driver reads it after (or during) a run: one call
// per line, "<seconds> <entry>[ injected][ name=value...] -> <status>[ name=value...] tag=<n>:<kind>".
#include <map>
#include <string>
#include <vector>

struct STraceCall {
    std::string entry;
    bool injected = false;
    bool ok = false;                           // status 00
    std::map<std::string, std::string> values; // inputs and outputs by name
    int tag = 0;                               // number of the tag in the field, 0 for none
};

// What a tag holds after the last write into it.
struct STagMemory {
    std::string words;  // memory words joined by '-'
    std::string em4001; // the EM4001 ID it reads as, empty if none
    std::string locked; // the numbers of the words whose lock bit is set, joined by ','
};

struct SReaderTrace {
    std::vector<STraceCall> calls;
    std::map<int, STagMemory> finalMemory; // by tag number
    std::vector<std::string> faults;       // overlapping calls the reader refused
};

SReaderTrace ParseReaderTrace(const std::string& text);

// A tag counted by a batch: the beep that counted it and the verified read just before.
struct SCountedTag {
    int tag = 0;
    std::string id; // ten hexadecimal digits
};

// The batch's counted tags as the trace shows them: every SysBeep after the Connect beep
// must follow a successful ReadEM4001 of an ID that a successful ATA5567_WriteEM4001 wrote
// into that same tag before; a beep that does not is reported as the step's failure.
std::vector<SCountedTag> CountedTagsInTrace(const SReaderTrace& trace, const std::wstring& step);

std::wstring Widen(const std::string& text);

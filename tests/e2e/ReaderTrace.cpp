#include "tests/e2e/ReaderTrace.h"

#include "tests/e2e/StepFailure.h"

#include <sstream>
#include <utility>

std::wstring Widen(const std::string& text) { return {text.begin(), text.end()}; }

SReaderTrace ParseReaderTrace(const std::string& text)
{
    SReaderTrace trace;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string time, entry;
        if (!(words >> time >> entry) || time[0] == '#')
            continue;
        if (entry == "FAULT") {
            trace.faults.push_back(line);
            continue;
        }
        if (entry == "TAG") {
            std::string tag;
            words >> tag;
            STagMemory memory;
            for (std::string word; words >> word;) {
                if (word.starts_with("memory="))
                    memory.words = word.substr(7);
                else if (word.starts_with("em4001="))
                    memory.em4001 = word.substr(7);
                else if (word.starts_with("locked="))
                    memory.locked = word.substr(7);
            }
            trace.finalMemory[std::stoi(tag.substr(0, tag.find(':')))] = memory;
            continue;
        }
        STraceCall call;
        call.entry = entry;
        bool afterArrow = false;
        for (std::string word; words >> word;) {
            if (word == "injected") {
                call.injected = true;
            } else if (word == "->") {
                afterArrow = true;
                words >> word;
                call.ok = word == "00";
            } else if (const auto equals = word.find('='); equals != std::string::npos) {
                call.values[word.substr(0, equals)] = word.substr(equals + 1);
            }
        }
        if (!afterArrow)
            continue; // a line cut short while the program was still writing it
        const std::string& tag = call.values["tag"];
        call.tag = tag == "none" || tag.empty() ? 0 : std::stoi(tag.substr(0, tag.find(':')));
        trace.calls.push_back(call);
    }
    return trace;
}

std::vector<SCountedTag> CountedTagsInTrace(const SReaderTrace& trace, const std::wstring& step)
{
    std::vector<SCountedTag> counted;
    std::map<int, std::string> writtenInto; // tag -> ID its last successful write carried
    const STraceCall* previous = nullptr;
    bool connectBeepSeen = false;
    for (const STraceCall& call : trace.calls) {
        const STraceCall* before = std::exchange(previous, &call);
        if (call.entry == "ATA5567_WriteEM4001" && call.ok) {
            writtenInto[call.tag] = call.values.at("id");
        } else if (call.entry == "SysBeep") {
            if (!connectBeepSeen) {
                connectBeepSeen = true;
                continue;
            }
            const std::wstring which = L"counted tag " + std::to_wstring(counted.size() + 1);
            if (!before || before->entry != "ReadEM4001" || !before->ok)
                Fail(step, which + L": a beep right after a successful read-back",
                     L"a beep after " + (before ? Widen(before->entry) + (before->ok ? L"" : L" (failed)") : L"nothing"));
            const STraceCall* lastRead = before;
            // The read's result is the reader's length byte, then the five ID bytes.
            const std::string id = lastRead->values.at("result").substr(2);
            const auto written = writtenInto.find(lastRead->tag);
            if (written == writtenInto.end() || written->second != id)
                Fail(step, which + L": ID " + Widen(id) + L" written into tag " + std::to_wstring(lastRead->tag),
                     written == writtenInto.end() ? L"no successful write into that tag"
                                                  : L"the last write carried " + Widen(written->second));
            counted.push_back({lastRead->tag, id});
        }
    }
    return counted;
}

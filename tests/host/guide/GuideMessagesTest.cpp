// Every text an operator may have to look up (each bilingual text, and each text a message
// box shows) is quoted in the message tables of both guides, so that the tables grow with
// the program. A text put together from pieces is found when every piece is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of the program's own sources (the simulator and the tests say nothing to operators).
const char* const kProgramFolders[] = {"app", "batch", "common", "framework", "ledger", "pages", "program", "reader"};
// Calls whose every literal argument a message box shows.
const char* const kBoxCalls[] = {"AppMessageBox", "Warn", "RefuseOpcode"};
// Calls whose literals name a font, not a text.
const char* const kFontCalls[] = {"CreatePointFont"};

struct SGuide {
    const char* file;
    const char* messagesHeading;
};
const SGuide kGuides[] = {{"docs/guide.md", "## Messages and errors"},
                          {"docs/guide.zh-CN.md", "## 提示信息与处理方法"}};

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A CJK ideograph (U+4E00 to U+9FFF) in UTF-8: a lead byte E4 to E9.
bool HasChinese(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0xE4 && c <= 0xE9)
            return true;
    }
    return false;
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

struct SLiteral {
    std::string text;      // with its escapes resolved
    std::string callName;  // the function whose argument list holds it, if any
};

// The string literals of one source file, outside comments, with the call each stands in.
std::vector<SLiteral> ReadLiterals(const std::string& source)
{
    std::vector<SLiteral> literals;
    std::vector<std::string> calls; // the names before the open parentheses, innermost last
    std::string word;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i + 2) + 1;
        } else if (c == '\'' && !(i > 0 && std::isdigit(static_cast<unsigned char>(source[i - 1])))) {
            // A character literal (a quote after a digit separates digits: 1'000).
            for (++i; i < source.size() && source[i] != '\''; ++i)
                i += source[i] == '\\';
        } else if (c == '"') {
            std::string text;
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                if (source[i] != '\\') {
                    text += source[i];
                    continue;
                }
                ++i;
                text += source[i] == 'n' ? '\n' : source[i] == 't' ? '\t' : source[i];
            }
            std::string call;
            for (const std::string& name : calls) {
                if (!name.empty())
                    call = name;
            }
            literals.push_back({text, call});
        } else if (c == '(') {
            calls.push_back(word);
        } else if (c == ')' && !calls.empty()) {
            calls.pop_back();
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
            word += c;
        else if (c != ' ')
            word.clear();
    }
    return literals;
}

template <size_t N>
bool IsOneOf(const std::string& name, const char* const (&calls)[N])
{
    return std::find(std::begin(calls), std::end(calls), name) != std::end(calls);
}

// Each operator text of the program, with the file it is in.
std::set<std::pair<std::string, std::string>> OperatorTexts()
{
    const fs::path root = KORVEL_SOURCE_DIR;
    std::set<std::pair<std::string, std::string>> texts;
    for (const char* folder : kProgramFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp")
                continue;
            for (const SLiteral& literal : ReadLiterals(ReadFile(entry.path()))) {
                const std::string text = Trimmed(literal.text);
                if (text.empty() || IsOneOf(literal.callName, kFontCalls))
                    continue;
                if (HasChinese(text) || IsOneOf(literal.callName, kBoxCalls))
                    texts.insert({text, fs::relative(entry.path(), root).generic_string()});
            }
        }
    }
    return texts;
}

// The table rows of a guide's messages section.
std::string MessageTables(const SGuide& guide)
{
    std::istringstream text(ReadFile(fs::path(KORVEL_SOURCE_DIR) / guide.file));
    std::string rows;
    bool inSection = false;
    for (std::string line; std::getline(text, line);) {
        if (line.starts_with("## "))
            inSection = line == guide.messagesHeading;
        else if (inSection && line.starts_with("|"))
            rows += line + "\n";
    }
    return rows;
}

TEST(GuideMessages, TheProgramsTextsAreFound)
{
    const auto texts = OperatorTexts();
    // The bilingual texts alone are many dozens; a handful means the sources were not read.
    EXPECT_GT(texts.size(), 60u);
    for (const SGuide& guide : kGuides)
        EXPECT_GT(MessageTables(guide).size(), 1000u) << guide.file;
}

TEST(GuideMessages, EveryOperatorTextIsInBothGuidesTables)
{
    const auto texts = OperatorTexts();
    for (const SGuide& guide : kGuides) {
        const std::string tables = MessageTables(guide);
        std::string missing;
        for (const auto& [text, file] : texts) {
            if (tables.find(text) == std::string::npos)
                missing += "\n  " + file + ": \"" + text + "\"";
        }
        EXPECT_TRUE(missing.empty()) << guide.file << " lacks in its message tables:" << missing;
    }
}

} // namespace

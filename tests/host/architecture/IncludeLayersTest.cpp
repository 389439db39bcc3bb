// The program's layers, as its #include lines show them: a folder includes only
// its own files and those of lower layers, and no unit (a header with its source
// file) reaches itself again through what it includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first. Folders of one layer never include each other.
const std::map<std::string, int> kLayers = {
    {"framework", 0}, {"res", 1},   {"common", 2}, {"reader", 3}, {"ledger", 4},
    {"batch", 5},     {"overview", 5}, {"pages", 6}, {"app", 6}, {"program", 7},
};

using Graph = std::map<std::string, std::set<std::string>>;

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.find('/'));
}

// The program's units and the units each includes, named by their paths from the
// source root without extension (the project includes by such paths; a bare name
// is beside the includer).
Graph ReadIncludes()
{
    const fs::path root = KORVEL_SOURCE_DIR;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    Graph graph;
    for (const auto& [folder, layer] : kLayers) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".rc")
                continue;
            const std::string from = fs::relative(entry.path(), root).replace_extension().generic_string();
            std::set<std::string>& targets = graph[from];
            std::ifstream file(entry.path());
            std::string line;
            std::smatch match;
            while (std::getline(file, line)) {
                if (!std::regex_search(line, match, include))
                    continue;
                const std::string named = match[1];
                const bool fromRoot = fs::exists(root / named);
                const fs::path to = fromRoot ? fs::path(named) : fs::path(from).parent_path() / named;
                const std::string unit = fs::path(to).replace_extension().generic_string();
                if (unit != from)
                    targets.insert(unit);
            }
        }
    }
    return graph;
}

TEST(IncludeLayers, SourcesAreFound)
{
    const Graph graph = ReadIncludes();
    for (const auto& [folder, layer] : kLayers) {
        const bool found = std::any_of(graph.begin(), graph.end(), [&](const auto& node) { return FolderOf(node.first) == folder; });
        EXPECT_TRUE(found) << folder;
    }
}

TEST(IncludeLayers, EveryIncludeGoesToItsOwnFolderOrALowerLayer)
{
    std::vector<std::string> wrong;
    for (const auto& [from, targets] : ReadIncludes()) {
        const std::string fromFolder = FolderOf(from);
        for (const std::string& to : targets) {
            const std::string toFolder = FolderOf(to);
            const auto layer = kLayers.find(toFolder);
            if (layer == kLayers.end() || toFolder == fromFolder)
                continue;
            if (layer->second >= kLayers.at(fromFolder))
                wrong.push_back(from + " -> " + to);
        }
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

// The batch engine and the series build and are tested natively: no Windows header there.
TEST(IncludeLayers, TheBatchFolderIsPortable)
{
    const std::regex windows(R"re(^\s*#\s*include\s*<(windows|winuser|shlobj|commctrl)\.h>)re", std::regex::icase);
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVEL_SOURCE_DIR) / "batch")) {
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            if (std::regex_search(line, windows))
                found.push_back(entry.path().filename().string() + ": " + line);
        }
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(IncludeLayers, NoUnitReachesItselfThroughItsIncludes)
{
    const Graph graph = ReadIncludes();
    enum class State { Unvisited, OnPath, Done };
    std::map<std::string, State> state;
    std::vector<std::string> path;
    std::vector<std::string> loop;
    const std::function<bool(const std::string&)> visit = [&](const std::string& file) {
        state[file] = State::OnPath;
        path.push_back(file);
        if (const auto node = graph.find(file); node != graph.end()) {
            for (const std::string& next : node->second) {
                if (state[next] == State::OnPath) {
                    loop.assign(std::find(path.begin(), path.end(), next), path.end());
                    loop.push_back(next);
                    return true;
                }
                if (state[next] == State::Unvisited && visit(next))
                    return true;
            }
        }
        path.pop_back();
        state[file] = State::Done;
        return false;
    };
    for (const auto& [file, targets] : graph) {
        if (state[file] == State::Unvisited && visit(file))
            break;
    }
    EXPECT_TRUE(loop.empty()) << ::testing::PrintToString(loop);
}

} // namespace

// The server under bad input: query strings made at random, a journal line cut short, a
// ledger that cannot be read. Every answer is a 200 or a 4xx with a message, and the
// server goes on answering.
#include "Journals.h"
#include "overview/JournalFolders.h"
#include "overview/OverviewServer.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class OverviewServer : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("overview-server-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        journals::Write(m_folder, "PC1", "COM3",
                        {{"run start", "2026-12-17T08:00:00"},
                         {"reserved", "2026-12-17T08:00:01", 1, "0100000001", "ids.txt", 1},
                         {"counted", "2026-12-17T08:00:02", 1, "0100000001", "ids.txt", 1}});
        m_overview.emplace(std::make_unique<CJournalFolders>(std::vector{m_folder}), 10);
        m_overview->Refresh();
        ServeOverview(m_server, *m_overview, [] { return *ParseLocalTime("2026-12-17T08:30"); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    void TearDown() override
    {
        m_server.stop();
        m_thread.join();
        fs::remove_all(m_folder);
    }

    httplib::Result Get(const std::string& target)
    {
        httplib::Client client("127.0.0.1", m_port);
        return client.Get(target);
    }
    nlohmann::json Figures()
    {
        const httplib::Result answer = Get("/api/overview");
        EXPECT_TRUE(answer && answer->status == 200);
        return answer ? nlohmann::json::parse(answer->body) : nlohmann::json();
    }

    fs::path m_folder;
    std::optional<COverview> m_overview;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace

TEST_F(OverviewServer, BadQueriesGetA400WithAMessage)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/api/export?format=xls", "csv or json"},
        {"/api/export?run=1", "computer and port"},
        {"/api/export?computer=PC1&port=COM3&run=x", "not a number"},
        {"/api/export?from=2026-13-01", "Bad time"},
        {"/api/export?from=2026-12-18&to=2026-12-17", "span is empty"},
        {"/api/export?list=a&list=b", "given twice"},
        {"/api/export?list=", "Bad parameter"},
        {"/api/search", "Give an identity"},
        {"/api/search?identity=%00%ff", "Not an identity"},
        {"/api/overview?x=1", "Unknown parameter"},
        {"/nothing", "No such page"},
    };
    for (const auto& [target, message] : cases) {
        const httplib::Result answer = Get(target);
        ASSERT_TRUE(answer) << target;
        EXPECT_GE(answer->status, 400) << target;
        EXPECT_LT(answer->status, 500) << target;
        EXPECT_NE(nlohmann::json::parse(answer->body)["error"].get<std::string>().find(message), std::string::npos)
            << target << ": " << answer->body;
    }
}

TEST_F(OverviewServer, QueriesMadeAtRandomNeverBreakIt)
{
    std::mt19937 random(26);
    const std::string paths[] = {"/", "/api/overview", "/api/search", "/api/export"};
    const std::string names[] = {"identity", "format", "list", "computer", "port", "run", "from", "to", "x", ""};
    const std::string alphabet = "0123456789abcdefABCDEF-:T =&%+@\"'<>;/\\?#\x01\xff\xe4\xb8\xad";
    for (int i = 0; i < 400; ++i) {
        std::string query;
        for (int p = static_cast<int>(random() % 4); p > 0; --p) {
            query += (query.empty() ? "" : "&") + names[random() % std::size(names)] + "=";
            for (int c = static_cast<int>(random() % 20); c > 0; --c)
                query += alphabet[random() % alphabet.size()];
        }
        const std::string target = paths[random() % std::size(paths)] + "?" + query;
        const httplib::Result answer = Get(target);
        ASSERT_TRUE(answer) << target;
        EXPECT_TRUE(answer->status == 200 || (answer->status >= 400 && answer->status < 500)) << target;
        if (answer->status >= 400 && answer->get_header_value("Content-Type").starts_with("application/json")) {
            EXPECT_FALSE(nlohmann::json::parse(answer->body)["error"].get<std::string>().empty()) << target;
        }
    }
    EXPECT_EQ(Figures()["line"]["tagsToday"], 1);
}

TEST_F(OverviewServer, ALineCutShortIsReadOnceItIsWhole)
{
    const std::string line = journals::Line("PC1", "COM3", {"counted", "2026-12-17T08:00:05", 1, "0100000002"}, 0);
    const fs::path file = m_folder / "production-2026-12-17-PC1-COM3.csv";
    std::ofstream(file, std::ios::binary | std::ios::app) << line.substr(0, 30);
    m_overview->Refresh();
    EXPECT_EQ(Figures()["stations"][0]["tagsInRun"], 1);
    std::ofstream(file, std::ios::binary | std::ios::app) << line.substr(30);
    m_overview->Refresh();
    const nlohmann::json figures = Figures();
    EXPECT_EQ(figures["stations"][0]["tagsInRun"], 2);
    EXPECT_EQ(figures["ledger"]["unreadableRows"], 0);
}

TEST_F(OverviewServer, ALedgerThatCannotBeReadIsShownAndTheServerGoesOn)
{
    COverview unreadable(
        std::make_unique<CJournalFolders>(std::vector{m_folder / "production-2026-12-17-PC1-COM3.csv"}), 10);
    unreadable.Refresh();
    const nlohmann::json figures = unreadable.Figures(0);
    EXPECT_EQ(figures["ledger"]["readable"], false);
    const std::string problem = figures["ledger"]["problem"];
    EXPECT_NE(problem.find("records folder 1"), std::string::npos) << problem;
    EXPECT_EQ(problem.find(m_folder.string()), std::string::npos) << problem;

    // The served ledger's folder goes away and comes back.
    const fs::path moved = m_folder.string() + "-moved";
    fs::rename(m_folder, moved);
    std::ofstream(m_folder) << "not a folder";
    m_overview->Refresh();
    nlohmann::json served = Figures();
    EXPECT_EQ(served["ledger"]["readable"], false);
    EXPECT_EQ(served["stations"][0]["tagsInRun"], 1); // what was read stays shown
    fs::remove(m_folder);
    fs::rename(moved, m_folder);
    m_overview->Refresh();
    EXPECT_EQ(Figures()["ledger"]["readable"], true);
}

// The shipment export: what a spreadsheet opens by double-click (byte-order mark, CR LF),
// cells that would run as formulas made plain, animal columns, list order, the selections.
#include "Journals.h"
#include "overview/JournalFolders.h"
#include "overview/Overview.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using journals::Row;
namespace fs = std::filesystem;

class ShipmentExport : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("overview-export-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        // A list counted out of order by two stations, a station whose name looks like a
        // formula, and an animal series.
        journals::Write(m_folder, "PC1", "COM3",
                        {{"reserved", "2026-12-17T08:00:01", 1, "0100000003", "+list.txt", 3},
                         {"counted", "2026-12-17T08:00:02", 1, "0100000003", "+list.txt", 3},
                         {"reserved", "2026-12-17T08:00:03", 1, "0100000001", "+list.txt", 1},
                         {"counted", "2026-12-17T08:00:04", 1, "0100000001", "+list.txt", 1},
                         {"written not verified", "2026-12-17T08:00:05", 1, "0100000004", "+list.txt", 4}},
                        480);
        journals::Write(m_folder, "=HYPERLINK(\"x\")", "COM4",
                        {{"counted", "2026-12-17T08:00:03", 2, "0100000002", "+list.txt", 2}}, 480);
        journals::Write(m_folder, "PC2", "COM5",
                        {{"counted", "2026-12-17T09:00:00", 1, "0384000000000001", "", 0, "", "900", "4886718345"},
                         {"counted", "2026-12-18T09:00:00", 1, "0384000000000002", "", 0, "", "900", "4886718346"}},
                        -60);
        m_overview.emplace(std::make_unique<CJournalFolders>(std::vector{m_folder}), 10);
        m_overview->Refresh();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
    std::optional<COverview> m_overview;
};

std::vector<std::string> Lines(const std::string& csv)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(csv.substr(at, end - at));
    return lines;
}

} // namespace

TEST_F(ShipmentExport, AListIsExportedCountedOnlyInListOrderReadyForASpreadsheet)
{
    const std::string csv = m_overview->ExportCsv({.listFile = "+list.txt"});
    ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1);
    EXPECT_TRUE(csv.ends_with("\r\n"));
    const std::vector<std::string> lines = Lines(csv.substr(3));
    ASSERT_EQ(lines.size(), 4u) << csv;
    EXPECT_EQ(lines[0], "标识（十六进制）/Identity (hex),十进制/Decimal,国家代码/Country code,国家编号/National number,"
                        "清单行/List line,时间/Time,计算机/Computer,端口/Port");
    // The identity as a text, so that its leading zero stays.
    EXPECT_EQ(lines[1], "\"=\"\"0100000001\"\"\",4294967297,,,2,2026-12-17T16:00:04.000+08:00,PC1,COM3");
    // The station's name would run as a formula: it is written as text, quoted as CSV quotes.
    EXPECT_EQ(lines[2],
              "\"=\"\"0100000002\"\"\",4294967298,,,3,2026-12-17T16:00:03.000+08:00,\"'=HYPERLINK(\"\"x\"\")\",COM4");
    EXPECT_EQ(lines[3], "\"=\"\"0100000003\"\"\",4294967299,,,4,2026-12-17T16:00:02.000+08:00,PC1,COM3");
}

TEST_F(ShipmentExport, FormulaCellsAreMadeText)
{
    for (const std::string start : {"=", "+", "-", "@"})
        EXPECT_EQ(SpreadsheetCell(start + "1+1"), "'" + start + "1+1");
    EXPECT_EQ(SpreadsheetCell("a=1"), "a=1");
    EXPECT_EQ(SpreadsheetCell(""), "");
}

TEST_F(ShipmentExport, AnimalTagsHaveTheirCountryAndNationalCodesAndNoDecimal)
{
    const std::vector<std::string> lines = Lines(m_overview->ExportCsv({.computer = "PC2", .port = "COM5", .run = 1}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "\"=\"\"0384000000000001\"\"\",,900,4886718345,,2026-12-17T08:00:00.000-01:00,PC2,COM5");
    const nlohmann::json json = m_overview->ExportJson({.computer = "PC2"});
    ASSERT_EQ(json["tags"].size(), 2u);
    EXPECT_EQ(json["tags"][1]["countryCode"], 900);
    EXPECT_EQ(json["tags"][1]["nationalCode"], "4886718346");
    EXPECT_FALSE(json["tags"][1].contains("decimal"));
}

TEST_F(ShipmentExport, ASpanTakesTheTagsCountedWithinItOnTheStationsClocks)
{
    // The animal tags were counted at 08:00 on the clock of their station (UTC-1), the list's
    // at 16:00 on theirs (UTC+8); a span ends before its end.
    const auto from = ParseLocalTime("2026-12-17T08:00");
    const auto to = ParseLocalTime("2026-12-18T08:00");
    const nlohmann::json json = m_overview->ExportJson({.fromLocalMs = from, .toLocalMs = to});
    ASSERT_EQ(json["tags"].size(), 4u) << json.dump(2);
    EXPECT_EQ(json["tags"][3]["identity"], "0384000000000001"); // in the order counted
    const auto afternoon = ParseLocalTime("2026-12-17T16:00:03");
    EXPECT_EQ(m_overview->ExportJson({.fromLocalMs = afternoon, .toLocalMs = to})["tags"].size(), 2u);
    EXPECT_EQ(m_overview->ExportJson({.listFile = "no such list"})["tags"].size(), 0u);
}

TEST_F(ShipmentExport, SearchFindsAnIdentitysRowsByHexOrByItsAnimalCodes)
{
    const nlohmann::json rows = m_overview->Search("0100000003").value()["rows"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["state"], "reserved");
    EXPECT_EQ(rows[1]["state"], "counted");
    EXPECT_EQ(rows[1]["computer"], "PC1");
    EXPECT_EQ(rows[1]["listLine"], 4);
    EXPECT_EQ(m_overview->Search("038400000000000a").value()["rows"].size(), 0u);
    for (const std::string animal : {"900 4886718345", "900-4886718345", "900004886718345"}) {
        const nlohmann::json found = m_overview->Search(animal).value()["rows"];
        ASSERT_EQ(found.size(), 1u) << animal;
        EXPECT_EQ(found[0]["identity"], "0384000000000001");
    }
    for (const std::string bad : {"", "01000000G3", "90 4886718345", "900 1234567890123"})
        EXPECT_FALSE(m_overview->Search(bad)) << bad;
}

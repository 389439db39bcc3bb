#pragma once
// Journal files for the overview's tests, written as the stations write them: one file per
// computer, reader port and day, a header line, then one CSV line per row.
#include "ledger/Journal.h"
#include "overview/LocalTime.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace journals {

// One journal row: its kind as the journal names it, its UTC time "YYYY-MM-DDTHH:MM:SS", its
// run, and what the kind carries.
struct Row {
    std::string kind;
    std::string time;
    long long run = 1;
    std::string identity = "";
    std::string listFile = "";
    long long listEntry = 0; // 0: none; the list line is the entry's number plus one
    std::string note = "";
    std::string country = "", national = "";
};

inline std::string Line(const std::string& computer, const std::string& port, const Row& row, int offsetMinutes)
{
    const bool list = row.listEntry > 0;
    const std::string page = row.country.empty() ? "Write EM4001 Format" : "Write AnimalID Format";
    std::vector<std::string> fields = {row.time + ".000Z",
                                       computer,
                                       port,
                                       page,
                                       "T55X7",
                                       row.identity,
                                       row.country,
                                       row.national,
                                       "",
                                       list ? std::to_string(row.listEntry) : "",
                                       row.listFile,
                                       std::to_string(row.run),
                                       "1.0.1",
                                       "",
                                       list ? std::to_string(row.listEntry + 1) : "",
                                       "",
                                       row.kind,
                                       row.note};
    fields[15] = LocalIsoTime(*ParseLocalTime(row.time), offsetMinutes);
    std::string line;
    for (const std::string& field : fields)
        line += (line.empty() ? "" : ",") + CsvField(field);
    return line + "\r\n";
}

// Writes the rows of one computer's reader port into the folder, in the day's file of each row.
inline void Write(const std::filesystem::path& folder, const std::string& computer, const std::string& port,
                  const std::vector<Row>& rows, int offsetMinutes = 0)
{
    std::filesystem::create_directories(folder);
    for (const Row& row : rows) {
        const auto file = folder / ("production-" + row.time.substr(0, 10) + "-" + computer + "-" + port + ".csv");
        const bool fresh = !std::filesystem::exists(file);
        std::ofstream out(file, std::ios::binary | std::ios::app);
        if (fresh)
            out << JournalHeaderLine();
        out << Line(computer, port, row, offsetMinutes);
    }
}

} // namespace journals

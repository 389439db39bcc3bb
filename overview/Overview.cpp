/*
 * Moves ledger entries from the source into a record and running figures, and answers questions
 * from those two without touching the source. Refresh collects a slice with no lock held, then
 * takes the mutex to add it; Figures, Search and the exports take the same mutex for as long as
 * they read. An answer therefore sees whole slices, with record and figures in step. Search reads
 * its text as an animal's codes first and as hexadecimal digits second.
 */
#include "overview/Overview.h"

#include "overview/LedgerRows.h"
#include "overview/LocalTime.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// A slice of journal text read while answers wait: about 50 ms of reading.
constexpr std::size_t kSliceBytes = 4 << 20;

// These words go out as the "state" of a found row. They are literals, so the views returned stay
// valid for the whole run; a value outside the enumeration gives an empty view.
std::string_view KindName(LineRowKind kind)
{
    switch (kind) {
    case LineRowKind::Reserved:
        return "reserved";
    case LineRowKind::Counted:
        return "counted";
    case LineRowKind::WrittenNotVerified:
        return "written not verified";
    case LineRowKind::Released:
        return "released";
    case LineRowKind::RunStart:
        return "run start";
    case LineRowKind::RunStop:
        return "run stop";
    case LineRowKind::Override:
        return "override";
    }
    return {};
}

// Characters are passed as unsigned char because the ctype tests are undefined for negative
// values, which bytes of non-ASCII text can be. Empty text fails, although all_of alone would
// accept it.
bool AllOf(std::string_view text, int (*test)(int))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [test](unsigned char c) { return test(c) != 0; });
}

// "999 123456789012", "999-123456789012" or "999123456789012": the country code, then the national code.
std::optional<std::pair<int, std::int64_t>> AnimalCodes(std::string_view text)
{
    std::string_view country, national;
    // The text is cut at the first space or hyphen. A second one stays in the national part and
    // fails the digit test below.
    if (const std::size_t gap = text.find_first_of(" -"); gap != std::string_view::npos) {
        country = text.substr(0, gap);
        national = text.substr(gap + 1);
    } else if (text.size() == 15 && AllOf(text, isdigit)) {
        // Without a separator the first three of fifteen digits are the country code:
        // "999123456789012" gives 999 and 123456789012.
        country = text.substr(0, 3);
        national = text.substr(3);
    }
    // Text of neither form leaves the country empty and is refused by its length. The limits of
    // three and twelve digits also mean that the conversions below cannot overflow.
    if (country.size() != 3 || national.empty() || national.size() > 12 || !AllOf(country, isdigit) ||
        !AllOf(national, isdigit))
        return std::nullopt;
    // Leading zeros drop out in the conversion, so "999 000000012345" looks for national code
    // 12345.
    std::pair<int, std::int64_t> codes;
    std::from_chars(country.data(), country.data() + country.size(), codes.first);
    std::from_chars(national.data(), national.data() + national.size(), codes.second);
    return codes;
}

} // namespace

COverview::COverview(std::unique_ptr<CLedgerSource> source, int silentMinutes)
    : m_source(std::move(source)), m_figures(silentMinutes)
{
}

// The source is used outside the mutex, so two calls must not run at the same time. The loop goes
// on until the source says that nothing more is waiting, and the lock is given up after each slice
// so that waiting answers can get in.
void COverview::Refresh()
{
    std::vector<LedgerEntry> slice;
    for (bool more = true; more;) {
        slice.clear();
        std::optional<std::string> failure;
        // The sink just copies entries aside; turning them into rows needs the shared text table
        // and so waits for the lock.
        more = m_source->ReadSome([&slice](const LedgerEntry& entry) { slice.push_back(entry); }, kSliceBytes, failure);
        const std::lock_guard lock(m_mutex);
        for (const LedgerEntry& entry : slice) {
            // The conversion is given the record's own text table, since a row holds numbers into
            // it. An entry that gives no row is left out of both figures and record.
            if (std::optional<LineRow> row = LineRowOf(entry, m_record.Texts())) {
                // The figures come first because the next line moves the row away, leaving its
                // identity text unspecified.
                m_figures.Add(*row);
                m_record.Add(std::move(*row));
            }
        }
        // Replaced after each slice, so a read without a failure clears the earlier problem.
        m_failure = std::move(failure);
        // Copied under the lock so that Figures need not ask the source, which Refresh may be
        // using at that moment.
        m_unreadableRows = m_source->UnreadableRows();
        // Once set, this stays set: later slices do not bring it back to false.
        m_loaded = m_loaded || !more;
    }
}

nlohmann::json COverview::Figures(std::int64_t nowUtcMs) const
{
    // Held to the end, so the figures and the row count beside them belong to the same state of
    // the record.
    const std::lock_guard lock(m_mutex);
    nlohmann::json figures = m_figures.Json(nowUtcMs, m_record.Texts());
    // With no failure, "readable" is true and "problem" is an empty text, so a reader finds the
    // same keys either way.
    figures["ledger"] = {{"readable", !m_failure},
                         {"problem", m_failure.value_or("")},
                         {"loaded", m_loaded},
                         {"rows", m_record.Rows().size()},
                         {"unreadableRows", m_unreadableRows}};
    return figures;
}

std::optional<nlohmann::json> COverview::Search(std::string_view identity) const
{
    // Fifteen decimal digits are also valid hexadecimal; trying the animal form first settles that
    // they mean country and national code.
    const std::optional<std::pair<int, std::int64_t>> animal = AnimalCodes(identity);
    // Hexadecimal text may have 1 to 32 digits. This check needs no shared data and is done before
    // the lock is taken.
    if (!animal && (!AllOf(identity, isxdigit) || identity.size() > 32))
        return std::nullopt;
    // The rows found are pointers into the record, so the lock must last until their values are in
    // the JSON.
    const std::lock_guard lock(m_mutex);
    const CTextTable& texts = m_record.Texts();
    nlohmann::json rows = nlohmann::json::array();
    for (const LineRow* row : animal ? m_record.RowsOfAnimal(animal->first, animal->second) : m_record.RowsOf(identity)) {
        nlohmann::json found = {{"time", LocalIsoTime(row->utcMs, row->utcOffsetMinutes)},
                                {"computer", texts.Text(row->station)},
                                {"port", texts.Text(row->port)},
                                {"run", row->run},
                                {"state", KindName(row->kind)},
                                {"identity", row->identity},
                                {"kind", texts.Text(row->page)},
                                {"chip", texts.Text(row->chip)},
                                {"listFile", texts.Text(row->listFile)},
                                {"note", texts.Text(row->note)}};
        // Line and counter are left out when the row has none, so that the -1 marking their
        // absence does not reach the reader.
        if (row->listLine != LineRow::kNone)
            found["listLine"] = row->listLine;
        if (row->counter != LineRow::kNone)
            found["counter"] = row->counter;
        rows.push_back(std::move(found));
    }
    // An identity that is well formed but unknown gives an empty list; no value at all is kept for
    // text that is not an identity.
    return nlohmann::json{{"rows", std::move(rows)}};
}

std::string COverview::ExportCsv(const ShipmentSelection& selection) const
{
    // One lock covers both choosing the rows and writing them, since the chosen rows are looked up
    // in the same record.
    const std::lock_guard lock(m_mutex);
    return ShipmentCsv(m_record, ShipmentRows(m_record, selection));
}

nlohmann::json COverview::ExportJson(const ShipmentSelection& selection) const
{
    // Chooses rows exactly as the CSV export does, so the two formats cover the same rows for the
    // same selection and record.
    const std::lock_guard lock(m_mutex);
    return ShipmentJson(m_record, ShipmentRows(m_record, selection));
}

/*
 * Puts the overview on HTTP as four GET routes: the page, the figures, the identity search and the
 * shipment export. Each handler runs inside Answering, checks its query through Parameters, asks
 * COverview, and sends the result. A BadRequest thrown anywhere on that path becomes a 400 with
 * its message as JSON, and other exceptions go to the server's exception handler as a 500. No
 * state is kept here between requests.
 */
#include "overview/OverviewServer.h"

#include "overview/LocalTime.h"

#include <charconv>
#include <exception>
#include <initializer_list>
#include <set>
#include <string_view>

namespace {

using nlohmann::json;

// Answers with the reason a request cannot be answered.
class BadRequest {
public:
    // This type does not derive from std::exception and is caught by its own name in Answering, so
    // it gives a 400 only when thrown inside a handler wrapped there.
    explicit BadRequest(std::string message) : m_message(std::move(message)) {}
    const std::string& Message() const { return m_message; }

private:
    std::string m_message;
};

void SendJson(httplib::Response& response, const json& body, int status = 200)
{
    // The -1 given to dump below writes the JSON on one line, without indentation.
    response.status = status;
    // Texts read from the ledger that are not UTF-8 are shown replaced, never refused.
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

// All errors share this shape; the page's script shows the "error" text to the reader.
void SendError(httplib::Response& response, int status, std::string_view message)
{
    SendJson(response, json{{"error", message}}, status);
}

// The request's parameters, each named at most once and all of them known to the answer.
class Parameters {
public:
    // The whole query is checked before any value is read, so a misspelt name is refused rather
    // than quietly ignored, which could widen an export.
    Parameters(const httplib::Request& request, std::initializer_list<std::string_view> known) : m_request(request)
    {
        // The views refer to names inside the request, which stay in place while this set exists.
        std::set<std::string_view> seen;
        for (const auto& [name, value] : request.params) {
            if (std::find(known.begin(), known.end(), name) == known.end())
                throw BadRequest("未知参数/Unknown parameter: " + name);
            // The request keeps repeated names as separate entries, so the second insertion of a
            // name fails and exposes the repetition.
            if (!seen.insert(name).second)
                throw BadRequest("参数重复/Parameter given twice: " + name);
        }
    }

    // An absent parameter gives nothing, but one present without a value, as in "run=", is an
    // error. The limit of 260 counts bytes, and a Chinese character takes three of them in UTF-8.
    std::optional<std::string> Text(const char* name) const
    {
        if (!m_request.has_param(name))
            return std::nullopt;
        std::string value = m_request.get_param_value(name);
        if (value.empty() || value.size() > 260)
            throw BadRequest(std::string("参数无效/Bad parameter: ") + name);
        return value;
    }
    // Number and Time both read through Text, so its rules on absence and length hold for them
    // too.
    std::optional<std::int64_t> Number(const char* name) const
    {
        const std::optional<std::string> text = Text(name);
        if (!text)
            return std::nullopt;
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must be consumed, which refuses "12a"; a number too large for 64 bits is
        // reported by the conversion's error, and negative ones are refused as well.
        if (error != std::errc() || end != text->data() + text->size() || value < 0)
            throw BadRequest(std::string("参数不是数字/Parameter is not a number: ") + name);
        return value;
    }
    std::optional<std::int64_t> Time(const char* name) const
    {
        const std::optional<std::string> text = Text(name);
        if (!text)
            return std::nullopt;
        // The moment is on the local clock, with no offset applied, as the selection's field names
        // say.
        const std::optional<std::int64_t> time = ParseLocalTime(*text);
        if (!time)
            throw BadRequest(std::string("时间无效（应为 YYYY-MM-DD 或 YYYY-MM-DDTHH:MM）/Bad time "
                                         "(YYYY-MM-DD or YYYY-MM-DDTHH:MM): ") +
                             name);
        return time;
    }

private:
    // A reference, not a copy: a Parameters object must not outlive its request.
    const httplib::Request& m_request;
};

// Fields not named in the query stay empty in the selection. Bad values throw from the readers, so
// a selection is returned only when each one given could be read.
ShipmentSelection SelectionOf(const Parameters& parameters)
{
    ShipmentSelection selection;
    selection.listFile = parameters.Text("list");
    selection.computer = parameters.Text("computer");
    selection.port = parameters.Text("port");
    selection.run = parameters.Number("run");
    selection.fromLocalMs = parameters.Time("from");
    selection.toLocalMs = parameters.Time("to");
    // A run must come with both computer and port, while these two may be given without a run.
    if (selection.run && (!selection.computer || !selection.port))
        throw BadRequest("一次运行需指定计算机和端口/A run needs its computer and port");
    if (selection.fromLocalMs && selection.toLocalMs && *selection.toLocalMs <= *selection.fromLocalMs)
        throw BadRequest("时间段为空/The span is empty: to is not after from");
    // A day typed as "to" ends with that day.
    if (const std::optional<std::string> to = parameters.Text("to"); to && to->size() == 10)
        *selection.toLocalMs += kDayMs;
    return selection;
}

// Runs an answer, turning a bad request into its 400.
template <typename Answer>
httplib::Server::Handler Answering(Answer answer)
{
    // The answer is captured by value because the server keeps the handler long after this
    // function has returned.
    return [answer](const httplib::Request& request, httplib::Response& response) {
        try {
            // Just BadRequest is caught here; anything else passes on to the server's exception
            // handler.
            answer(request, response);
        } catch (const BadRequest& bad) {
            SendError(response, 400, bad.Message());
        }
    };
}

} // namespace

// Registers the routes and handlers but does not start listening. The overview is captured by
// reference and must outlive the server's use of these handlers; the clock function is copied into
// its handler.
void ServeOverview(httplib::Server& server, const COverview& overview, std::function<std::int64_t()> nowUtcMs)
{
    // Answers go out at once rather than wait for the browser's acknowledgement of the last one.
    server.set_tcp_nodelay(true);
    // These headers go with the answers of all routes: no-store keeps a browser from showing
    // stored figures as current, and nosniff makes it keep to the declared content type.
    server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
    server.Get("/", Answering([](const httplib::Request& request, httplib::Response& response) {
        // Built only for its check: with no known names, a query such as "/?x=1" gives a 400. The
        // page's "#identity=" part is not affected, since browsers do not send it.
        const Parameters none(request, {});
        response.set_content(kOverviewPage, "text/html; charset=utf-8");
    }));
    server.Get("/api/overview", Answering([&overview, nowUtcMs](const httplib::Request& request,
                                                                 httplib::Response& response) {
        const Parameters none(request, {});
        // The clock is read for each request, so figures that depend on the time move on even when
        // the ledger gains no rows.
        SendJson(response, overview.Figures(nowUtcMs()));
    }));
    server.Get("/api/search", Answering([&overview](const httplib::Request& request, httplib::Response& response) {
        const Parameters parameters(request, {"identity"});
        const std::optional<std::string> identity = parameters.Text("identity");
        // Three outcomes are kept apart: no identity given and text that is not an identity are
        // both 400, while an identity without rows is a normal answer with an empty list.
        if (!identity)
            throw BadRequest("请输入标识/Give an identity: identity=<hex> or <country> <national>");
        const std::optional<json> rows = overview.Search(*identity);
        if (!rows)
            throw BadRequest("不是标识（十六进制，或国家代码加国家编号）/Not an identity (hex, or country code and "
                             "national code)");
        SendJson(response, *rows);
    }));
    server.Get("/api/export", Answering([&overview](const httplib::Request& request, httplib::Response& response) {
        const Parameters parameters(request, {"format", "list", "computer", "port", "run", "from", "to"});
        // CSV is the default when no format is named; an empty "format=" is still refused by Text.
        const std::string format = parameters.Text("format").value_or("csv");
        if (format != "csv" && format != "json")
            throw BadRequest("格式应为 csv 或 json/Format is csv or json");
        // The selection is read before any header or body is set, so a bad parameter leaves no
        // half-made download behind.
        const ShipmentSelection selection = SelectionOf(parameters);
        if (format == "json") {
            SendJson(response, overview.ExportJson(selection));
            return;
        }
        // Makes the browser save the answer under this name instead of showing it. The JSON answer
        // returns earlier and goes without it.
        response.set_header("Content-Disposition", "attachment; filename=\"shipment.csv\"");
        response.set_content(overview.ExportCsv(selection), "text/csv; charset=utf-8");
    }));
    // The server calls this for error answers, including the 400s already written by Answering.
    // The test for an empty body keeps their specific messages; only bare errors, such as a 404
    // for an unknown path, get a text here.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            SendError(response, response.status, response.status == 404 ? "没有此页/No such page" : "请求无效/Bad request");
    });
    // The exception is left unnamed and its details stay out of the answer, which carries only a
    // general message.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        SendError(response, 500, "内部错误/Internal error");
    });
}

#pragma once
#include "overview/Overview.h"

#include <httplib.h>

#include <cstdint>
#include <functional>

// The overview's answers over HTTP, all read-only: the page, its figures, the search and the
// shipment export. A request it cannot answer gets a 4xx with a message saying why; nothing in
// an answer names a path, server or password of this machine.
void ServeOverview(httplib::Server& server, const COverview& overview, std::function<std::int64_t()> nowUtcMs);

// The page the server shows at "/": the figures, refreshed every few seconds, in Chinese and English.
extern const char* const kOverviewPage;

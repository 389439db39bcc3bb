// The overview's one page: it asks the server for the figures every few seconds and redraws
// them in place, so that it can stay open on the line's screen all day.
#include "overview/OverviewServer.h"

// Holds markup, styles and script in one literal, which ends at the first )page" and so must not
// contain that sequence. A timer runs refresh() every 3000 ms, and showFigures() hands the answer
// to the tables, chart and export choices. The script reads the server's JSON by key, so a key
// renamed there must be renamed here. keepOptions() rebuilds a list only when its option texts
// change, and then restores the choice if it is still offered. updateExport() writes the form's
// state into the two download links. cell() sets textContent, so ledger text is not parsed as
// markup.
const char* const kOverviewPage = R"page(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>生产概览/Production overview</title>
<style>
body { font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", "Segoe UI", sans-serif; margin: 0; background: #eef1f4; color: #1d2733; }
header { background: #23405e; color: #fff; padding: 10px 20px; display: flex; align-items: baseline; gap: 24px; flex-wrap: wrap; }
header h1 { font-size: 20px; margin: 0; }
#ledger { font-size: 14px; }
#ledger.problem { background: #b3261e; padding: 2px 8px; border-radius: 4px; }
main { padding: 16px 20px; display: grid; grid-template-columns: repeat(auto-fit, minmax(460px, 1fr)); gap: 16px; }
section { background: #fff; border-radius: 6px; padding: 12px 16px; box-shadow: 0 1px 2px rgba(0,0,0,.12); }
section.wide { grid-column: 1 / -1; }
h2 { font-size: 16px; margin: 0 0 10px; }
table { border-collapse: collapse; width: 100%; font-size: 14px; }
th, td { text-align: left; padding: 4px 8px; border-bottom: 1px solid #e2e6ea; }
th { background: #f4f6f8; font-weight: 600; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
.state { padding: 1px 8px; border-radius: 10px; color: #fff; font-size: 13px; white-space: nowrap; }
.state-running { background: #2e7d32; } .state-finished { background: #1565c0; } .state-stopped { background: #757575; }
.state-record-failure { background: #b3261e; } .state-silent { background: #e65100; }
.figures { display: flex; gap: 12px; flex-wrap: wrap; margin-bottom: 10px; }
.figure { background: #f4f6f8; border-radius: 6px; padding: 6px 12px; min-width: 110px; }
.figure b { display: block; font-size: 24px; }
.figure span { font-size: 12px; color: #52606d; }
svg text { font-size: 10px; fill: #52606d; }
svg rect.bar { fill: #3d7fbf; }
form { display: flex; gap: 8px; flex-wrap: wrap; align-items: center; margin-bottom: 8px; }
input, select, button { font: inherit; padding: 3px 6px; }
a.export { margin-right: 12px; }
.empty { color: #7b8794; }
</style>
</head>
<body>
<header>
<h1>生产概览/Production overview</h1>
<span id="now"></span>
<span id="ledger">读取中…/Reading…</span>
</header>
<main>
<section class="wide">
<h2>工作站/Stations</h2>
<table id="stations">
<thead><tr><th>计算机/Computer</th><th>端口/Port</th><th>状态/State</th><th>本次运行标签/Tags this run</th><th>最近一小时/Last hour</th><th>最后标识/Last identity</th><th>时间/When</th><th>清单/List</th></tr></thead>
<tbody></tbody>
</table>
</section>
<section>
<h2>生产线/The line <span id="day"></span></h2>
<div class="figures">
<div class="figure"><b id="tags-today">0</b><span>今日标签/Tags today</span></div>
<div class="figure"><b id="tags-this-hour">0</b><span>本小时/This hour</span></div>
<div class="figure"><b id="set-aside">0</b><span>放到一边/Set aside</span></div>
<div class="figure"><b id="overrides">0</b><span>强制写入/Overrides</span></div>
<div class="figure"><b id="passed-over">0</b><span>跳过/Passed over</span></div>
<div class="figure"><b id="unconfirmed">0</b><span>未确认/Unconfirmed</span></div>
</div>
<svg id="chart" viewBox="0 0 480 150" width="100%" role="img" aria-label="每小时标签/Tags per hour"></svg>
</section>
<section>
<h2>清单运行/List runs</h2>
<table id="lists">
<thead><tr><th>清单文件/List file</th><th>已计数/Counted</th><th>最高条目/Highest entry</th><th>未确认/Unconfirmed</th><th>工作站/Stations</th></tr></thead>
<tbody></tbody>
</table>
</section>
<section>
<h2>查找标识/Find an identity</h2>
<form id="search">
<input id="search-identity" size="28" placeholder="0100000001 或/or 999 000000012345" aria-label="标识/Identity">
<button type="submit">查找/Find</button>
</form>
<div id="search-message"></div>
<table id="search-results">
<thead><tr><th>时间/When</th><th>计算机/Computer</th><th>端口/Port</th><th>运行/Run</th><th>状态/State</th><th>标识/Identity</th><th>清单/List</th></tr></thead>
<tbody></tbody>
</table>
</section>
<section>
<h2>发货导出/Shipment export</h2>
<form id="export">
<select id="export-by" aria-label="按/By">
<option value="list">按清单/By list</option>
<option value="run">按运行/By run</option>
<option value="span">按时间段/By time span</option>
</select>
<select id="export-list" aria-label="清单/List"></select>
<select id="export-station" aria-label="工作站/Station"></select>
<input id="export-run" size="4" placeholder="运行/Run" aria-label="运行/Run">
<input id="export-from" size="16" placeholder="从/From YYYY-MM-DD" aria-label="从/From">
<input id="export-to" size="16" placeholder="到/To YYYY-MM-DD" aria-label="到/To">
</form>
<a class="export" id="export-csv" href="#">CSV</a><a class="export" id="export-json" href="#">JSON</a>
<div id="export-message"></div>
</section>
</main>
<script>
"use strict";
const stateNames = { "running": "运行中/Running", "stopped": "已停止/Stopped", "finished": "已完成/Finished",
  "record failure": "记录失败/Record failure", "silent": "无响应/Silent" };

function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text === undefined || text === null ? "" : String(text);
  if (className) td.className = className;
  return td;
}

function fill(tableId, items, addRow) {
  const body = document.querySelector("#" + tableId + " tbody");
  body.replaceChildren();
  for (const item of items) addRow(body.insertRow(), item);
  if (!items.length) {
    const td = cell(body.insertRow(), "无/None", "empty");
    td.colSpan = document.querySelectorAll("#" + tableId + " thead th").length;
  }
}

function drawChart(hours) {
  const svg = document.getElementById("chart");
  const highest = Math.max(1, ...hours);
  const parts = [];
  hours.forEach((count, hour) => {
    const height = Math.round(120 * count / highest);
    const x = 6 + hour * 19.5;
    parts.push(`<rect class="bar" x="${x}" y="${125 - height}" width="15" height="${height}"><title>${hour}:00 ${count}</title></rect>`);
    if (hour % 3 === 0) parts.push(`<text x="${x}" y="140">${hour}</text>`);
  });
  parts.push(`<text x="6" y="10">${highest}</text>`);
  svg.innerHTML = parts.join("");
}

let exportShown = false;
function showFigures(figures) {
  const ledger = document.getElementById("ledger");
  ledger.className = figures.ledger.readable ? "" : "problem";
  ledger.textContent = figures.ledger.readable
    ? `账本/Ledger: ${figures.ledger.rows} 行/rows` + (figures.ledger.loaded ? "" : " (读取中/reading…)")
    : `账本无法读取/Ledger cannot be read: ${figures.ledger.problem}`;
  document.getElementById("now").textContent = figures.line.now.substring(0, 19).replace("T", " ");
  document.getElementById("day").textContent = figures.line.day;
  for (const [id, value] of [["tags-today", figures.line.tagsToday], ["tags-this-hour", figures.line.tagsThisHour],
      ["set-aside", figures.line.setAside], ["overrides", figures.line.overrides],
      ["passed-over", figures.line.passedOver], ["unconfirmed", figures.line.unconfirmed]])
    document.getElementById(id).textContent = value;
  fill("stations", figures.stations, (row, s) => {
    row.dataset.station = s.computer + "/" + s.port;
    cell(row, s.computer); cell(row, s.port);
    const state = document.createElement("span");
    state.className = "state state-" + s.state.replace(" ", "-");
    state.dataset.state = s.state;
    state.textContent = stateNames[s.state] || s.state;
    row.insertCell().appendChild(state);
    cell(row, s.tagsInRun, "number tags-in-run"); cell(row, s.tagsLastHour, "number");
    cell(row, s.lastIdentity); cell(row, s.lastTime.substring(0, 19).replace("T", " ")); cell(row, s.listFile);
  });
  drawChart(figures.line.tagsByHour);
  fill("lists", figures.lists, (row, l) => {
    row.dataset.list = l.file;
    cell(row, l.file); cell(row, l.counted, "number list-counted"); cell(row, l.highestEntry, "number");
    cell(row, l.unconfirmed.map(u => `${u.line}: ${u.identity}`).join(", ")); cell(row, l.stations.join(", "));
  });
  // With no list run, the export starts by time span.
  if (!exportShown && !figures.lists.length) document.getElementById("export-by").value = "span";
  exportShown = true;
  keepOptions("export-list", figures.lists.map(l => [l.file, l.file]));
  keepOptions("export-station", [["", "全部工作站/All stations"]].concat(
    figures.stations.map(s => [s.computer + "\u0000" + s.port, s.computer + "/" + s.port])));
  updateExport();
}

function keepOptions(id, options) {
  const select = document.getElementById(id);
  const chosen = select.value;
  const texts = options.map(o => o[1]).join("\n");
  if (select.dataset.texts === texts) return;
  select.dataset.texts = texts;
  select.replaceChildren(...options.map(([value, text]) => new Option(text, value)));
  if (options.some(o => o[0] === chosen)) select.value = chosen;
}

function updateExport() {
  const by = document.getElementById("export-by").value;
  const show = { "export-list": by === "list", "export-station": by !== "list", "export-run": by === "run",
                 "export-from": by === "span", "export-to": by === "span" };
  for (const [id, shown] of Object.entries(show)) document.getElementById(id).hidden = !shown;
  const query = new URLSearchParams();
  const station = document.getElementById("export-station").value;
  if (by === "list") query.set("list", document.getElementById("export-list").value);
  if (by !== "list" && station) {
    const [computer, port] = station.split("\u0000");
    query.set("computer", computer);
    query.set("port", port);
  }
  if (by === "run") query.set("run", document.getElementById("export-run").value.trim());
  for (const name of ["from", "to"]) {
    const value = document.getElementById("export-" + name).value.trim();
    if (by === "span" && value) query.set(name, value);
  }
  for (const format of ["csv", "json"]) {
    query.set("format", format);
    document.getElementById("export-" + format).href = "api/export?" + query.toString();
  }
}

async function refresh() {
  try {
    const response = await fetch("api/overview", { cache: "no-store" });
    if (!response.ok) throw new Error((await response.json()).error);
    showFigures(await response.json());
  } catch (error) {
    const ledger = document.getElementById("ledger");
    ledger.className = "problem";
    ledger.textContent = "概览服务无响应/The overview does not answer: " + error.message;
  }
}

// A link may name the identity to find: "#identity=0100000001".
async function search() {
  const identity = document.getElementById("search-identity").value.trim();
  const message = document.getElementById("search-message");
  const response = await fetch("api/search?" + new URLSearchParams({ identity }));
  const answer = await response.json();
  message.textContent = response.ok ? "" : answer.error;
  fill("search-results", response.ok ? answer.rows : [], (row, r) => {
    cell(row, r.time.substring(0, 19).replace("T", " ")); cell(row, r.computer); cell(row, r.port); cell(row, r.run);
    cell(row, r.state); cell(row, r.identity); cell(row, r.listFile ? `${r.listFile}:${r.listLine ?? ""}` : "");
  });
}
document.getElementById("search").addEventListener("submit", event => { event.preventDefault(); search(); });
const linked = new URLSearchParams(location.hash.substring(1)).get("identity");
if (linked) { document.getElementById("search-identity").value = linked; search(); }
for (const id of ["export-by", "export-list", "export-station", "export-run", "export-from", "export-to"])
  document.getElementById(id).addEventListener("input", updateExport);

refresh();
setInterval(refresh, 3000);
</script>
</body>
</html>
)page";

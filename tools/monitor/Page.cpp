// SPDX-License-Identifier: BSD-2-Clause
#include "monitor/Page.h"

namespace gnssrec::tool::monitor {

// Holds the monitor's page as three string constants that depend on one another. The HTML asks for
// /app.css and /app.js; the script then fetches /api/rovers on load and every 2 seconds, and
// render() rebuilds the table, the summary line and the map from that one answer. An answer with
// an error status leaves the old content standing, while a failed fetch replaces the summary. The
// ids summary, map and rovers tie markup, script and style together, so rename them in all three.
// The 14 header cells must keep the order of the cell() calls in render().
const char kPageHtml[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>gnssrec monitor</title>
<link rel="stylesheet" href="/app.css">
<script src="/app.js" defer></script>
</head>
<body>
<header><h1>gnssrec monitor</h1><p id="summary">Waiting for the first answer...</p></header>
<main>
<section id="map-section"><h2>Last positions</h2>
<svg id="map" viewBox="0 0 600 360" role="img" aria-label="map of the rovers' last positions"></svg>
</section>
<section><h2>Rovers</h2>
<table id="rovers">
<thead><tr><th>user</th><th>state</th><th>online since</th><th>fix</th><th>quality</th>
<th>age (s)</th><th>station</th><th>sats</th><th>hdop</th><th>latitude</th><th>longitude</th>
<th>height (m)</th><th>RTK fixed</th><th>seen (s ago)</th></tr></thead>
<tbody></tbody>
</table>
</section>
</main>
</body>
</html>
)html";

// Every text a rover provides goes in through textContent, never as markup.
const char kPageScript[] = R"js("use strict";
const QUALITY = {0: "invalid", 1: "GPS", 2: "DGPS", 3: "PPS", 4: "RTK fixed",
                 5: "RTK float", 6: "estimated", 7: "manual", 8: "simulated"};
const GPS_EPOCH_MS = Date.UTC(1980, 0, 6);

function cell(row, text, cls) {
  const td = document.createElement("td");
  td.textContent = text === undefined || text === null ? "" : String(text);
  if (cls) td.className = cls;
  row.appendChild(td);
}

function gpsTime(seconds) {
  if (!seconds) return "";
  return new Date(GPS_EPOCH_MS + seconds * 1000).toISOString().replace(".000Z", "Z");
}

function fixed(value, digits) {
  return typeof value === "number" ? value.toFixed(digits) : "";
}

function drawMap(rovers) {
  const svg = document.getElementById("map");
  while (svg.firstChild) svg.removeChild(svg.firstChild);
  const ns = "http://www.w3.org/2000/svg";
  const points = rovers.filter(r => r.last_fix && r.last_fix.lat_deg !== undefined)
                       .map(r => [r, r.last_fix]);
  if (points.length === 0) return;
  let minLat = Infinity, maxLat = -Infinity, minLon = Infinity, maxLon = -Infinity;
  for (const [, f] of points) {
    minLat = Math.min(minLat, f.lat_deg); maxLat = Math.max(maxLat, f.lat_deg);
    minLon = Math.min(minLon, f.lon_deg); maxLon = Math.max(maxLon, f.lon_deg);
  }
  const pad = 0.001;
  const w = Math.max(maxLon - minLon, pad), h = Math.max(maxLat - minLat, pad);
  for (const [r, f] of points) {
    const x = 20 + (f.lon_deg - minLon) / w * 560;
    const y = 340 - (f.lat_deg - minLat) / h * 320;
    const dot = document.createElementNS(ns, "circle");
    dot.setAttribute("cx", x.toFixed(1));
    dot.setAttribute("cy", y.toFixed(1));
    dot.setAttribute("r", "5");
    dot.setAttribute("class", "q" + (f.quality === undefined ? "x" : f.quality) +
                     (r.stale ? " stale" : ""));
    const title = document.createElementNS(ns, "title");
    title.textContent = r.user + " (" + (QUALITY[f.quality] || "unknown") + ")";
    dot.appendChild(title);
    svg.appendChild(dot);
  }
}

function render(rovers) {
  const body = document.querySelector("#rovers tbody");
  const rows = document.createDocumentFragment();
  let online = 0;
  for (const r of rovers) {
    const tr = document.createElement("tr");
    if (r.stale) tr.className = "stale";
    const f = r.last_fix || {};
    const state = r.stale ? "stale" : (r.online === false ? "offline" : "online");
    if (state === "online") online++;
    cell(tr, r.user, "user");
    cell(tr, state);
    cell(tr, gpsTime(r.online_since));
    cell(tr, f.kind);
    cell(tr, f.quality === undefined ? "" : (QUALITY[f.quality] || f.quality));
    cell(tr, fixed(f.age, 1));
    cell(tr, f.station);
    cell(tr, f.satellites);
    cell(tr, fixed(f.hdop, 1));
    cell(tr, fixed(f.lat_deg, 7));
    cell(tr, fixed(f.lon_deg, 7));
    cell(tr, fixed(f.height, 2));
    const share = r.rtk_fixed_share;
    cell(tr, share === undefined ? "" : (share * 100).toFixed(0) + " %");
    cell(tr, fixed(r.seen_seconds_ago, 0));
    rows.appendChild(tr);
  }
  body.replaceChildren(rows);
  document.getElementById("summary").textContent =
      rovers.length + " rovers, " + online + " online; updated " +
      new Date().toISOString().replace(/\.\d+Z$/, "Z");
  drawMap(rovers);
}

async function refresh() {
  try {
    const res = await fetch("/api/rovers", {cache: "no-store"});
    if (res.ok) render(await res.json());
  } catch (e) {
    document.getElementById("summary").textContent = "The monitor does not answer.";
  }
}

document.addEventListener("DOMContentLoaded", () => {
  refresh();
  setInterval(refresh, 2000);
});
)js";

// The class names here are those the script sets: drawMap() gives a circle "q" plus its quality
// number, and " stale" when the rover is stale, so quality 4 becomes circle.q4 and turns green. A
// quality without a rule of its own, such as 3 or the "qx" of a missing one, keeps the grey fill
// of the plain circle rule. circle.stale changes the opacity alone, so a stale rover still shows
// the colour of its last quality. The map's max-width lets it shrink on a narrow screen, and its
// viewBox scales the dots with it.
const char kPageStyle[] =
    R"css(body { font-family: sans-serif; margin: 1em 2em; color: #222; }
h1 { font-size: 1.4em; margin-bottom: 0.2em; }
h2 { font-size: 1.1em; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { padding: 0.2em 0.6em; border-bottom: 1px solid #ddd; text-align: right; }
th { background: #f4f4f4; }
td.user { text-align: left; font-family: monospace; }
tr.stale { color: #999; }
#map { width: 600px; max-width: 100%; border: 1px solid #ccc; background: #fafafa; }
circle { stroke: #333; stroke-width: 1; fill: #999; }
circle.q4 { fill: #1a9850; }
circle.q5 { fill: #fee08b; }
circle.q2 { fill: #91bfdb; }
circle.q1 { fill: #4575b4; }
circle.q0 { fill: #d73027; }
circle.stale { opacity: 0.4; }
)css";

}  // namespace gnssrec::tool::monitor

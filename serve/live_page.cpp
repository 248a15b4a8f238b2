/*
 * Supplies a self-refreshing browser page as three constant texts: markup, style and script. The
 * markup is an empty frame, the script fills it by polling JSON and redrawing main, and the style
 * gives the script's class names their look. One page serves two views, which the script tells
 * apart by the address path: the whole line, or one unit's runs under /unit/. The texts depend on
 * each other through ids, class names and paths that no compiler checks, so a renaming in one has
 * to be carried into the others.
 */
#include "serve/live_page.h"

namespace kestrova {

// The script looks up title, store and main by id as soon as it runs, so its tag stands after
// them. The style and script paths begin with a slash because the page also runs under /unit/,
// where a relative live.css would resolve to /unit/live.css.
QByteArray LivePageHtml() {
    // The empty data address for the icon spares the server a separate icon request. A closing
    // parenthesis followed by a double quote would end this raw string.
    return R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<link rel="stylesheet" href="/live.css">
<title>The line</title></head>
<body>
<header><h1 id="title">The line</h1><div id="store" class="store"></div></header>
<main id="main"></main>
<script src="/live.js"></script>
</body></html>
)";
}

// The script joins some class names from data: verdict- plus last_verdict, and state- plus the
// fixture's state. A verdict of pass becomes verdict-pass and turns green, while a value without a
// rule here, such as the state held, keeps the inherited colour.
QByteArray LivePageCss() {
    // The station grid fits as many columns of at least 420 pixels as it can: a window 1920 wide
    // leaves 1872 after the margins, enough for four columns with three gaps of 14, each stretched
    // to 457.5. In a fixture row, last spans both columns, so the verdict sits under the port and
    // state.
    return R"(body{margin:0;font-family:"DejaVu Sans",sans-serif;background:#101418;color:#eef2f5;font-size:22px}
header{display:flex;justify-content:space-between;align-items:center;padding:12px 24px;background:#1b232b}
h1{margin:0;font-size:40px}h2{font-size:30px;margin:18px 24px 8px}
.store{font-size:24px;padding:6px 14px;border-radius:6px}
.store.ok{background:#1e4d2b}.store.down{background:#8a1c1c;font-weight:bold}
.figures{display:flex;flex-wrap:wrap;gap:16px;margin:0 24px}
.figure{background:#1b232b;border-radius:8px;padding:10px 18px;min-width:200px}
.figure .value{font-size:52px;font-weight:bold}.figure .label{font-size:20px;color:#9fb0bf}
.figure .versus{font-size:20px;color:#9fb0bf}
.stations{display:grid;grid-template-columns:repeat(auto-fill,minmax(420px,1fr));gap:14px;margin:0 24px}
.station{background:#1b232b;border-radius:8px;padding:10px 14px;border-left:10px solid #3f7fbf}
.station.silent{border-left-color:#8a1c1c;opacity:.8}
.station .name{font-size:30px;font-weight:bold}.station .who{font-size:18px;color:#9fb0bf}
.station .heard{font-size:24px;color:#ff8080;font-weight:bold}
.fixture{display:grid;grid-template-columns:auto 1fr;column-gap:14px;font-size:24px;padding:4px 0;border-top:1px solid #2c3843}
.fixture span{overflow-wrap:anywhere}.fixture .state{overflow-wrap:normal;white-space:nowrap}.fixture .port{font-weight:bold}.fixture .last{grid-column:1 / -1;font-size:21px}
.verdict-pass{color:#5fd35f}.verdict-fail{color:#ff6060}.verdict-error{color:#ffb040}.verdict-refused{color:#d080ff}
.state-testing{color:#80c0ff}
table{margin:0 24px;border-collapse:collapse;font-size:22px}td,th{padding:4px 14px;text-align:left;border-bottom:1px solid #2c3843}
a{color:#80c0ff}
)";
}

// The busy flag keeps polls from overlapping: a timer tick during a slow answer is skipped, and
// finally clears the flag even after a failure, without which polling would stop for good. A
// failed fetch or unreadable JSON changes just the store box, so the last figures stay on screen.
// A line answer without current empties main, whereas a unit answer without runs leaves it as it
// was.
QByteArray LivePageScript() {
    // The slice drops the six characters of /unit/ and decodes the rest, so /unit/A%2F7 gives A/7,
    // which is encoded again for the API path. A label that starts with the word shift follows
    // "This" directly; other labels get "day: " in front. Yields and shares arrive as fractions:
    // 0.975 shows as 97.5 %, a missing one as 0.0 %.
    return R"JS('use strict';
(function () {
  const main = document.getElementById('main');
  const storeBox = document.getElementById('store');
  const unitPath = location.pathname.startsWith('/unit/')
    ? decodeURIComponent(location.pathname.slice(6)) : null;
  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function when(iso) {
    if (!iso) return '';
    const d = new Date(iso);
    return isNaN(d) ? String(iso) : d.toLocaleTimeString();
  }
  function percent(v) { return (100 * (v || 0)).toFixed(1) + ' %'; }
  function storeSaid(store) {
    if (store.answering) {
      storeBox.className = 'store ok';
      storeBox.textContent = 'results store answering';
    } else {
      storeBox.className = 'store down';
      storeBox.textContent = 'results store not answering' +
        (store.since ? ' since ' + when(store.since) : '') +
        (store.read ? '; figures as of ' + when(store.read) : '');
    }
  }
  function figure(label, value, versus) {
    const f = el('div', 'figure');
    f.appendChild(el('div', 'value', value));
    f.appendChild(el('div', 'label', label));
    if (versus !== undefined) f.appendChild(el('div', 'versus', versus));
    return f;
  }
  function fixtureText(f) {
    if (f.state === 'testing') {
      return 'testing unit ' + f.unit_number + (f.unit ? ' ' + f.unit : '') +
        ', step ' + f.step + ' of ' + f.steps;
    }
    if (f.state === 'held') return 'held: ' + f.note;
    return f.state;
  }
  function stationBox(s) {
    const box = el('section', 'station' + (s.silent ? ' silent' : ''));
    box.dataset.station = s.station;
    box.appendChild(el('div', 'name', s.station));
    box.appendChild(el('div', 'who', [s.host, s.version, s.script, s.operator].filter(Boolean).join('  ·  ')));
    if (s.silent) box.appendChild(el('div', 'heard', 'not heard from since ' + when(s.heard)));
    for (const f of s.fixtures) {
      const row = el('div', 'fixture');
      row.dataset.port = f.port;
      row.appendChild(el('span', 'port', f.port));
      row.appendChild(el('span', 'state state-' + f.state, fixtureText(f)));
      const last = el('span', 'last');
      if (f.last_verdict) {
        last.appendChild(el('span', 'verdict-' + f.last_verdict, f.last_verdict.toUpperCase()));
        last.appendChild(el('span', null, ' ' + f.last_unit + (f.last_reason ? ' — ' + f.last_reason : '') +
          ' ' + when(f.since)));
      }
      row.appendChild(last);
      box.appendChild(row);
    }
    return box;
  }
  function table(headings, rows) {
    const t = el('table');
    const head = el('tr');
    for (const h of headings) head.appendChild(el('th', null, h));
    t.appendChild(head);
    for (const r of rows) {
      const tr = el('tr');
      for (const cell of r) {
        if (cell instanceof Node) { const td = el('td'); td.appendChild(cell); tr.appendChild(td); }
        else tr.appendChild(el('td', null, cell));
      }
      t.appendChild(tr);
    }
    return t;
  }
  function unitLink(unit) {
    const a = el('a', null, unit);
    a.href = '/unit/' + encodeURIComponent(unit);
    return a;
  }
  function drawLine(data) {
    const parts = [];
    if (data.current) {
      const c = data.current, l = data.last;
      parts.push(el('h2', null, 'This ' + (c.label.startsWith('shift ') ? '' : 'day: ') + c.label));
      const figs = el('div', 'figures');
      figs.appendChild(figure('units', c.units, 'last ' + (l.label.startsWith('shift ') ? 'shift ' : 'day ') + l.units));
      figs.appendChild(figure('first-pass yield', percent(c.first_pass_yield), 'last ' + percent(l.first_pass_yield)));
      figs.appendChild(figure('final yield', percent(c.final_yield), 'last ' + percent(l.final_yield)));
      figs.appendChild(figure('units per hour', c.units_per_hour.toFixed(1), 'last ' + l.units_per_hour.toFixed(1)));
      parts.push(figs);
      parts.push(el('h2', null, 'Stations'));
      const grid = el('div', 'stations');
      grid.id = 'stations';
      for (const s of data.stations) grid.appendChild(stationBox(s));
      parts.push(grid);
      parts.push(el('h2', null, 'Failing steps'));
      parts.push(table(['step', 'failures', 'share'],
        data.failing_steps.map(r => [r.step, r.failures, percent(r.share)])));
      parts.push(el('h2', null, 'To repair'));
      parts.push(table(['unit', 'station', 'verdict', 'step', 'started'],
        data.to_repair.map(r => [unitLink(r.unit), r.station, r.verdict, r.step, when(r.started)])));
    }
    main.replaceChildren(...parts);
  }
  function drawUnit(data) {
    document.getElementById('title').textContent = 'Unit ' + data.unit;
    const back = el('a', null, 'the line');
    back.href = '/';
    main.replaceChildren(el('h2', null, data.unit_key + ' ' + data.unit), table(
      ['started', 'ended', 'station', 'port', 'script', 'verdict', 'step', 'reason'],
      data.runs.map(r => [when(r.started), when(r.ended), r.station, r.port, r.script, r.verdict, r.step, r.reason])), back);
  }
  let busy = false;
  async function poll() {
    if (busy) return;
    busy = true;
    try {
      const url = unitPath === null ? '/api/live' : '/api/unit/' + encodeURIComponent(unitPath);
      const answer = await fetch(url, {cache: 'no-store'});
      const data = await answer.json();
      if (data.store) storeSaid(data.store);
      if (unitPath === null) drawLine(data); else if (data.runs) drawUnit(data);
      document.body.dataset.updated = String(Date.now());
    } catch (e) {
      storeBox.className = 'store down';
      storeBox.textContent = 'the server does not answer';
    } finally {
      busy = false;
    }
  }
  poll();
  setInterval(poll, unitPath === null ? 700 : 5000);
})();
)JS";
}

} // namespace kestrova

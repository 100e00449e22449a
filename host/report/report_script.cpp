// The report's script. Every text from the records reaches the page through textContent
// or an attribute set by setAttribute, never as markup, so a record cannot add elements or
// run code. The plots are SVG drawn here: no library, nothing fetched.
#include "host/report/report_assets.hpp"

namespace vek::host {

const char* const report_script = R"js(
(function () {
'use strict';
var data = JSON.parse(document.getElementById('report-data').textContent);
var R = data.rows, n = R.outcome.length;
var SOLVED = data.outcomes.indexOf('solved');
var SVG = 'http://www.w3.org/2000/svg';
var COLORS = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#17becf'];
var MAX_POINTS = 1000; // per series: more than a 600-pixel plot shows apart

function el(tag, attrs, text) {
  var e = document.createElement(tag);
  for (var k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
function sv(tag, attrs, text) {
  var e = document.createElementNS(SVG, tag);
  for (var k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
function sideName(i) { var s = data.sides[R.side[i]]; return s ? s + ': ' : ''; }
function seedText(i) {
  if (R.index[i] !== null) return String(R.index[i]);
  return R.seed[i] !== null ? R.seed[i] : '';
}
function instanceName(i) {
  if (R.name[i] !== null) return R.name[i];
  return 'seed ' + seedText(i) + ' (' + R.variables[i] + ' variables, density ' + R.density[i] + ')';
}
function fileText(i) { return R.name[i] !== null ? R.name[i] : 'generated'; }
function hoverText(i) {
  var t = sideName(i) + instanceName(i);
  if (R.name[i] !== null && R.seed[i] !== null) t += ', seed ' + R.seed[i];
  return t + '\n' + data.outcomes[R.outcome[i]] + ', fuel ' + (R.fuel[i] === null ? 'not reported' : R.fuel[i]);
}
// The vek solve command that runs the record again, as vek wrote it (see rerun_command).
function rerunCommand(i) { return R.rerun[i]; }

// ---- plots ----
var logAxes = document.getElementById('log-axes');
var plots = [];

function scale(lo, hi, a, b, log) {
  if (log) { lo = Math.log10(lo); hi = Math.log10(hi); }
  if (hi <= lo) { lo -= 0.5; hi += 0.5; }
  // A margin of 4% on both ends, so that no point sits on the frame.
  var pad = (hi - lo) * 0.04; lo -= pad; hi += pad;
  var f = function (v) { v = log ? Math.log10(v) : v; return a + (v - lo) / (hi - lo) * (b - a); };
  f.ticks = function () {
    var t = [];
    if (log) {
      var step = Math.max(1, Math.ceil((Math.ceil(hi) - Math.floor(lo)) / 8));
      for (var e = Math.ceil(lo); e <= hi + 1e-9; e += step) t.push(Math.pow(10, e));
    } else {
      var span = hi - lo, raw = span / 5, mag = Math.pow(10, Math.floor(Math.log10(raw)));
      var st = [1, 2, 5, 10].map(function (m) { return m * mag; }).find(function (s) { return span / s <= 6; });
      for (var v = Math.ceil(lo / st) * st; v <= hi + st * 1e-9; v += st) t.push(v);
    }
    if (t.length < 2) {
      // Less than a decade on a log axis: label both ends instead.
      var at = function (e) { return Number((log ? Math.pow(10, e) : e).toPrecision(3)); };
      t = [at(lo + pad), at(hi - pad)];
    }
    return t;
  };
  return f;
}
function tickText(v) {
  if (v === 0) return '0';
  var a = Math.abs(v);
  if (a >= 1e5 || a < 1e-3) return Number(v.toPrecision(3)).toExponential().replace('e+', 'e');
  return String(Math.round(v * 1000) / 1000);
}
function sample(points) {
  if (points.length <= MAX_POINTS) return points;
  var out = [], step = (points.length - 1) / (MAX_POINTS - 1);
  for (var k = 0; k < MAX_POINTS; ++k) out.push(points[Math.round(k * step)]);
  return out;
}

// plot: {title, x, y, logX, logY, series: [{label, points: [{x, y, i, censored}], line}],
//        diagonal, note}
function drawPlot(fig, plot) {
  var old = fig.querySelector('svg');
  if (old) fig.removeChild(old);
  // The legend takes the top, one line per series, above the plotting area.
  var T = 16 + 14 * plot.series.length, W = 600, H = 320 + T, L = 64, Rm = 12, B = 44;
  var svg = sv('svg', {viewBox: '0 0 ' + W + ' ' + H, role: 'img'});
  var lx = plot.logX && logAxes.checked, ly = plot.logY && logAxes.checked;
  var xs = [], ys = [], shown = 0, total = 0;
  plot.series.forEach(function (s) {
    s.points = s.points.filter(function (p) { return (!lx || p.x > 0) && (!ly || p.y > 0); });
    s.points.forEach(function (p) { xs.push(p.x); ys.push(p.y); });
  });
  var mm = function (a, log) {
    if (a.length === 0) return [log ? 1 : 0, log ? 10 : 1];
    var lo = Infinity, hi = -Infinity;
    a.forEach(function (v) { if (v < lo) lo = v; if (v > hi) hi = v; });
    return [lo, hi];
  };
  var xr = mm(xs, lx), yr = mm(ys, ly);
  if (plot.yRange) yr = plot.yRange;
  if (plot.diagonal) { var lo = Math.min(xr[0], yr[0]), hi = Math.max(xr[1], yr[1]); xr = yr = [lo, hi]; }
  var X = scale(xr[0], xr[1], L, W - Rm, lx), Y = scale(yr[0], yr[1], H - B, T, ly);
  X.ticks().forEach(function (t) {
    var x = X(t);
    svg.appendChild(sv('line', {x1: x, x2: x, y1: T, y2: H - B, 'class': 'grid'}));
    svg.appendChild(sv('text', {x: x, y: H - B + 14, 'text-anchor': 'middle'}, tickText(t)));
  });
  Y.ticks().forEach(function (t) {
    var y = Y(t);
    svg.appendChild(sv('line', {x1: L, x2: W - Rm, y1: y, y2: y, 'class': 'grid'}));
    svg.appendChild(sv('text', {x: L - 4, y: y + 4, 'text-anchor': 'end'}, tickText(t)));
  });
  svg.appendChild(sv('line', {x1: L, x2: L, y1: T, y2: H - B, 'class': 'axis'}));
  svg.appendChild(sv('line', {x1: L, x2: W - Rm, y1: H - B, y2: H - B, 'class': 'axis'}));
  svg.appendChild(sv('text', {x: (L + W) / 2, y: H - 6, 'text-anchor': 'middle'}, plot.x + (lx ? ' (log)' : '')));
  svg.appendChild(sv('text', {x: 12, y: (T + H - B) / 2, 'text-anchor': 'middle',
    transform: 'rotate(-90 12 ' + (T + H - B) / 2 + ')'}, plot.y + (ly ? ' (log)' : '')));
  if (plot.diagonal) {
    svg.appendChild(sv('line', {x1: X(xr[0]), y1: Y(yr[0]), x2: X(xr[1]), y2: Y(yr[1]), stroke: '#aaa', 'stroke-dasharray': '4 3'}));
  }
  plot.series.forEach(function (s, k) {
    var color = COLORS[k % COLORS.length];
    var pts = sample(s.points);
    total += s.points.length; shown += pts.length;
    if (s.line && pts.length > 1) {
      svg.appendChild(sv('polyline', {fill: 'none', stroke: color, 'stroke-width': 1.5,
        points: pts.map(function (p) { return X(p.x) + ',' + Y(p.y); }).join(' ')}));
    }
    var g = sv('g', {'class': 'points'});
    pts.forEach(function (p) {
      var c = sv('circle', {cx: X(p.x), cy: Y(p.y), r: 3, stroke: color,
        fill: p.censored ? 'none' : color, 'data-censored': p.censored ? 1 : 0});
      c.appendChild(sv('title', {}, p.title !== undefined ? p.title : hoverText(p.i)));
      g.appendChild(c);
    });
    svg.appendChild(g);
    svg.appendChild(sv('rect', {x: L, y: 4 + 14 * k, width: 9, height: 9, fill: color}));
    svg.appendChild(sv('text', {x: L + 14, y: 12 + 14 * k}, s.label));
  });
  fig.appendChild(svg);
  var note = fig.querySelector('.note');
  note.textContent = (plot.note ? plot.note + ' ' : '') +
    (shown < total ? 'Drawn: ' + shown + ' of ' + total + ' points, evenly spaced in their order.' : '');
}
function addPlot(id, plot) {
  var fig = el('figure', {id: id}), first = plot();
  fig.appendChild(el('figcaption', {}, first.title));
  fig.appendChild(el('div', {'class': 'note'}));
  document.getElementById('plots').appendChild(fig);
  drawPlot(fig, first);
  plots.push(function () { drawPlot(fig, plot()); });
}
function byFamily(filter) {
  var groups = {};
  for (var i = 0; i < n; ++i) {
    if (!filter(i)) continue;
    (groups[R.family[i]] = groups[R.family[i]] || []).push(i);
  }
  return Object.keys(groups).map(function (f) {
    var fam = data.families[f];
    return {label: (data.sides[fam.side] ? data.sides[fam.side] + ': ' : '') + fam.label, rows: groups[f]};
  });
}
var haveFuel = function (i) { return R.fuel[i] !== null; };
addPlot('plot-cactus', function () {
  return {title: 'Cactus plot: fuel of each solved instance, cheapest first', x: 'instances solved',
    y: 'fuel used', logY: true, series: byFamily(function (i) { return R.outcome[i] === SOLVED && haveFuel(i); })
      .map(function (g) {
        g.rows.sort(function (a, b) { return R.fuel[a] - R.fuel[b]; });
        return {label: g.label, line: true, points: g.rows.map(function (i, k) { return {x: k + 1, y: R.fuel[i], i: i}; })};
      })};
});
addPlot('plot-fuel', function () {
  return {title: 'Fuel against instance, sorted by fuel', x: 'instance (sorted by fuel)', y: 'fuel used',
    logY: true, note: 'Hollow: not solved (censored).', series: byFamily(haveFuel).map(function (g) {
      g.rows.sort(function (a, b) { return R.fuel[a] - R.fuel[b]; });
      return {label: g.label, points: g.rows.map(function (i, k) {
        return {x: k + 1, y: R.fuel[i], i: i, censored: R.outcome[i] !== SOLVED};
      })};
    })};
});
(function () {
  var densities = {};
  for (var i = 0; i < n; ++i) if (R.density[i] !== null && R.name[i] === null) densities[R.density[i]] = 1;
  if (Object.keys(densities).length < 2) return;
  addPlot('plot-density', function () {
    var series = {};
    for (var i = 0; i < n; ++i) {
      if (R.density[i] === null || R.name[i] !== null) continue;
      var key = (data.sides[R.side[i]] ? data.sides[R.side[i]] + ': ' : '') + R.variables[i] + ' variables';
      var s = series[key] = series[key] || {};
      var d = s[R.density[i]] = s[R.density[i]] || {solved: 0, all: 0};
      d.all++; if (R.outcome[i] === SOLVED) d.solved++;
    }
    return {title: 'Solved fraction per density', x: 'density (clauses per 1000 variables)', y: 'solved fraction',
      yRange: [0, 1], series: Object.keys(series).map(function (key) {
        return {label: key, line: true, points: Object.keys(series[key]).map(Number).sort(function (a, b) { return a - b; })
          .map(function (d) { var c = series[key][d];
            return {x: d, y: c.solved / c.all, title: key + ', density ' + d + ': ' + c.solved + ' of ' + c.all + ' solved'}; })};
      })};
  });
})();
if (data.paired) {
  addPlot('plot-scatter', function () {
    var half = n / 2, pts = [];
    for (var i = 0; i < half; ++i) {
      if (R.fuel[i] === null || R.fuel[i + half] === null) continue;
      var cens = R.outcome[i] !== SOLVED || R.outcome[i + half] !== SOLVED;
      pts.push({x: R.fuel[i], y: R.fuel[i + half], i: i, censored: cens,
        title: instanceName(i) + '\nA: ' + data.outcomes[R.outcome[i]] + ', fuel ' + R.fuel[i] +
               '\nB: ' + data.outcomes[R.outcome[i + half]] + ', fuel ' + R.fuel[i + half]});
    }
    return {title: 'Scatter: fuel of B against fuel of A, per instance', x: 'fuel used by A', y: 'fuel used by B',
      logX: true, logY: true, diagonal: true, note: 'Hollow: not solved by A or B (censored). Dashed: B = A.',
      series: [{label: 'instances', points: pts}]};
  });
}
logAxes.addEventListener('change', function () { plots.forEach(function (p) { p(); }); });

// ---- the instance table ----
var columns = [
  {key: 'side', label: 'plug-in', show: data.paired, value: function (i) { return data.sides[R.side[i]]; }},
  {key: 'instance', label: 'instance', value: fileText},
  {key: 'seed', label: 'seed', value: seedText},
  {key: 'variables', label: 'variables', num: true, value: function (i) { return R.variables[i]; }},
  {key: 'density', label: 'density', num: true, value: function (i) { return R.density[i]; }},
  {key: 'outcome', label: 'outcome', value: function (i) { return data.outcomes[R.outcome[i]]; }},
  {key: 'fuel', label: 'fuel used', num: true, value: function (i) { return R.fuel[i]; }},
  {key: 'wall', label: 'wall s', num: true, value: function (i) { return R.wall[i]; }},
  {key: 'verified', label: 'verified', value: function (i) { return R.verified[i] ? 'yes' : 'no'; }},
  {key: 'error', label: 'error', value: function (i) { return R.error[i] === null ? '' : R.error[i]; }},
  {key: 'rerun', label: 'rerun with', value: rerunCommand, nosort: true}
].filter(function (c) { return c.show !== false; });
var table = document.getElementById('instances');
var order = [], sortKey = null, sortDir = 1, outcomeFilter = -1, page = 0;
var pageRows = n > data.page_rows ? data.page_rows : n;
var head = el('thead'), headRow = el('tr'), body = el('tbody');
columns.forEach(function (c) {
  var th = el('th', {'data-key': c.key}, c.label);
  if (!c.nosort) th.addEventListener('click', function () { sortBy(c.key); });
  headRow.appendChild(th);
});
head.appendChild(headRow); table.appendChild(head); table.appendChild(body);

var controls = document.getElementById('table-controls');
var select = el('select', {id: 'outcome-filter'});
select.appendChild(el('option', {value: '-1'}, 'every outcome'));
var counts = data.outcomes.map(function () { return 0; });
for (var i = 0; i < n; ++i) counts[R.outcome[i]]++;
data.outcomes.forEach(function (o, k) {
  if (counts[k] > 0) select.appendChild(el('option', {value: String(k)}, o + ' (' + counts[k] + ')'));
});
select.addEventListener('change', function () { outcomeFilter = Number(select.value); page = 0; refresh(); });
controls.appendChild(el('label', {}, 'show '));
controls.appendChild(select);
var prev = el('button', {id: 'page-prev'}, 'previous page'), next = el('button', {id: 'page-next'}, 'next page');
prev.addEventListener('click', function () { if (page > 0) { page--; render(); } });
next.addEventListener('click', function () { page++; render(); });
if (n > data.page_rows) { controls.appendChild(prev); controls.appendChild(next); }

function compareValues(a, b) {
  if (a === b) return 0;
  if (a === null || a === '') return 1;
  if (b === null || b === '') return -1;
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return String(a).localeCompare(String(b), undefined, {numeric: true});
}
function sortBy(key) {
  if (sortKey === key) sortDir = -sortDir; else { sortKey = key; sortDir = 1; }
  headRow.querySelectorAll('th').forEach(function (th) {
    if (th.getAttribute('data-key') === key) th.setAttribute('aria-sort', sortDir > 0 ? 'ascending' : 'descending');
    else th.removeAttribute('aria-sort');
  });
  page = 0;
  refresh();
}
function refresh() {
  order = [];
  for (var i = 0; i < n; ++i) if (outcomeFilter < 0 || R.outcome[i] === outcomeFilter) order.push(i);
  if (sortKey !== null) {
    var col = columns.find(function (c) { return c.key === sortKey; });
    var keys = new Map();
    order.forEach(function (i) { keys.set(i, col.value(i)); });
    order.sort(function (a, b) {
      var va = keys.get(a), vb = keys.get(b);
      if (va === null || va === '') return (vb === null || vb === '') ? a - b : 1;
      if (vb === null || vb === '') return -1;
      return sortDir * compareValues(va, vb) || a - b;
    });
  }
  render();
}
function copyText(text, button) {
  var done = function () { button.textContent = 'copied'; };
  if (navigator.clipboard && window.isSecureContext) {
    navigator.clipboard.writeText(text).then(done, function () { button.textContent = 'select the text to copy'; });
  } else {
    var area = el('textarea'); area.value = text; document.body.appendChild(area); area.select();
    try { document.execCommand('copy'); done(); } catch (e) { button.textContent = 'select the text to copy'; }
    document.body.removeChild(area);
  }
}
function render() {
  var pages = Math.max(1, Math.ceil(order.length / pageRows));
  if (page >= pages) page = pages - 1;
  var from = page * pageRows, to = Math.min(order.length, from + pageRows);
  var frag = document.createDocumentFragment();
  for (var k = from; k < to; ++k) {
    var i = order[k], tr = el('tr', {'data-row': i});
    columns.forEach(function (c) {
      var v = c.value(i), td = el('td', {'class': (c.num ? 'num' : '') + (c.key === 'rerun' ? 'rerun' : '')});
      if (c.key === 'rerun') {
        td.appendChild(el('code', {}, v));
        var b = el('button', {}, 'copy');
        b.addEventListener('click', function () { copyText(v, b); });
        td.appendChild(el('span', {}, ' '));
        td.appendChild(b);
      } else {
        td.textContent = v === null ? '' : String(v);
      }
      tr.appendChild(td);
    });
    frag.appendChild(tr);
  }
  body.textContent = '';
  body.appendChild(frag);
  prev.disabled = page === 0; next.disabled = page + 1 >= pages;
  var noteText = order.length + ' of ' + n + ' instances shown by this filter';
  if (n > data.page_rows) {
    noteText += '; more than ' + data.page_rows + ' instances, so the table is paged: rows ' +
      (order.length ? from + 1 : 0) + '-' + to + ', page ' + (page + 1) + ' of ' + pages;
  }
  document.getElementById('table-note').textContent = noteText + '.';
}
refresh();
document.body.setAttribute('data-interactive-ms', String(Math.round(performance.now())));

// ---- #selftest: exercise the page and write what was found into it ----
if (location.hash === '#selftest') {
  var result = {records: n, page_rows: data.page_rows};
  var rowCount = function () { return body.querySelectorAll('tr').length; };
  result.rows = rowCount();
  var fuelColumn = columns.findIndex(function (c) { return c.key === 'fuel'; });
  headRow.children[fuelColumn].click();
  result.fuel_ascending = Array.prototype.map.call(body.querySelectorAll('tr'), function (tr) {
    return tr.children[fuelColumn].textContent;
  });
  headRow.children[fuelColumn].click();
  result.fuel_descending = Array.prototype.map.call(body.querySelectorAll('tr'), function (tr) {
    return tr.children[fuelColumn].textContent;
  });
  var outcomeColumn = columns.findIndex(function (c) { return c.key === 'outcome'; });
  result.filters = [];
  for (var k = 1; k < select.options.length; ++k) {
    select.value = select.options[k].value;
    select.dispatchEvent(new Event('change'));
    result.filters.push({outcome: data.outcomes[Number(select.value)], rows: rowCount(),
      outcomes: Array.from(new Set(Array.prototype.map.call(body.querySelectorAll('tr'), function (tr) {
        return tr.children[outcomeColumn].textContent; })))});
  }
  select.value = '-1'; select.dispatchEvent(new Event('change'));
  var sizes = function () {
    return Array.prototype.map.call(document.querySelectorAll('#plots figure'), function (f) {
      var svg = f.querySelector('svg'), box = svg.getBoundingClientRect();
      return {id: f.id, caption: f.querySelector('figcaption').textContent, width: box.width, height: box.height, points: svg.querySelectorAll('circle').length,
        censored: svg.querySelectorAll('circle[data-censored="1"]').length,
        titles: svg.querySelectorAll('circle > title').length,
        log: svg.textContent.indexOf('(log)') >= 0};
    });
  };
  result.plots = sizes();
  logAxes.click();
  result.plots_linear = sizes();
  logAxes.click();
  result.images = document.querySelectorAll('img').length;
  result.scripts = document.querySelectorAll('script').length;
  result.interactive_ms = Number(document.body.getAttribute('data-interactive-ms'));
  var pre = el('pre', {id: 'selftest-result'}, JSON.stringify(result));
  document.body.appendChild(pre);
}
})();
)js";

} // namespace vek::host

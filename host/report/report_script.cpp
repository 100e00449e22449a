// The report's script. Every text from the records reaches the page through textContent
// or an attribute set by setAttribute, never as markup, so a record cannot add elements or
// run code. The plots are SVG drawn here: no library, nothing fetched.
#include "host/report/report_assets.hpp"

namespace vek::host {

// R holds parallel columns: index i is one record throughout, with null for a missing value. In
// paired data, row i of A matches row i + n/2 of B. drawPlot filters s.points in place, dropping
// values of 0 or less on log axes, so a redraw must call plot() afresh to get them back. A
// run-length curve divides by the group's size: 3 solved of 4 runs rises 0.25, 0.5, 0.75 and stays
// at 0.75. A new filter or sort goes back to page 0. The text must not contain the raw string's
// closing delimiter.
const char* const report_script = R"js(
(function () {
'use strict';
var data = JSON.parse(document.getElementById('report-data').textContent);
var R = data.rows, n = R.outcome.length;
var SOLVED = data.outcomes.indexOf('solved');
var SVG = 'http://www.w3.org/2000/svg';
// The series' colours, markers and dashes: the same table the gnuplot pictures use.
var STYLES = JSON.parse(document.getElementById('plots').getAttribute('data-styles'));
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
      // Every decade labelled (every second or more when there are many); within less than
      // two decades the 2 and 5 between them too, or every multiple within one.
      var step = Math.max(1, Math.ceil((Math.ceil(hi) - Math.floor(lo)) / 8));
      for (var e = Math.ceil(lo); e <= hi + 1e-9; e += step) t.push(Math.pow(10, e));
      [[1, 2, 5], [1, 2, 3, 4, 5, 6, 7, 8, 9]].forEach(function (marks) {
        if (t.length >= 3) return;
        t = [];
        for (var d = Math.floor(lo); d <= Math.ceil(hi); ++d) {
          marks.forEach(function (m) {
            var v = m * Math.pow(10, d), l = Math.log10(v);
            if (l >= lo - 1e-9 && l <= hi + 1e-9) t.push(v);
          });
        }
      });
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

function styleOf(k) { return STYLES[k % STYLES.length]; }
// A series' marker at (x, y): filled, or hollow for a censored run.
function marker(style, x, y, hollow) {
  var r = 3.2, a = {stroke: style.colour, fill: hollow ? 'white' : style.colour, 'stroke-width': 1.2};
  if (style.marker === 'circle') { a.cx = x; a.cy = y; a.r = r; return sv('circle', a); }
  var shapes = {
    square: [[-1, -1], [1, -1], [1, 1], [-1, 1]],
    triangle: [[0, -1.25], [1.15, 0.8], [-1.15, 0.8]],
    'triangle-down': [[0, 1.25], [1.15, -0.8], [-1.15, -0.8]],
    diamond: [[0, -1.35], [1.1, 0], [0, 1.35], [-1.1, 0]],
    pentagon: [0, 1, 2, 3, 4].map(function (k) { var t = -Math.PI / 2 + k * 2 * Math.PI / 5; return [1.2 * Math.cos(t), 1.2 * Math.sin(t)]; })
  };
  a.points = (shapes[style.marker] || shapes.square).map(function (p) { return (x + r * p[0]) + ',' + (y + r * p[1]); }).join(' ');
  return sv('polygon', a);
}
// What a figure's SVG needs to look the same outside the page, when it is downloaded.
var FIGURE_CSS = 'svg.figure text { font-family: ' + document.getElementById('plots').getAttribute('data-font') +
  '; font-size: 12px; fill: #222; } svg.figure .axis { stroke: #444; } svg.figure .grid { stroke: #e4e4e4; }';

// plot: {title, x, y, logX, logY, series: [{label, points: [{x, y, i, censored, low, high}],
//        line, steps}], square, diagonal, note}
// One quantity per plot, on one y axis; a square plot has equal axes (the same range and
// length both ways) with the diagonal and the 2x lines.
function drawPlot(fig, plot) {
  var old = fig.querySelector('svg');
  if (old) fig.removeChild(old);
  // The legend takes the top, one line per series, above the plotting area.
  var T = 16 + 15 * plot.series.length, W = 600, H = 320 + T, L = 70, Rm = 12, B = 44;
  if (plot.square) H = T + (W - L - Rm) + B;
  var svg = sv('svg', {xmlns: SVG, viewBox: '0 0 ' + W + ' ' + H, width: W, height: H, role: 'img', 'class': 'figure'});
  svg.appendChild(sv('style', {}, FIGURE_CSS));
  svg.appendChild(sv('rect', {x: 0, y: 0, width: W, height: H, fill: 'white'}));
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
  if (plot.square) { var lo = Math.min(xr[0], yr[0]), hi = Math.max(xr[1], yr[1]); xr = yr = [lo, hi]; }
  plot.series.forEach(function (s) {
    s.points.forEach(function (p) {
      if (p.low !== undefined) { yr = [Math.min(yr[0], p.low), Math.max(yr[1], p.high)]; }
    });
  });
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
  if (plot.square) {
    // The diagonal and the lines of twice and half, clipped to the frame.
    var clip = sv('clipPath', {id: fig.id + '-clip'});
    clip.appendChild(sv('rect', {x: L, y: T, width: W - Rm - L, height: H - B - T}));
    svg.appendChild(clip);
    [[1, '#555', ''], [2, '#999', '5 3'], [0.5, '#999', '5 3']].forEach(function (d) {
      svg.appendChild(sv('line', {x1: X(xr[0]), y1: Y(xr[0] * d[0]), x2: X(xr[1]), y2: Y(xr[1] * d[0]),
        stroke: d[1], 'stroke-dasharray': d[2], 'clip-path': 'url(#' + fig.id + '-clip)', 'class': 'reference'}));
    });
  }
  // Series with error bars stand a little apart along x, so that no bar hides another.
  var spread = plot.series.length > 1 && plot.series.some(function (s) { return s.points.some(function (p) { return p.low !== undefined; }); });
  plot.series.forEach(function (s, k) {
    var style = styleOf(k), color = style.colour;
    var dx = spread ? (k - (plot.series.length - 1) / 2) * Math.min(6, 24 / plot.series.length) : 0;
    var pts = sample(s.points);
    total += s.points.length; shown += pts.length;
    if ((s.line || s.steps) && pts.length > 1) {
      var coords = [];
      pts.forEach(function (p, j) {
        if (s.steps && j > 0) coords.push((X(p.x) + dx) + ',' + Y(pts[j - 1].y));
        coords.push((X(p.x) + dx) + ',' + Y(p.y));
      });
      svg.appendChild(sv('polyline', {fill: 'none', stroke: color, 'stroke-width': 1.5,
        'stroke-dasharray': style.dash, points: coords.join(' '), 'class': 'series-line'}));
    }
    var g = sv('g', {'class': 'points'});
    pts.forEach(function (p) {
      if (p.low !== undefined) {
        var bx = X(p.x) + dx;
        g.appendChild(sv('path', {'class': 'error-bar', stroke: color, 'stroke-width': 1, fill: 'none',
          d: 'M' + (bx - 3) + ',' + Y(p.low) + 'H' + (bx + 3) + 'M' + bx + ',' + Y(p.low) + 'V' + Y(p.high) +
             'M' + (bx - 3) + ',' + Y(p.high) + 'H' + (bx + 3)}));
      }
      if (p.hidden) return;
      var c = marker(style, X(p.x) + dx, Y(p.y), p.censored);
      c.setAttribute('class', 'point');
      c.setAttribute('data-censored', p.censored ? 1 : 0);
      c.appendChild(sv('title', {}, p.title !== undefined ? p.title : hoverText(p.i)));
      g.appendChild(c);
    });
    svg.appendChild(g);
    var ky = 4 + 15 * k;
    svg.appendChild(sv('line', {x1: L, x2: L + 22, y1: ky + 5, y2: ky + 5, stroke: color, 'stroke-width': 1.5, 'stroke-dasharray': style.dash}));
    svg.appendChild(marker(style, L + 11, ky + 5, false));
    svg.appendChild(sv('text', {x: L + 28, y: ky + 9, 'class': 'key'}, s.label));
  });
  fig.appendChild(svg);
  var link = fig.querySelector('a.download');
  link.setAttribute('href', 'data:image/svg+xml;charset=utf-8,' +
    encodeURIComponent('<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(svg)));
  var note = fig.querySelector('.note');
  note.textContent = (plot.note ? plot.note + ' ' : '') +
    (shown < total ? 'Drawn: ' + shown + ' of ' + total + ' points, evenly spaced in their order.' : '');
}
function addPlot(id, plot) {
  var fig = el('figure', {id: id}), first = plot();
  fig.appendChild(el('figcaption', {}, first.title));
  fig.appendChild(el('div', {'class': 'note'}));
  fig.appendChild(el('a', {'class': 'download', download: id.replace(/^plot-/, '') + '.svg'}, 'download as SVG'));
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
  return {title: 'Cactus plot: fuel of each solved instance, cheapest first', x: 'instances solved (count)',
    y: 'fuel used (fuel units)', logY: true, series: byFamily(function (i) { return R.outcome[i] === SOLVED && haveFuel(i); })
      .map(function (g) {
        g.rows.sort(function (a, b) { return R.fuel[a] - R.fuel[b]; });
        return {label: g.label, line: true, points: g.rows.map(function (i, k) { return {x: k + 1, y: R.fuel[i], i: i}; })};
      })};
});
// The run-length distribution: per instance run with several seeds (or else per family),
// the fraction of its runs solved within each amount of fuel or time. Runs that did not
// solve leave the curve on its plateau below 1, drawn to the largest amount they used.
function runLengthGroups() {
  var groups = {}, keys = [];
  for (var i = 0; i < n; ++i) {
    var key = R.family[i] + '\u0000' + (R.name[i] !== null ? R.name[i] : '');
    if (!groups[key]) { groups[key] = []; keys.push(key); }
    groups[key].push(i);
  }
  var perInstance = keys.some(function (k) { return groups[k].length > 1 && groups[k].some(function (i) { return R.name[i] !== null; }); });
  if (!perInstance) {
    return byFamily(function () { return true; }).map(function (g) { return {label: g.label + ' (' + g.rows.length + ' runs)', rows: g.rows}; });
  }
  return keys.filter(function (k) { return groups[k].length > 1; }).map(function (k) {
    var rows = groups[k], fam = data.families[R.family[rows[0]]];
    var side = data.sides[fam.side] ? data.sides[fam.side] + ': ' : '';
    var many = Object.keys(data.families).length > 1;
    return {label: side + (many ? fam.label + ', ' : '') + (R.name[rows[0]] !== null ? R.name[rows[0]] : 'generated') +
      ' (' + rows.length + ' runs)', rows: rows};
  });
}
function runLengthPlot(id, what, unit, value) {
  var groups = runLengthGroups();
  if (!groups.some(function (g) { return g.rows.some(function (i) { return value(i) !== null && value(i) > 0; }); })) return;
  addPlot(id, function () {
    return {title: 'Run-length distribution: runs solved within a ' + what + ' limit', x: what + ' limit (' + unit + ')',
      y: 'runs solved (fraction)', logX: true, yRange: [0, 1],
      note: 'Hollow: the plateau of runs not solved (censored at the ' + what + ' they used).',
      series: groups.map(function (g) {
        var solvedRuns = g.rows.filter(function (i) { return R.outcome[i] === SOLVED && value(i) !== null; })
          .sort(function (a, b) { return value(a) - value(b); });
        var pts = solvedRuns.map(function (i, k) { return {x: value(i), y: (k + 1) / g.rows.length, i: i}; });
        // The curve rises from 0 at the first solve.
        if (pts.length) pts.unshift({x: pts[0].x, y: 0, hidden: true});
        var rest = g.rows.filter(function (i) { return R.outcome[i] !== SOLVED && value(i) !== null; });
        if (rest.length) {
          var far = rest.reduce(function (m, i) { return Math.max(m, value(i)); }, 0);
          pts.push({x: far, y: solvedRuns.length / g.rows.length, censored: true,
            title: g.label + ': ' + rest.length + ' of ' + g.rows.length + ' runs not solved within ' + far + ' ' + unit});
        }
        return {label: g.label, steps: true, points: pts};
      })};
  });
}
runLengthPlot('plot-run-length', 'fuel', 'fuel units', function (i) { return R.fuel[i]; });
// CPU time where the records hold it (older records have only wall time).
if (R.cpu && R.cpu.some(function (v) { return v !== null; })) runLengthPlot('plot-run-length-cpu', 'CPU time', 's', function (i) { return R.cpu[i]; });
else runLengthPlot('plot-run-length-time', 'wall time', 's', function (i) { return R.wall[i]; });
(function () {
  var densities = {};
  for (var i = 0; i < n; ++i) if (R.density[i] !== null && R.name[i] === null) densities[R.density[i]] = 1;
  if (Object.keys(densities).length < 2) return;
  addPlot('plot-density', function () {
    var series = {};
    for (var i = 0; i < n; ++i) {
      if (R.density[i] === null || R.name[i] !== null) continue;
      var key = (data.sides[R.side[i]] ? data.sides[R.side[i]] + ': ' : '') + data.families[R.family[i]].label + ', ' + R.variables[i] + ' variables';
      var s = series[key] = series[key] || {};
      var d = s[R.density[i]] = s[R.density[i]] || {solved: 0, all: 0};
      d.all++; if (R.outcome[i] === SOLVED) d.solved++;
    }
    // The 95% Wilson interval of a fraction of k in m, as the gnuplot sweep plot draws it.
    var wilson = function (k, m) {
      var z = 1.959963984540054, p = k / m, d = 1 + z * z / m;
      var c = (p + z * z / (2 * m)) / d, h = z * Math.sqrt(p * (1 - p) / m + z * z / (4 * m * m)) / d;
      return [Math.max(0, c - h), Math.min(1, c + h)];
    };
    return {title: 'Solved per clause ratio, with 95% Wilson intervals', x: 'clause ratio (clauses per variable)',
      y: 'solved (% of instances)', yRange: [0, 100], series: Object.keys(series).map(function (key) {
        return {label: key, line: true, points: Object.keys(series[key]).map(Number).sort(function (a, b) { return a - b; })
          .map(function (d) { var c = series[key][d], w = wilson(c.solved, c.all);
            return {x: d / 1000, y: 100 * c.solved / c.all, low: 100 * w[0], high: 100 * w[1],
              title: key + ', ratio ' + d / 1000 + ' (density ' + d + '): ' + c.solved + ' of ' + c.all + ' solved, ' +
                Math.round(100 * c.solved / c.all) + '% (95% interval ' + Math.round(100 * w[0]) + '-' + Math.round(100 * w[1]) + '%)'}; })};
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
    return {title: 'Scatter: fuel of B against fuel of A, per instance', x: 'fuel used by A (fuel units)', y: 'fuel used by B (fuel units)',
      logX: true, logY: true, square: true, note: 'Hollow: not solved by A or B (censored). Solid: B = A; dashed: B = 2A and B = A/2.',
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
      var xml = new DOMParser().parseFromString(decodeURIComponent(f.querySelector('a.download').getAttribute('href').replace(/^[^,]*,/, '')), 'image/svg+xml');
      return {id: f.id, caption: f.querySelector('figcaption').textContent, width: box.width, height: box.height,
        points: svg.querySelectorAll('.point').length,
        censored: svg.querySelectorAll('.point[data-censored="1"]').length,
        titles: svg.querySelectorAll('.point > title').length,
        lines: svg.querySelectorAll('polyline.series-line').length,
        error_bars: svg.querySelectorAll('.error-bar').length,
        keys: Array.prototype.map.call(svg.querySelectorAll('text.key'), function (t) { return t.textContent; }),
        colours: Array.from(new Set(Array.prototype.map.call(svg.querySelectorAll('polyline.series-line'), function (l) { return l.getAttribute('stroke'); }))).length,
        censored_runs: Array.prototype.reduce.call(svg.querySelectorAll('.point[data-censored="1"] > title'), function (m, t) {
          var k = /: (\d+) of \d+ runs not solved/.exec(t.textContent); return m + (k ? Number(k[1]) : 0); }, 0),
        square: svg.querySelectorAll('line.reference').length > 0 && Math.abs(
          svg.querySelector('line.axis').getAttribute('y2') - svg.querySelector('line.axis').getAttribute('y1') -
          (svg.querySelectorAll('line.axis')[1].getAttribute('x2') - svg.querySelectorAll('line.axis')[1].getAttribute('x1'))) < 0.5,
        references: svg.querySelectorAll('line.reference').length,
        download: f.querySelector('a.download').getAttribute('download'),
        download_parses: xml.getElementsByTagName('parsererror').length === 0 && xml.documentElement.localName === 'svg',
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

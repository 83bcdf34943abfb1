// The style sheet and the script of the HTML page, kept inline so that the page needs nothing
// but itself.
#ifndef VESKA_TOOLS_TRACE_HTMLASSETS_H
#define VESKA_TOOLS_TRACE_HTMLASSETS_H

namespace trace {

inline constexpr const char* kHtmlStyle = R"CSS(
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #1d232a; background: #fbfbfc; }
h1 { font-size: 20px; margin: 0 0 4px; }
h2 { font-size: 16px; margin: 0 0 4px; }
.sub { color: #5b6570; margin: 0 0 16px; }
.warnings { background: #fff6e0; border: 1px solid #f0d48a; padding: 8px 12px; margin: 12px 0; }
.warnings li { margin: 2px 0; }
table.summary { border-collapse: collapse; margin: 12px 0 24px; background: #fff; }
table.summary th, table.summary td { border: 1px solid #d8dde3; padding: 4px 8px; text-align: left; }
table.summary th { background: #eef1f4; }
table.summary td.num { text-align: right; font-variant-numeric: tabular-nums; }
.ok { color: #17703a; font-weight: 600; }
.bad { color: #b3261e; font-weight: 600; }
.none { color: #6b7480; }
section.op { background: #fff; border: 1px solid #d8dde3; border-radius: 6px; padding: 12px 16px;
  margin: 0 0 24px; }
section.op .meta { color: #5b6570; margin: 0 0 8px; }
svg.diagram { display: block; max-width: 100%; height: auto; }
svg.diagram text { font: 12px system-ui, sans-serif; fill: #1d232a; }
svg.diagram .lane-box { fill: #eef1f4; stroke: #8a96a3; }
svg.diagram .lane-title { font-weight: 600; }
svg.diagram .lifeline { stroke: #a5b0bb; stroke-dasharray: 4 4; }
svg.diagram .time { fill: #6b7480; font-size: 11px; }
svg.diagram .arrow { stroke-width: 2; fill: none; }
svg.diagram .label { font-size: 12px; }
svg.diagram .dc { font-size: 11px; fill: #47515c; }
svg.diagram .t-IX .arrow { stroke: #1f5fbf; }
svg.diagram .t-AK .arrow { stroke: #2f8a4b; stroke-width: 1.2; }
svg.diagram .t-NK .arrow { stroke: #c46a00; }
svg.diagram .t-OT .arrow { stroke: #7a3db8; }
svg.diagram .fault .arrow { stroke: #b3261e; }
svg.diagram .fault .label { fill: #b3261e; }
svg.diagram .inferred .arrow { stroke: #9aa4ae; stroke-dasharray: 6 4; }
svg.diagram .inferred .label, svg.diagram .inferred .dc { fill: #7d8792; font-style: italic; }
svg.diagram .callback rect { fill: #f3ecff; stroke: #7a3db8; }
svg.diagram .event-bad text { fill: #b3261e; font-weight: 600; }
svg.diagram .event-bad line { stroke: #b3261e; stroke-width: 2; stroke-dasharray: 3 3; }
svg.diagram .event-info text { fill: #5b6570; }
svg.diagram .step:hover .arrow { stroke-width: 3.5; }
svg.diagram .cut text { fill: #b3261e; }
ol.steps { font: 12px ui-monospace, monospace; color: #333; padding-left: 28px; }
ol.steps li { margin: 2px 0; white-space: pre-wrap; word-break: break-all; }
ol.steps li.inferred { color: #7d8792; font-style: italic; }
ol.steps li.bad { color: #b3261e; }
#tip { position: fixed; display: none; max-width: 560px; background: #1d232a; color: #fff;
  font: 12px ui-monospace, monospace; padding: 8px 10px; border-radius: 4px; white-space: pre-wrap;
  pointer-events: none; z-index: 10; }
)CSS";

inline constexpr const char* kHtmlScript = R"JS(
(function () {
  'use strict';
  var NS = 'http://www.w3.org/2000/svg';
  var W = 860, ECR = 230, TPE = 760, TOP = 56;
  var tip = document.getElementById('tip');

  function el(name, attrs, parent) {
    var e = document.createElementNS(NS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (parent) parent.appendChild(e);
    return e;
  }
  function text(parent, x, y, s, cls, anchor) {
    var t = el('text', {x: x, y: y, 'class': cls || '', 'text-anchor': anchor || 'middle'}, parent);
    t.textContent = s;
    return t;
  }
  function clip(s, n) { return s.length > n ? s.slice(0, n - 1) + '\u2026' : s; }
  function printable(s) {
    return s.replace(/[\u0000-\u001f\u007f]/g, function (c) {
      if (c === '\r') return '\\r';
      if (c === '\n') return '\\n';
      return '\\x' + ('0' + c.charCodeAt(0).toString(16).toUpperCase()).slice(-2);
    });
  }
  function items(list) {
    return list.map(function (it) {
      if (it.group) return it.tag + '{' + items(it.items) + '}';
      return it.tag + '="' + printable(it.value) + '"';
    }).join(' ');
  }
  function containerText(c) {
    if (!c) return '';
    var s = items(c.items || []);
    if (c.unreadable !== undefined) s += (s ? ' ' : '') + '(unreadable: "' + printable(c.unreadable) + '")';
    return s;
  }
  function itemLines(list, indent) {
    var out = [];
    list.forEach(function (it) {
      if (it.group) {
        out.push(indent + it.tag + ' (group)');
        out = out.concat(itemLines(it.items, indent + '  '));
      } else {
        out.push(indent + it.tag + ' = "' + printable(it.value) + '"');
      }
    });
    return out;
  }
  function frameTitle(s) {
    var t = s.type || '??';
    if (s.data === '') return t;
    var head = s.header !== undefined ? s.header + ' ' : '';
    var fct = s.fct || (s.raw !== undefined ? '' : '????');
    return t + '  ' + head + fct + (s['function'] ? '  ' + s['function'] : '');
  }
  function frameDetail(s) {
    var lines = [(s.dir === 'ecr_to_tpe' ? 'ECR -> TPE  ' : 'TPE -> ECR  ') + frameTitle(s),
                 'at ' + s.at + ' (+' + s.offset_ms + ' ms), trace line ' + s.line];
    if (!s.logged) lines.push('not in the trace: inferred from the register\'s frames');
    if (s.data !== undefined) lines.push('message: ' + printable(s.data));
    else if (s.raw !== undefined) lines.push('bytes: ' + printable(s.raw));
    if (s.container && s.container.items.length) lines = lines.concat(itemLines(s.container.items, '  '));
    if (s.container && s.container.unreadable !== undefined)
      lines.push('  unreadable from ' + s.container.unreadable_from + ': "' + printable(s.container.unreadable) + '"');
    if (s.fault) lines.push('fault: ' + s.fault);
    (s.notes || []).forEach(function (n) { lines.push('- ' + n); });
    return lines.join('\n');
  }
  function stepText(s) {
    if (s.kind === 'frame') return frameDetail(s).split('\n').filter(function (l, i) { return i !== 1; }).join('\n');
    if (s.kind === 'callback') {
      var what = s.what === 'intermediate' ? 'intermediate message (no callback)' : s.what + ' callback';
      var body = s.dc_known ? containerText(s.container) : '(content not logged)';
      if (s.what === 'input') body += '; answered ' + (s.answer ? printable(s.answer) : 'with an empty container');
      return 'host: ' + what + '  ' + body;
    }
    return (s.event === 'info' || s.event === 'port' ? '' : '!! ') + s.text +
      (s.timeout_ms !== undefined ? ' (time-out ' + s.timeout_ms + ' ms)' : '');
  }
  function hover(node, detail) {
    el('title', {}, node).textContent = detail;
    node.addEventListener('mousemove', function (ev) {
      tip.textContent = detail;
      tip.style.display = 'block';
      tip.style.left = Math.min(ev.clientX + 14, window.innerWidth - 580) + 'px';
      tip.style.top = (ev.clientY + 14) + 'px';
    });
    node.addEventListener('mouseleave', function () { tip.style.display = 'none'; });
  }

  function rowHeight(s) { return s.kind === 'frame' ? 40 : 28; }

  function diagram(op) {
    var height = TOP + 16;
    op.steps.forEach(function (s) { height += rowHeight(s); });
    if (!op.has_end) height += 28;
    height += 16;
    var svg = el('svg', {'class': 'diagram', viewBox: '0 0 ' + W + ' ' + height, width: W,
                         height: height, role: 'img', 'data-operation': op.index});
    el('title', {}, svg).textContent = 'Operation ' + op.index + ': ' + op.name;
    var defs = el('defs', {}, svg);
    [['IX', '#1f5fbf'], ['AK', '#2f8a4b'], ['NK', '#c46a00'], ['OT', '#7a3db8'],
     ['fault', '#b3261e'], ['inferred', '#9aa4ae']].forEach(function (m) {
      var mk = el('marker', {id: 'h-' + m[0] + '-' + op.index, viewBox: '0 0 10 10', refX: 10, refY: 5,
                             markerWidth: 8, markerHeight: 8, orient: 'auto-start-reverse'}, defs);
      el('path', {d: 'M0,0 L10,5 L0,10 z', fill: m[1]}, mk);
    });
    [[ECR, 'ECR (cash register)'], [TPE, 'TPE (terminal)']].forEach(function (lane) {
      el('rect', {x: lane[0] - 80, y: 8, width: 160, height: 30, rx: 4, 'class': 'lane-box'}, svg);
      text(svg, lane[0], 28, lane[1], 'lane-title');
      el('line', {x1: lane[0], y1: 38, x2: lane[0], y2: height - 8, 'class': 'lifeline'}, svg);
    });
    var y = TOP + 8;
    op.steps.forEach(function (s) {
      var h = rowHeight(s);
      var g = el('g', {'class': 'step'}, svg);
      text(g, 8, y + h / 2 + 4, '+' + s.offset_ms + ' ms', 'time', 'start');
      if (s.kind === 'frame') {
        var right = s.dir === 'ecr_to_tpe';
        var cls = 'frame t-' + (s.type || 'XX') + (s.fault ? ' fault' : '') + (s.logged ? '' : ' inferred');
        g.setAttribute('class', 'step ' + cls);
        var marker = !s.logged ? 'inferred' : s.fault ? 'fault' : (['IX', 'AK', 'NK', 'OT'].indexOf(s.type) >= 0 ? s.type : 'IX');
        var ly = y + 24;
        var x1 = right ? ECR : TPE, x2 = right ? TPE : ECR;
        el('line', {x1: x1, y1: ly, x2: x2 + (right ? -2 : 2), y2: ly, 'class': 'arrow',
                    'marker-end': 'url(#h-' + marker + '-' + op.index + ')'}, g);
        var label = frameTitle(s) + (s.fault ? '  [' + s.fault.replace('_', ' ') + ']' : '') +
                    (s.logged ? '' : '  (not logged)');
        text(g, (ECR + TPE) / 2, ly - 6, label, 'label');
        var dc = s.type === 'NK' && s.dc === '6666'
               ? '6666: the ' + (right ? 'register' : 'terminal') + ' cannot use what arrived'
               : s.data === '' ? '(no data)'
               : s.data !== undefined || s.dc ? containerText(s.container)
               : (s.raw ? 'bytes: ' + printable(s.raw) : '');
        if (dc) text(g, (ECR + TPE) / 2, ly + 13, clip(dc, 84), 'dc');
        el('rect', {x: ECR, y: y, width: TPE - ECR, height: h, fill: 'transparent'}, g);
        hover(g, frameDetail(s));
      } else if (s.kind === 'callback') {
        g.setAttribute('class', 'step callback');
        el('rect', {x: ECR - 150, y: y + 3, width: 300, height: h - 6, rx: 10}, g);
        var what = s.what === 'intermediate' ? 'intermediate (no callback)' : s.what;
        var body = s.dc_known ? containerText(s.container) : '(content not logged)';
        text(g, ECR, y + h / 2 + 4, clip(what + ': ' + body, 46));
        hover(g, stepText(s));
      } else {
        var bad = s.event !== 'info' && s.event !== 'port';
        g.setAttribute('class', 'step event ' + (bad ? 'event-bad' : 'event-info'));
        if (bad) el('line', {x1: ECR - 20, y1: y + h / 2, x2: ECR + 20, y2: y + h / 2}, g);
        var timeout = s.event === 'ack_timeout' || s.event === 'response_timeout';
        if (timeout) {
          // A small clock: fonts without the symbol would show a box.
          el('circle', {cx: ECR + 34, cy: y + h / 2, r: 6, fill: '#fff', stroke: '#b3261e', 'stroke-width': 1.5}, g);
          el('path', {d: 'M' + (ECR + 34) + ',' + (y + h / 2 - 4) + ' v4 h3', stroke: '#b3261e', fill: 'none', 'stroke-width': 1.5}, g);
        }
        var icon = timeout ? '' : bad ? '\u26a0 ' : '';
        text(g, ECR + (timeout ? 46 : 28), y + h / 2 + 4, icon + clip(stepText(s).replace(/^!! /, ''), 80), '', 'start');
        hover(g, stepText(s));
      }
      y += h;
    });
    if (!op.has_end) {
      var c = el('g', {'class': 'cut'}, svg);
      text(c, (ECR + TPE) / 2, y + 18, '\u2702 the trace of this operation stops here', '');
    }
    return svg;
  }

  function build() {
    var data = JSON.parse(document.getElementById('day-data').textContent);
    var count = 0;
    data.operations.forEach(function (op) {
      var host = document.getElementById('diagram-' + op.index);
      if (!host) return;
      host.appendChild(diagram(op));
      var list = document.getElementById('steps-' + op.index);
      op.steps.forEach(function (s) {
        var li = document.createElement('li');
        li.textContent = s.at + '  ' + stepText(s);
        if (s.kind === 'frame' && !s.logged) li.className = 'inferred';
        if ((s.kind === 'frame' && s.fault) || (s.kind === 'event' && s.event !== 'info' && s.event !== 'port'))
          li.className = 'bad';
        list.appendChild(li);
      });
      count++;
    });
    document.body.setAttribute('data-diagrams', String(document.querySelectorAll('svg.diagram').length));
    document.body.setAttribute('data-ready', String(count));
  }

  window.addEventListener('error', function (ev) {
    document.body.setAttribute('data-error', String(ev.message || ev));
  });
  try {
    build();
  } catch (e) {
    document.body.setAttribute('data-error', String(e && e.stack || e));
    throw e;
  }
})();
)JS";

}  // namespace trace

#endif

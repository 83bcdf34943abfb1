#!/usr/bin/env python3
"""Renders a .seq dialogue description into an SVG sequence diagram (stdout)."""
import html
import sys

def main(path):
    lines = [l.rstrip("\n") for l in open(path, encoding="utf-8")]
    title, rows = "", []
    for l in lines:
        if not l.strip() or l.startswith("#"):
            continue
        if l.startswith("title "):
            title = l[6:]
        else:
            rows.append(l)
    left, right, width = 140, 560, 900
    top, step = 90, 34
    height = top + step * len(rows) + 30
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="DejaVu Sans, Arial, sans-serif" font-size="12">',
           '<defs><marker id="a" markerWidth="10" markerHeight="8" refX="9" refY="4" orient="auto">'
           '<path d="M0,0 L10,4 L0,8 z" fill="#333"/></marker></defs>',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{width/2}" y="22" text-anchor="middle" font-size="15" font-weight="bold">'
           f'{html.escape(title)}</text>']
    for x, name in ((left, "Cash register (library)"), (right, "Terminal")):
        out.append(f'<text x="{x}" y="50" text-anchor="middle" font-weight="bold">{name}</text>')
        out.append(f'<line x1="{x}" y1="58" x2="{x}" y2="{height-10}" stroke="#999" stroke-dasharray="4,3"/>')
    y = top
    for r in rows:
        text, _, note = r.partition("|")
        text, note = text.strip(), note.strip()
        if text.startswith("->") or text.startswith("<-"):
            x1, x2 = (left, right) if text.startswith("->") else (right, left)
            colour = "#1f5fa8" if text.startswith("->") else "#2e7d32"
            out.append(f'<line x1="{x1}" y1="{y}" x2="{x2}" y2="{y}" stroke="{colour}" '
                       f'stroke-width="1.5" marker-end="url(#a)"/>')
            out.append(f'<text x="{(left+right)/2}" y="{y-5}" text-anchor="middle" fill="{colour}">'
                       f'{html.escape(text[2:].strip())}</text>')
        elif text.startswith("host:"):
            out.append(f'<rect x="{left-120}" y="{y-12}" width="115" height="18" fill="#fff3cd" stroke="#c9a400"/>')
            out.append(f'<text x="{left-62}" y="{y+1}" text-anchor="middle">{html.escape(text[5:].strip())}</text>')
        elif text.startswith("="):
            out.append(f'<text x="{(left+right)/2}" y="{y}" text-anchor="middle" font-style="italic" '
                       f'fill="#555">{html.escape(text[1:].strip())}</text>')
        if note:
            out.append(f'<text x="{right+12}" y="{y+1}" fill="#555" font-size="11">{html.escape(note)}</text>')
        y += step
    out.append("</svg>")
    print("\n".join(out))

if __name__ == "__main__":
    main(sys.argv[1])

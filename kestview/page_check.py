#!/usr/bin/python3
"""Checks a history page as kestview's browser test needs it:

    page_check.py PAGE DOM CSV_DIR PNG...

PAGE is the file kestview wrote, DOM the page as headless Chromium dumped
it after loading, CSV_DIR the directory of kestview's CSV files, each PNG a
screenshot of the page. The page must be valid UTF-8 and parse as HTML
without a single parse error (html5lib, strict), hold no script but one
inline one and nothing fetched from outside; in the browser's DOM every
chart's SVG must be there and every table's cells must be its CSV file's
fields as the page shows them (counts with thousands separators,
durations of a day or more in days, a spreadsheet's guard apostrophe
left out); no screenshot may be blank.
Prints what is wrong and exits 1, or exits 0.
"""
import csv
import re
import struct
import sys
import zlib

import html5lib

CHARTS = ["chart-days", "chart-hours", "chart-nodes", "chart-nodedays", "chart-toptime", "chart-toplogon"]
NS = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"
problems = []


def text_of(element):
    return "".join(element.itertext())


def tables_of(root):
    """The page's tables with a CSV file: name -> rows of cell texts."""
    tables = {}
    for table in root.iter(NS + "table"):
        name = table.get("data-csv")
        if name is None:
            continue
        rows = []
        for part in (NS + "thead", NS + "tbody"):
            for section in table.findall(part):
                for tr in section.findall(NS + "tr"):
                    rows.append([text_of(cell) for cell in tr if cell.tag in (NS + "th", NS + "td")])
        tables[name] = rows
    return tables


def shown(field):
    """A CSV field as the page shows it."""
    if len(field) > 1 and field[0] == "'" and field[1] in "=+-@\t\r":
        return field[1:]
    if re.fullmatch(r"[0-9]+", field):
        return "{:,}".format(int(field))
    m = re.fullmatch(r"(-?)([0-9]+):([0-9]{2})", field)
    if m and int(m.group(2)) >= 24:
        minutes = int(m.group(2)) * 60 + int(m.group(3))
        return "%s%d d %02d:%02d" % (m.group(1), minutes // 1440, minutes % 1440 // 60, minutes % 60)
    return field


def same_cells(rows, fields):
    if len(rows) != len(fields):
        return False
    for row, line in zip(rows, fields):
        if len(row) != len(line):
            return False
        for cell, field in zip(row, line):
            if cell != field and cell != shown(field) and cell != shown(field).replace(",", "") :
                return False
    return True


def check_self_contained(root):
    scripts = 0
    for element in root.iter():
        tag = element.tag.split("}")[-1] if isinstance(element.tag, str) else ""
        if tag == "script":
            scripts += 1
            if element.get("src") is not None or scripts > 1:
                problems.append("page holds a script that is not its one inline script")
            for word in ("fetch(", "XMLHttpRequest", "import(", "WebSocket", "src="):
                if word in (element.text or ""):
                    problems.append("the page's script holds %s" % word)
        elif tag in ("link", "iframe", "object", "embed", "img", "image", "use", "foreignObject"):
            problems.append("page holds a <%s>" % tag)
        for attribute, value in element.attrib.items():
            name = attribute.split("}")[-1]
            if name in ("src", "href") and not value.startswith("#"):
                problems.append("page refers outside: %s=%r" % (name, value))
            if name.startswith("on"):
                problems.append("page holds an event handler %s" % name)
        if tag == "style" and ("url(" in (element.text or "") or "@import" in (element.text or "")):
            problems.append("style sheet fetches something")


def png_marks(path):
    """How much of a PNG screenshot is drawn: the share of its scanline bytes
    that are not zero once filtered (a blank page filters to zeros), and its
    width and height."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    at, idat, width, height = 8, [], 0, 0
    while at < len(data):
        length, chunk = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if chunk == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif chunk == b"IDAT":
            idat.append(body)
        at += 12 + length
    raw = zlib.decompress(b"".join(idat))
    stride = len(raw) // height if height else 0
    # Drop each row's filter byte, count what is left that is not zero.
    marked = len(raw) - raw.count(0) - sum(1 for y in range(height) if raw[y * stride] != 0)
    return marked / max(1, len(raw) - height), width, height


def main():
    page, dom, csv_dir, pngs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    try:
        open(page, "rb").read().decode("utf-8", errors="strict")
    except UnicodeDecodeError as e:
        problems.append("page is not valid UTF-8: %s" % e)
    with open(page, "rb") as f:
        try:
            root = html5lib.HTMLParser(strict=True, namespaceHTMLElements=True).parse(f)
        except html5lib.html5parser.ParseError as e:
            problems.append("page does not parse cleanly: %s" % e)
            root = None
    if root is not None:
        check_self_contained(root)
    with open(dom, "rb") as f:
        dom_root = html5lib.parse(f)
    ids = {e.get("id") for e in dom_root.iter(SVG + "svg")}
    for chart in CHARTS:
        if chart not in ids:
            problems.append("the browser shows no SVG %s" % chart)
    tables = tables_of(dom_root)
    wanted = {"days", "weeks", "hourrows", "nodes", "nodedays", "toptime", "toplogon", "callers", "illegalnames",
              "illegalnodes", "nights"}
    missing = wanted - {name[:-4] for name in tables}
    if missing:
        problems.append("the browser shows no table %s" % ", ".join(sorted(missing)))
    for name, rows in sorted(tables.items()):
        with open("%s/%s" % (csv_dir, name), newline="", encoding="utf-8") as f:
            fields = list(csv.reader(f))
        if not same_cells(rows, fields):
            problems.append("table %s differs from its CSV file: %r... against %r..." % (name, rows[:3], fields[:3]))
        elif len(rows) < 2 and name[:-4] in wanted - {"illegalnames"}:
            problems.append("table %s holds no rows" % name)
    for png in pngs:
        share, width, height = png_marks(png)
        if share < 0.01:
            problems.append("screenshot %s (%dx%d) is blank" % (png, width, height))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the archive of a busy board's history for kestview's benchmark:

    mkhistory.py DIR [--days 365] [--records 3650000] [--callers 20000]
                 [--nodes 32] [--start 2005-01-01] [--form oldsys|separate]
                 [--seed 1]

Nights of sessions in the BBS's activity layout (record length 128): a
caller logs on ("N" the first time, "O" after), does a few things and hangs
up ("F"), on a node free at that moment, mostly in the evening; some
callers call often and most seldom; now and then an illegal logon ("!") or
a record without a caller. A night runs from 04:30 to 04:30, as kestrel's
cron line takes it; its records after midnight carry the next date.

--form oldsys writes one table DIR/oldsys.dbf holding every night (fate
Append); --form separate writes one dated copy per night, MMDDYYSL.log, as
fate Separate names them (the date of the morning after the night).
"""
import argparse
import bisect
import datetime
import os
import random
import struct

FIELDS = [("STATUS", "C", 8), ("USERNAME", "C", 25), ("NODE", "C", 4), ("DATE", "D", 8),
          ("TIME", "C", 5), ("BAUD", "C", 5), ("MINUTES", "N", 4), ("RESERVED", "C", 3),
          ("MARK", "C", 4), ("CODE", "C", 1), ("TEXT", "C", 60)]
RECORD_LENGTH = 1 + sum(f[2] for f in FIELDS)
# Calls by hour of the day, evening heavy.
HOURS = [3, 2, 1, 1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 6, 6, 7, 9, 12, 16, 20, 22, 20, 14, 7]
DOINGS = [b"Read messages in conference  General", b"Downloaded  PKZ204G.EXE",
          b"Uploaded file UTILS.ZIP  (34 K)", b"Entered message to SYSOP", b"Opened door  TRADEWARS",
          b"Searched files for  modem", b"Viewed bulletin 3", b"Joined conference 3"]


def header(records):
    today = datetime.date.today()
    out = bytearray(32 + 32 * len(FIELDS) + 1)
    struct.pack_into("<BBBBIHH", out, 0, 3, today.year % 100, today.month, today.day, records,
                     len(out), RECORD_LENGTH)
    for k, (name, kind, length) in enumerate(FIELDS):
        at = 32 + 32 * k
        out[at:at + len(name)] = name.encode()
        out[at + 11] = ord(kind)
        out[at + 16] = length
    out[-1] = 0x0D
    return bytes(out)


def pad(b, n):
    return b[:n].ljust(n)


def record(status, user, node, date, minute, code, text):
    return b"".join((b" ", pad(status, 8), user, node, date, b"%02d:%02d" % divmod(minute % 1440, 60),
                     b"14400", b"  10", b"   ", b"    ", code, pad(text, 60)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dir")
    p.add_argument("--days", type=int, default=365)
    p.add_argument("--records", type=int, default=3650000)
    p.add_argument("--callers", type=int, default=20000)
    p.add_argument("--nodes", type=int, default=32)
    p.add_argument("--start", default="2005-01-01")
    p.add_argument("--form", choices=("oldsys", "separate"), default="oldsys")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    rng = random.Random(a.seed)
    os.makedirs(a.dir, exist_ok=True)

    names = []
    first = ["JOHN", "MARY", "PETER", "SUSAN", "DAVID", "LINDA", "PAUL", "KAREN", "MARK", "NANCY",
             "ERIC", "JOAN", "FRANK", "ALICE", "GREG", "DIANE", "TOM", "RUTH"]
    for i in range(a.callers):
        names.append(pad(("%s %s%d" % (rng.choice(first), "CALLER", i + 1)).encode(), 25))
    # A few callers call often, most seldom: weights of a long tail.
    cumulative, total = [], 0.0
    for i in range(a.callers):
        total += 1.0 / (i + 1) ** 0.7
        cumulative.append(total)
    hour_cum, acc = [], 0
    for h in HOURS:
        acc += h
        hour_cum.append(acc)
    nodes = [b"%4d" % (n + 1) for n in range(a.nodes)]
    seen = set()
    start = datetime.date.fromisoformat(a.start)
    per_night = a.records // a.days
    oldsys = None
    if a.form == "oldsys":
        oldsys = open(os.path.join(a.dir, "oldsys.dbf"), "wb")
        oldsys.write(header(per_night * a.days))
    blank = b" " * 25
    for night in range(a.days):
        day = start + datetime.timedelta(days=night)
        dates = [day.strftime("%Y%m%d").encode(), (day + datetime.timedelta(days=1)).strftime("%Y%m%d").encode()]
        events = []  # (minute from the night's midnight, serial, record)
        free_at = [0] * a.nodes
        while len(events) < per_night:
            hour = bisect.bisect_left(hour_cum, rng.random() * hour_cum[-1])
            # The night starts at 04:30: hours before then belong to its morning.
            begin = hour * 60 + rng.randrange(60) + (1440 if hour * 60 < 270 else 0)
            if begin < 270:
                continue
            # A free node, or the one that is free first.
            node = rng.randrange(a.nodes)
            if free_at[node] > begin:
                node = min(range(a.nodes), key=free_at.__getitem__)
            if max(begin, free_at[node]) < 1440 + 270 - 30:
                begin = max(begin, free_at[node])
            else:
                # Every node is taken to the end of the night: the call
                # overlaps another on a node picked at random.
                node = rng.randrange(a.nodes)
            caller = bisect.bisect_left(cumulative, rng.random() * total)
            user = names[caller]
            t = begin
            def add(status, who, code, text):
                events.append((t, len(events), status, who, node, code, text))
            kind = rng.random()
            if kind < 0.03:
                add(b"ILLEGAL", user, b"!", b"Illegal logon attempt, wrong password")
                free_at[node] = t + 1
                continue
            if kind < 0.04:
                add(b"SYSTEM", blank, b"S", b"Nightly maintenance event started")
                continue
            new = caller not in seen
            seen.add(caller)
            add(b"LOGON", user, b"N" if new else b"O", b"New user logon" if new else b"Logon at 14400 baud")
            for _ in range(rng.randrange(1, 9)):
                t += rng.randrange(1, 10)
                add(b"ACTIVITY", user, b" ", rng.choice(DOINGS))
            t += rng.randrange(1, 5)
            add(b"LOGOFF", user, b"F", b"Logged off normally")
            free_at[node] = t + rng.randrange(1, 4)
        events.sort()
        out = [record(status, who, nodes[node], dates[1 if t >= 1440 else 0], t, code, text)
               for t, _, status, who, node, code, text in events[:per_night]]
        if oldsys is not None:
            oldsys.write(b"".join(out))
        else:
            morning = day + datetime.timedelta(days=1)
            name = morning.strftime("%m%d%y") + "SL.log"
            with open(os.path.join(a.dir, name), "wb") as f:
                f.write(header(len(out)) + b"".join(out) + b"\x1a")
    if oldsys is not None:
        oldsys.write(b"\x1a")
        oldsys.close()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes an nginx access log in the census's format (docs/census.md):
DESKS desks, each making LINES_PER_DESK list requests spread over DAYS days
in time order, plus object requests without the header (a 64-hex path)
between them: OBJECT_PERCENT of all lines (default 50, one after every list
request; 20 for a log of 80% desk lines). Two publications: desks below
SHARE percent move to the newer one half-way; a few per thousand report a
refusal.
  census_log_gen.py OUT DESKS LINES_PER_DESK [DAYS [OBJECT_PERCENT]]"""
import random
import sys

out, desks, per_desk = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
days = int(sys.argv[4]) if len(sys.argv) > 4 else 30
object_percent = int(sys.argv[5]) if len(sys.argv) > 5 else 50
if not 0 <= object_percent < 100:
    sys.exit("census_log_gen.py: OBJECT_PERCENT must be 0-99")
# Object lines per desk line, spread evenly by a running remainder.
objects_per_desk_line = object_percent / (100 - object_percent)
owed = 0.0
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
start = 1796083200  # 2026-12-01 00:00:00 UTC
random.seed(7)
ids = [f"{random.getrandbits(64):016x}" for _ in range(desks)]
step = days * 86400 // per_desk
with open(out, "w", buffering=1 << 20) as f:
    for n in range(per_desk):
        base = start + n * step
        # One timestamp text per round: all desks of a round share the minute.
        t = base
        days_since = t // 86400
        # Civil date for December 2026 onwards (the generator stays within 60 days).
        day = 1 + (t - start) // 86400
        month, year = 11, 2026
        if day > 31:
            day -= 31
            month, year = 0, 2027
        stamp = f"[{day:02d}/{MONTHS[month]}/{year}:{(t % 86400) // 3600:02d}:{(t % 3600) // 60:02d}:00 +0000]"
        late = n >= per_desk // 2
        lines = []
        for i, desk in enumerate(ids):
            seq = "20261216093000" if late and i % 100 < 40 else "20261201093000"
            last = "bad-signature" if i % 997 == 0 else ("installed" if late and i % 100 < 40 else "current")
            lines.append(f'10.{i >> 16 & 255}.{i >> 8 & 255}.{i & 255} - - {stamp} "GET /sales/vxupdate.manifest '
                         f'HTTP/1.1" 304 0 "-" "Mozilla/3.0 (compatible; Indy Library)" "id={desk}; v=1.0.0.0; '
                         f'seq={seq}; ring=-; bucket={i % 10000}; last={last}"\n')
            owed += objects_per_desk_line
            while owed >= 1 - 1e-9:
                owed -= 1
                lines.append(f'10.{i >> 16 & 255}.{i >> 8 & 255}.{i & 255} - - {stamp} "GET /sales/objects/'
                             f'{desk}{desk}{desk}{desk} HTTP/1.1" 200 52311 "-" "Mozilla/3.0 (compatible; Indy '
                             f'Library)" "-"\n')
        f.writelines(lines)

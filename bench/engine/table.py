#!/usr/bin/env python3
"""Prints the engine benchmark table from results.tsv (scenario, tool, cache, seconds, KiB)."""
import statistics
import sys

NAMES = {
    "a": "(a) first mirror",
    "b": "(b) no-change rescan",
    "c": "(c) mirror after 1 % change",
    "d1": "(d) revision copy, first run",
    "d2": "(d) revision copy, no change",
    "e": "(e) two-way sync",
}
# scenario, cache, peer, the most ours may cost as a multiple of the peer
GOALS = [
    ("a", "cold", "cp -a", 1.1),
    ("b", "cold", "rsync", 1.0),
    ("b", "cold", "find", 1.5),
    ("b", "warm", "rsync", 0.5),
    ("b", "warm", "find", 1.5),
    ("c", "cold", "rsync", 0.8),
    ("d2", "cold", "find", 1.5),
    ("e", "cold", "unison", 0.5),
    ("e", "cold", "rsync -au x2", 1.0),
]
MEMORY_GOAL_MIB = {"a": 64}


def load(path):
    rows = {}
    with open(path) as f:
        for line in f:
            scen, tool, cache, secs, kib = line.rstrip("\n").split("\t")
            rows.setdefault((scen, cache, tool), []).append((float(secs), int(kib)))
    return rows


def main(path):
    rows = load(path)
    med = {k: (statistics.median(s for s, _ in v), max(m for _, m in v) / 1024, len(v)) for k, v in rows.items()}
    print("%-30s %-5s %-13s %9s %9s  %s" % ("scenario", "cache", "tool", "median s", "peak MiB", "ours/peer"))
    for scen in sorted({k[0] for k in med}, key=lambda s: list(NAMES).index(s) if s in NAMES else 99):
        for cache in ("cold", "warm"):
            tools = [k[2] for k in med if k[0] == scen and k[1] == cache]
            tools.sort(key=lambda t: (t != "ours", t))
            ours = med.get((scen, cache, "ours"))
            for t in tools:
                secs, mib, n = med[(scen, cache, t)]
                ratio = ""
                if ours and t != "ours" and secs > 0:
                    ratio = "%.2f" % (ours[0] / secs)
                print("%-30s %-5s %-13s %9.3f %9.1f  %s" % (NAMES.get(scen, scen), cache, t, secs, mib, ratio))
    print()
    print("goals (ours / peer, median of runs):")
    for scen, cache, peer, limit in GOALS:
        o, p = med.get((scen, cache, "ours")), med.get((scen, cache, peer))
        if not o or not p:
            print("  %-30s %-5s vs %-13s <= %.1f   not measured" % (NAMES[scen], cache, peer, limit))
            continue
        r = o[0] / p[0] if p[0] > 0 else float("inf")
        print("  %-30s %-5s vs %-13s <= %.1f   %.2f  %s" % (NAMES[scen], cache, peer, limit, r, "met" if r <= limit else "MISSED"))
    for scen, limit in MEMORY_GOAL_MIB.items():
        o = med.get((scen, "cold", "ours"))
        if o:
            print("  %-30s peak memory < %d MiB        %.1f  %s" % (NAMES[scen], limit, o[1], "met" if o[1] < limit else "MISSED"))
    pairs = [("b", "find", "rsync", 0.63), ("a", "cp -a", "rsync", 0.62), ("e", "unison", "rsync -au x2", 2.3)]
    print("peers among themselves, cold (a colleague measured):")
    for scen, x, y, theirs in pairs:
        px, py = med.get((scen, "cold", x)), med.get((scen, "cold", y))
        if px and py and py[0] > 0:
            print("  %-30s %s / %s = %.2f (colleague: %.2f)" % (NAMES[scen], x, y, px[0] / py[0], theirs))


if __name__ == "__main__":
    main(sys.argv[1])

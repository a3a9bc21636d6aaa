#!/usr/bin/env python3
"""Prints the engine benchmark table from results.tsv (scenario, tool, cache, seconds, KiB).

  table.py RESULTS [OTHER_RESULTS]

With OTHER_RESULTS (the default tree's, for the large tree) each goal's ratio is also given
for the other tree, and how far the two are apart."""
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
OURS = ("ours", "velvane /t")
TASK = "velvane /t"
# scenario, cache, tool, peer, the most the tool may cost as a multiple of the peer
GOALS = [
    ("a", "cold", "ours", "cp -a", 0.75),
    ("b", "cold", "ours", "find", 0.8),
    ("b", "warm", "ours", "rsync", 0.5),
    ("b", "warm", "ours", "find", 1.0),
    ("c", "cold", "ours", "rsync", 0.65),
    ("d1", "cold", "ours", "cp -a", 0.9),
    ("d2", "cold", "ours", "find", 1.0),
    ("e", "cold", "ours", "rsync -au x2", 0.6),
    # The program a user runs against the engine alone: what the window, the log and the
    # settings add.
    ("a", "cold", TASK, "ours", 1.1),
    ("b", "cold", TASK, "ours", 1.1),
    ("b", "warm", TASK, "ours", 1.1),
]
# What no run that looks at every entry of both trees can beat: `find` over both trees (the
# scan of (b)) against the peer of a scenario that reads both trees.
LIMITS = [
    ("b", "warm", "rsync", "b", "warm"),
    ("c", "cold", "rsync", "b", "cold"),
    ("e", "cold", "rsync -au x2", "b", "cold"),
]
MEMORY_GOAL_MIB = 64  # the engine's peak in every scenario
SAME_WITHIN = 0.10  # a goal's ratio on the large tree against the default tree's


def load(path):
    rows = {}
    with open(path) as f:
        for line in f:
            scen, tool, cache, secs, kib = line.rstrip("\n").split("\t")
            rows.setdefault((scen, cache, tool), []).append((float(secs), int(kib)))
    return rows


def medians(path):
    return {k: (statistics.median(s for s, _ in v), max(m for _, m in v) / 1024, len(v)) for k, v in load(path).items()}


def ratio(med, scen, cache, tool, peer):
    o, p = med.get((scen, cache, tool)), med.get((scen, cache, peer))
    if not o or not p or p[0] <= 0:
        return None
    return o[0] / p[0]


def main(path, other_path=None):
    med = medians(path)
    other = medians(other_path) if other_path else None
    print("%-30s %-5s %-13s %9s %9s  %s" % ("scenario", "cache", "tool", "median s", "peak MiB", "ours/peer"))
    for scen in sorted({k[0] for k in med}, key=lambda s: list(NAMES).index(s) if s in NAMES else 99):
        for cache in ("cold", "warm"):
            tools = [k[2] for k in med if k[0] == scen and k[1] == cache]
            tools.sort(key=lambda t: (t not in OURS, OURS.index(t) if t in OURS else 0, t))
            ours = med.get((scen, cache, "ours"))
            for t in tools:
                secs, mib, n = med[(scen, cache, t)]
                shown = ""
                if ours and t != "ours" and secs > 0:
                    shown = "%.2f" % (ours[0] / secs)
                if t == TASK:
                    shown = "%.2f x ours" % (secs / ours[0]) if ours and ours[0] > 0 else ""
                print("%-30s %-5s %-13s %9.3f %9.1f  %s" % (NAMES.get(scen, scen), cache, t, secs, mib, shown))
    print()
    print("goals (tool / peer, median of runs)%s:" % ("; other tree and the distance" if other else ""))
    for scen, cache, tool, peer, limit in GOALS:
        r = ratio(med, scen, cache, tool, peer)
        label = "%-30s %-5s %-10s vs %-13s <= %.2f" % (NAMES[scen], cache, tool, peer, limit)
        if r is None:
            print("  %s   not measured" % label)
            continue
        line = "  %s   %.2f  %-6s" % (label, r, "met" if r <= limit else "MISSED")
        r2 = ratio(other, scen, cache, tool, peer) if other else None
        if r2:
            apart = abs(r - r2) / r2
            line += "  other %.2f, %+.0f %% %s" % (r2, 100 * (r - r2) / r2, "same" if apart <= SAME_WITHIN else "APART")
        print(line)
    peak = max((v[1] for k, v in med.items() if k[2] == "ours"), default=None)
    if peak is not None:
        print("  %-30s peak memory of ours < %d MiB  %.1f  %s" % ("every scenario", MEMORY_GOAL_MIB, peak, "met" if peak < MEMORY_GOAL_MIB else "MISSED"))
    print("the scan's limit: find over both trees as a multiple of the peer:")
    for scen, cache, peer, scan, scanCache in LIMITS:
        f, p = med.get((scan, scanCache, "find")), med.get((scen, cache, peer))
        if f and p and p[0] > 0:
            print("  %-30s %-5s find (%s) vs %-13s      %.2f" % (NAMES[scen], cache, scanCache, peer, f[0] / p[0]))
    pairs = [("b", "find", "rsync", 0.63), ("a", "cp -a", "rsync", 0.62), ("e", "unison", "rsync -au x2", 2.3)]
    print("peers among themselves, cold (a colleague measured):")
    for scen, x, y, theirs in pairs:
        px, py = med.get((scen, "cold", x)), med.get((scen, "cold", y))
        if px and py and py[0] > 0:
            print("  %-30s %s / %s = %.2f (colleague: %.2f)" % (NAMES[scen], x, y, px[0] / py[0], theirs))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)

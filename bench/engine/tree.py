#!/usr/bin/env python3
"""Deterministic "CAD work" trees for the engine benchmark.

  tree.py generate DIR [--preset small|default|large] [--seed N]
  tree.py mutate DIR [--seed N] [--part K/M] [--no-delete] [--no-rename]

The same preset and seed always give the same names, sizes, contents and modification
times, so runs on different days and machines compare like with like.
"""
import argparse
import os
import random
import sys

PRESETS = {
    # files, folders, target bytes
    "small": (2_000, 100, 96 << 20),
    "default": (20_000, 1_000, 2 << 30),
    # Ten times the files and folders of the default tree in the same bytes: the cost of
    # the work per file and per folder, not of the bytes.
    "large": (200_000, 10_000, 2 << 30),
}

# Kinds of file found in a design office, with a weight and a size range in bytes.
# Most files are small; drawings and assemblies are larger; a few exports are huge.
KINDS = [
    (".sldprt", 18, 40_000, 900_000),
    (".sldasm", 6, 60_000, 2_000_000),
    (".slddrw", 10, 50_000, 1_500_000),
    (".dwg", 8, 30_000, 800_000),
    (".dxf", 5, 20_000, 600_000),
    (".step", 3, 200_000, 8_000_000),
    (".pdf", 8, 30_000, 3_000_000),
    (".xlsx", 8, 8_000, 200_000),
    (".docx", 5, 10_000, 150_000),
    (".txt", 12, 200, 8_000),
    (".csv", 6, 500, 40_000),
    (".bak", 6, 30_000, 900_000),
    (".jpg", 5, 40_000, 600_000),
]
LARGE = [(".step", 20 << 20, 120 << 20), (".zip", 10 << 20, 80 << 20), (".mp4", 30 << 20, 150 << 20)]
LARGE_SHARE = 0.004  # of all files

FOLDER_WORDS = ["案件", "図面", "部品", "組図", "治具", "試作", "見積", "納品", "旧版", "客先",
                "frame", "cover", "bracket", "jig", "assy", "rev", "work", "draft", "export", "spec2"]
FILE_WORDS = ["part", "base", "plate", "shaft", "gear", "cover", "bolt", "筐体", "ブラケット",
              "カバー", "台座", "layout", "sheet", "panel", "motor", "unit"]

BASE_TIME_NS = 1_704_067_200 * 10**9  # 2024-01-01 00:00 UTC
SPAN_NS = 300 * 86_400 * 10**9  # files were last written over some 300 days
POOL_SIZE = 8 << 20


def make_pool(seed):
    return random.Random(seed ^ 0x5EED).randbytes(POOL_SIZE)


def write_content(path, size, rng, pool):
    """Writes size bytes taken from the pool at random offsets: fast, deterministic and
    different from file to file, so no file system can share blocks between them."""
    with open(path, "wb") as f:
        head = os.path.basename(path).encode("utf-8", "surrogateescape")[-64:].ljust(64, b"\0")
        f.write(head[:size])
        left = size - min(size, 64)
        while left > 0:
            n = min(left, 1 << 20)
            off = rng.randrange(0, POOL_SIZE - n + 1)
            f.write(pool[off:off + n])
            left -= n


def set_time(path, ns):
    os.utime(path, ns=(ns, ns), follow_symlinks=False)


def folder_tree(rng, count):
    """Project folders a few levels deep: every folder is a child of an earlier one."""
    folders = [""]
    known = set(folders)
    while len(folders) < count + 1:
        parent = rng.choice(folders[: max(1, len(folders))])
        if parent.count("/") >= 5:
            continue
        name = "%s_%03d" % (rng.choice(FOLDER_WORDS), rng.randrange(1000))
        path = parent + "/" + name if parent else name
        if path not in known:
            folders.append(path)
            known.add(path)
    return folders[1:]


def pick_size(rng, target_mean):
    if rng.random() < LARGE_SHARE:
        ext, lo, hi = rng.choice(LARGE)
    else:
        ext, _, lo, hi = rng.choices(KINDS, weights=[k[1] for k in KINDS])[0]
    # Log-uniform inside the range: many small files, few big ones.
    size = int(lo * (hi / lo) ** rng.random())
    return ext, max(1, int(size * target_mean))


def generate(root, preset, seed):
    files, folders, target = PRESETS[preset]
    rng = random.Random(seed)
    pool = make_pool(seed)
    dirs = folder_tree(rng, folders)
    # Scale sizes so the tree lands near the preset's total.
    trial = random.Random(seed + 1)
    raw = sum(pick_size(trial, 1.0)[1] for _ in range(files))
    scale = target / raw
    os.makedirs(root, exist_ok=True)
    for d in dirs:
        os.makedirs(os.path.join(root, d), exist_ok=True)
    total = 0
    for i in range(files):
        d = rng.choice(dirs)
        ext, size = pick_size(rng, scale)
        name = "%s_%05d%s" % (rng.choice(FILE_WORDS), i, ext)
        path = os.path.join(root, d, name)
        write_content(path, size, rng, pool)
        set_time(path, BASE_TIME_NS + rng.randrange(SPAN_NS))
        total += size
    for d in sorted(dirs, key=lambda p: -p.count("/")) + [""]:
        set_time(os.path.join(root, d), BASE_TIME_NS + SPAN_NS)
    print("generated %s: %d files in %d folders, %.1f MiB" % (root, files, len(dirs), total / 2**20))


def list_tree(root):
    files, dirs = [], []
    for top, ds, fs in os.walk(root):
        ds.sort()
        rel = os.path.relpath(top, root)
        if rel != ".":
            dirs.append(rel)
        for f in sorted(fs):
            files.append(os.path.join(top, f))
    return files, dirs


def mutate(root, seed, part, parts, delete, rename):
    """Changes 1 % of the files, adds 0.5 % and deletes 0.5 % new ones, renames one folder.
    With --part K/M only files whose index is K modulo M are touched, so two sides mutated
    with different parts never change the same file."""
    rng = random.Random(seed * 7919 + part)
    pool = make_pool(seed + part)
    files, dirs = list_tree(root)
    mine = [f for i, f in enumerate(files) if i % parts == part]
    n = max(1, len(files) // 100)
    now_ns = BASE_TIME_NS + SPAN_NS + (seed + 1) * 86_400 * 10**9 + part * 10**9
    changed = rng.sample(mine, min(n, len(mine)))
    for f in changed:
        size = os.path.getsize(f)
        write_content(f, max(1, size + rng.randrange(-size // 10 - 1, size // 10 + 2)), rng, pool)
        set_time(f, now_ns)
    added = 0
    for i in range(max(1, n // 2)):
        d = os.path.join(root, rng.choice(dirs)) if dirs else root
        f = os.path.join(d, "new%d_%d_%05d.slddrw" % (seed, part, i))
        write_content(f, rng.randrange(20_000, 400_000), rng, pool)
        set_time(f, now_ns)
        added += 1
    deleted = 0
    if delete:
        changed_set = set(changed)
        rest = [f for f in mine if f not in changed_set]
        for f in rng.sample(rest, min(max(1, n // 2), len(rest))):
            os.remove(f)
            deleted += 1
    renamed = ""
    if rename and dirs:
        shallow = [d for d in dirs if d.count("/") == 1]
        d = rng.choice(shallow or dirs)
        new = d + "_renamed%d" % seed
        os.rename(os.path.join(root, d), os.path.join(root, new))
        renamed = " renamed %s" % d
    print("mutated %s: %d changed, %d added, %d deleted%s" % (root, len(changed), added, deleted, renamed))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    g = sub.add_parser("generate")
    g.add_argument("dir")
    g.add_argument("--preset", choices=sorted(PRESETS), default="small")
    g.add_argument("--seed", type=int, default=1)
    m = sub.add_parser("mutate")
    m.add_argument("dir")
    m.add_argument("--seed", type=int, default=1)
    m.add_argument("--part", default="0/1", help="K/M: touch only files whose index is K mod M")
    m.add_argument("--no-delete", action="store_true")
    m.add_argument("--no-rename", action="store_true")
    a = ap.parse_args(argv)
    if a.cmd == "generate":
        if os.path.exists(a.dir) and os.listdir(a.dir):
            sys.exit("%s is not empty" % a.dir)
        generate(a.dir, a.preset, a.seed)
    else:
        k, m_ = (int(x) for x in a.part.split("/"))
        mutate(a.dir, a.seed, k, m_, not a.no_delete, not a.no_rename)


if __name__ == "__main__":
    main(sys.argv[1:])

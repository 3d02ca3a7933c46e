#!/usr/bin/env python3
"""Writes a seeded fake macOS-style home for the walk and scan benchmark.

Under OUT/home, about 300,000 files (most of them small, written in full so
their blocks are allocated) in the places a scan visits:
  - Library/Caches of many apps, browsers and developer tools;
  - Library/Application Support browser and editor profiles (Cache, Code
    Cache, GPUCache, Service Worker/CacheStorage, IndexedDB, logs, ...);
  - Library/Logs, ~/.Trash;
  - developer caches: ~/.npm/_cacache, ~/.cache/pip, ~/.gradle/caches,
    ~/go/pkg/mod, ~/.cargo/registry, ~/.m2/repository;
  - projects with package.json and nested node_modules trees, .git folders
    and build output (target, dist, .next);
  - Downloads, Desktop, Documents with a few large files (allocated with
    fallocate, no data written);
  - folders the walks never enter (Library/Mobile Documents, CloudStorage).
No folder lies deeper than 16 levels below the home. Prints the number of
files and folders written.
"""
import argparse
import os
import random

CHUNK = os.urandom(1 << 16)


class Writer:
    def __init__(self, home, rng):
        self.home = home
        self.r = rng
        self.files = 0
        self.dirs = 0

    def mkdir(self, rel):
        p = os.path.join(self.home, rel)
        if not os.path.isdir(p):
            os.makedirs(p, exist_ok=True)
            self.dirs += 1
        return p

    def size(self):
        # Mostly small files, a long tail up to 256 KiB.
        x = self.r.random()
        if x < 0.10:
            return 0
        if x < 0.70:
            return self.r.randrange(1, 4096)
        if x < 0.95:
            return self.r.randrange(4096, 32768)
        return self.r.randrange(32768, 262144)

    def file(self, rel, size=None):
        p = os.path.join(self.home, rel)
        n = self.size() if size is None else size
        with open(p, "wb") as f:
            while n > 0:
                k = min(n, len(CHUNK))
                f.write(CHUNK[:k])
                n -= k
        self.files += 1

    def big(self, rel, size):
        p = os.path.join(self.home, rel)
        fd = os.open(p, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.posix_fallocate(fd, 0, size)
        os.close(fd)
        self.files += 1

    def tree(self, rel, files, fanout=8, depth=3, names=None):
        """`files` files spread over a tree of folders under rel."""
        self.mkdir(rel)
        dirs = [rel]
        frontier = [(rel, 0)]
        while frontier and len(dirs) < max(1, files // 12):
            d, lvl = frontier.pop(0)
            if lvl >= depth:
                continue
            for i in range(self.r.randrange(1, fanout + 1)):
                name = self.r.choice(names) if names else f"{self.r.getrandbits(32):08x}"
                c = os.path.join(d, f"{name}{i}" if names else name)
                self.mkdir(c)
                dirs.append(c)
                frontier.append((c, lvl + 1))
        for i in range(files):
            d = self.r.choice(dirs)
            self.file(os.path.join(d, f"f{i:06d}_{self.r.getrandbits(24):06x}"))

    def hashed(self, rel, files):
        """A content-addressed store: two levels of two-hex-digit folders."""
        for i in range(files):
            h = f"{self.r.getrandbits(64):016x}"
            d = self.mkdir(os.path.join(rel, h[:2], h[2:4]))
            self.file(os.path.join(d, h[4:]))


def node_modules(w, rel, packages, depth=0):
    nm = os.path.join(rel, "node_modules")
    w.mkdir(nm)
    for i in range(packages):
        pkg = os.path.join(nm, f"pkg-{w.r.getrandbits(20):05x}")
        w.mkdir(pkg)
        w.file(os.path.join(pkg, "package.json"), 600)
        w.file(os.path.join(pkg, "index.js"))
        w.tree(os.path.join(pkg, "lib"), w.r.randrange(2, 18), fanout=3, depth=2)
        if depth < 3 and w.r.random() < 0.15:
            node_modules(w, pkg, w.r.randrange(1, 5), depth + 1)


def git(w, rel, objects):
    g = os.path.join(rel, ".git")
    w.mkdir(g)
    for name in ("HEAD", "config", "index", "description"):
        w.file(os.path.join(g, name), 200)
    w.hashed(os.path.join(g, "objects"), objects)
    w.tree(os.path.join(g, "refs"), 20, fanout=3, depth=2)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=20261216)
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies every file count")
    a = ap.parse_args()
    r = random.Random(a.seed)
    home = os.path.join(a.out, "home")
    w = Writer(home, r)
    n = lambda k: max(1, int(k * a.scale))

    caches = ["com.apple.Safari", "com.spotify.client", "com.tinyspeck.slackmacgap", "Homebrew", "pip", "Yarn",
              "CocoaPods", "ms-playwright", "electron", "com.microsoft.VSCode", "JetBrains", "org.mozilla.firefox",
              "com.apple.dt.Xcode", "com.docker.docker", "Google", "BraveSoftware", "Microsoft Edge", "zoom.us",
              "com.hnc.Discord", "com.apple.Music", "node-gyp", "typescript", "go-build", "com.figma.Desktop"]
    for c in caches:
        w.tree(f"Library/Caches/{c}", n(r.randrange(1000, 5000)), fanout=6, depth=4)

    browsers = ["Google/Chrome", "BraveSoftware/Brave-Browser", "Microsoft Edge", "Arc/User Data", "Vivaldi"]
    for b in browsers:
        for prof in ("Default", "Profile 1"):
            base = f"Library/Application Support/{b}/{prof}"
            w.tree(f"{base}/Cache/Cache_Data", n(2500), fanout=1, depth=0)
            w.tree(f"{base}/Code Cache/js", n(1500), fanout=1, depth=0)
            w.tree(f"{base}/GPUCache", n(40), fanout=1, depth=0)
            w.tree(f"{base}/Service Worker/CacheStorage", n(800), fanout=5, depth=2)
            w.tree(f"{base}/IndexedDB/https_site.indexeddb.leveldb", n(200), fanout=2, depth=1)
            w.mkdir(f"{base}/IndexedDB/https_site.indexeddb.leveldb/lost")
            w.file(f"{base}/IndexedDB/https_site.indexeddb.leveldb/lost/000001.ldb", 40000)
            w.tree(f"{base}/Local Storage/leveldb", n(60), fanout=1, depth=0)
    for app in ["Code", "Cursor", "Slack", "discord", "Claude", "Windsurf"]:
        base = f"Library/Application Support/{app}"
        for sub in ("Cache", "CachedData", "Code Cache", "GPUCache", "logs", "blob_storage", "User/workspaceStorage"):
            w.tree(f"{base}/{sub}", n(r.randrange(200, 1200)), fanout=4, depth=2)

    w.tree("Library/Logs", n(2000), fanout=6, depth=2)
    w.tree(".Trash", n(1500), fanout=5, depth=3)
    w.tree("Library/Mobile Documents/com~apple~CloudDocs", n(1500), fanout=4, depth=2)
    w.tree("Library/CloudStorage/Dropbox", n(1500), fanout=4, depth=2)

    w.hashed(".npm/_cacache/content-v2/sha512", n(20000))
    w.hashed(".npm/_cacache/index-v5", n(6000))
    w.tree(".cache/pip/http", n(3000), fanout=8, depth=3)
    w.tree(".cache/huggingface/hub", n(600), fanout=4, depth=3)
    w.tree(".gradle/caches/modules-2/files-2.1", n(8000), fanout=8, depth=4)
    w.tree("go/pkg/mod/github.com", n(10000), fanout=8, depth=5)
    w.tree(".cargo/registry/src/index.crates.io", n(12000), fanout=8, depth=5)
    w.tree(".cargo/registry/cache", n(800), fanout=1, depth=0)
    w.tree(".m2/repository/org", n(4000), fanout=6, depth=5)
    w.tree("Library/Developer/Xcode/DerivedData", n(6000), fanout=6, depth=5)

    for i in range(12):
        p = f"Projects/app{i:02d}"
        w.mkdir(p)
        w.file(f"{p}/package.json", 900)
        w.tree(f"{p}/src", n(r.randrange(200, 900)), fanout=6, depth=4)
        node_modules(w, p, n(r.randrange(150, 450)))
        git(w, p, n(r.randrange(500, 2500)))
        w.tree(f"{p}/dist", n(300), fanout=4, depth=2)
    for i in range(4):
        p = f"Projects/rust{i}"
        w.mkdir(p)
        w.file(f"{p}/Cargo.toml", 400)
        w.tree(f"{p}/src", n(120), fanout=4, depth=2)
        w.tree(f"{p}/target/debug", n(3000), fanout=8, depth=3)
        git(w, p, n(800))

    w.tree("Downloads", n(600), fanout=6, depth=2)
    w.tree("Desktop", n(300), fanout=4, depth=2)
    w.tree("Documents", n(2500), fanout=6, depth=4)
    for i, size in enumerate((150, 220, 400)):
        w.big(f"Downloads/installer{i}.dmg", size << 20)
    w.big("Documents/archive.zip", 120 << 20)

    print(f"{w.files} files, {w.dirs} folders under {home}")


if __name__ == "__main__":
    main()

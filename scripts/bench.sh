#!/usr/bin/env bash
# The benchmarks (not part of the test suite): installs what is missing, builds the release
# trees, runs the validator benchmarks natively and the plug-in's benchmarks in the host double
# under Wine, prints one table (figure, value, goal, met) and writes it with the machine it ran
# on to build/performance.md.
#   scripts/bench.sh          the whole run
#   scripts/bench.sh --docs   the same, then copies the table to docs/performance.md
# Exits 1 when a step fails or a figure could not be measured; a goal that is not met is
# shown in the table and does not fail the run.
set -u
case "${1:-}" in
  -h|--help) echo "usage: scripts/bench.sh [--docs]"; echo "Runs the benchmarks and writes build/performance.md; --docs also copies it to docs/performance.md."; exit 0 ;;
  ""|--docs) [ $# -le 1 ] || { echo "scripts/bench.sh: unknown argument $2 (see --help)" >&2; exit 2; } ;;
  *) echo "scripts/bench.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
docs=no
[ "${1:-}" = "--docs" ] && docs=yes
scripts/install-deps.sh || { echo "dependency install failed"; exit 2; }
. scripts/lib/build.sh
mkdir -p build
out=build/bench-run
rm -rf "$out"
mkdir -p "$out"
status=0

echo "== validators: native release build and Google Benchmark"
if ! scripts/bench-validators.sh >"$out/validators.txt" 2>"$out/validators.err"; then
  tail -n 20 "$out/validators.err"; echo "validator benchmarks failed"; status=1
fi

echo "== quenmarl-check: folders of 100,000 files"
if ! (build_preset native check-bench &&
      build/native/bench/check-bench --benchmark_filter=/100000/ >"$out/check.txt" 2>"$out/check.err"); then
  tail -n 20 "$out/check.err" 2>/dev/null; echo "checker benchmarks failed"; status=1
fi

echo "== plug-in: i686 release build and the host double under Wine"
if build_preset bench-win Quenmarl double-bench; then
  # A prefix of its own, so that no other Wine process shares its server during the run.
  if ! QUENMARL_WINEPREFIX="$here/build/bench-wineprefix" scripts/wine-run \
       build/bench-win/bench/wine/double-bench.exe --plugin=build/bench-win/plugin/Quenmarl.asi \
       >"$out/double.txt" 2>"$out/double.err"; then
    tail -n 20 "$out/double.err"; echo "the Wine benchmarks failed"; status=1
  fi
else
  echo "the i686 build failed"; status=1
fi

echo "== web page: WebAssembly in headless Chromium against the native checker"
if ! scripts/bench-web.sh >"$out/web.txt" 2>"$out/web.err"; then
  tail -n 20 "$out/web.err"; echo "the web page benchmark failed"; status=1
fi

cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
os=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME")
machine="$(nproc) cores, ${cpu:-unknown CPU}, $(free -g | awk '/^Mem:/ {print $2 " GiB"}') memory, ${os:-Linux}, \
$(wine --version 2>/dev/null || echo 'no Wine'), $(i686-w64-mingw32-g++-posix --version 2>/dev/null | head -n 1)"

python3 - "$out" "$machine" >build/performance.md <<'EOF'
import datetime, re, sys
out, machine = sys.argv[1], sys.argv[2]
rows, notes = [], []

def ns(text):
    v = float(text)
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if v >= scale:
            return f"{v / scale:.2f} {unit}"
    return f"{v:.1f} ns"

# The validator table: a header line, then one line per validator (label in 26 columns).
try:
    lines = open(f"{out}/validators.txt").read().splitlines()
except OSError:
    lines = []
start = next((i for i, l in enumerate(lines) if re.match(r"figure\s+validator\s+baseline\s+value\s+goal\s+met", l)), None)
if start is None:
    rows.append(("validators / their baselines", "not measured: no table from scripts/bench-validators.sh", "<= 1.5", "-"))
else:
    for l in lines[start + 1:]:
        if not l.strip():
            continue
        label, rest = l[:26].strip(), l[26:].split()
        m = re.match(r"([\d.]+) ns ([\d.]+) ns ([\d.]+)x ([\d.]+)x (.*)", " ".join(rest))
        if m:
            v, b, ratio, goal, met = m.groups()
            rows.append((f"validator, {label}: validator / baseline", f"{float(ratio):.2f} ({ns(v)} / {ns(b)})",
                         f"<= {float(goal):g}", "met" if met.strip() == "met" else "NOT MET"))
        else:
            rows.append((f"validator, {label}: validator / baseline", "not measured", "<= 1.5", "-"))

# quenmarl-check: "BM_CheckFolderOfMdlFiles/100000/iterations:3   1064 ms ..." per folder shape.
shapes = {"BM_CheckFolderOfMdlFiles": "100,000 MDL files", "BM_CheckFolderOfPairs": "50,000 pairs (100,000 files)"}
try:
    seen = set()
    for l in open(f"{out}/check.txt").read().splitlines():
        m = re.match(r"(BM_\w+)/100000\S*\s+([\d.]+) ms", l)
        if m and m.group(1) in shapes:
            seen.add(m.group(1))
            v = float(m.group(2))
            rows.append((f"quenmarl-check, folder of {shapes[m.group(1)]}", f"{v / 1000:.2f} s", "< 2 s",
                         "met" if v < 2000 else "NOT MET"))
    for k, name in shapes.items():
        if k not in seen:
            rows.append((f"quenmarl-check, folder of {name}", "not measured", "< 2 s", "-"))
except OSError:
    rows.append(("quenmarl-check, folder of 100,000 files", "not measured", "< 2 s", "-"))

try:
    for l in open(f"{out}/double.txt").read().splitlines():
        parts = l.split("\t")
        if parts[0] == "@row" and len(parts) == 5:
            rows.append(tuple(parts[1:]))
        elif parts[0] == "@note" and len(parts) == 2:
            notes.append(parts[1])
except OSError:
    rows.append(("plug-in figures", "not measured: the Wine benchmark did not run", "-", "-"))

try:
    web = [l.split("\t") for l in open(f"{out}/web.txt").read().splitlines()]
except OSError:
    web = []
if not any(p[0] == "@row" for p in web):
    rows.append(("web page figures", "not measured: scripts/bench-web.sh gave no figures", "<= 3", "-"))
for parts in web:
    if parts[0] == "@row" and len(parts) == 5:
        rows.append(tuple(parts[1:]))
    elif parts[0] == "@note" and len(parts) == 2:
        notes.append(parts[1])

def cell(s):
    return s.replace("|", "\\|")

print("# Performance\n")
print("The latest table of `scripts/bench.sh`. Every value is a ratio of two things timed side by side in the")
print("same run (interleaved batches, medians), except the sizes and the allocation counts.\n")
print(f"Ran {datetime.datetime.utcnow().strftime('%Y-%m-%d %H:%M')} UTC on: {machine}.\n")
print("| figure | value | goal | met |")
print("| --- | --- | --- | --- |")
for r in rows:
    print("| " + " | ".join(cell(c) for c in r) + " |")
if notes:
    print("\n## Measurements behind the figures\n")
    for n in notes:
        print(f"- {n}")
print("""
## How each figure is taken

- Validators: natively, Google Benchmark, the median of five repetitions of each validator and of a
  baseline pass that reads what the validator must read in the same kit-made image
  (`bench/validator_bench.cpp`).
- The rest runs in `double-bench` (`bench/wine/`), the plug-in in the host double under Wine, in a
  Wine prefix of its own; each pair is timed in interleaved batches whose order turns from batch to
  batch, and a figure is the median over batches of that batch's ratio.
- Frame: a frame through the hooked call site less a frame through the unhooked one (same double),
  over one `GetAsyncKeyState` call that the benchmark makes itself, in a loop. The plug-in's
  imports are answered by the double; the host's two text functions only count their calls, since
  drawing is the host's work.
- Listing: a frame that rescans (Up and Enter on the first entry) less an open frame, over a bare
  `FindFirstFileW` / `FindNextFileW` loop for `*.mdl` and one for `*.tex` in the same folder.
- Spawn: the Enter frame less an open frame and less the time spent inside the host's functions
  (the engine's load of the pair, the template search, the entity creation), over two bare reads
  that make the same calls as the plug-in's whole-file read. Every first spawn has a fresh plug-in;
  the cached figure is ten more spawns of the same entry.
- Footprint: the file size; `.data` and `.bss` from the section headers; allocations counted
  through the plug-in's replaced imports (`HeapAlloc` by the double; the C runtime's and the other
  system allocators, where imported, by the benchmark).
- Web page (`bench/web/bench.mjs`, `scripts/bench-web.sh`): a 32 MiB kit-made model dragged onto
  the page in headless Chromium, from the drop to the page's verdict (measured in the page), over
  the native `quenmarl-check --json --why` on the same file as a process; and the WebAssembly
  module's call for that file over the same core calls natively (`web-judge-bench`). The two
  sides alternate; medians.""")
EOF

# The table on the terminal, aligned.
python3 - <<'EOF'
rows = []
for l in open("build/performance.md").read().splitlines():
    if l.startswith("| ") and not l.startswith("| ---"):
        rows.append([c.strip().replace("\\|", "|") for c in l.strip("|").split(" | ")])
widths = [max(len(r[i]) for r in rows) for i in range(4)]
for k, r in enumerate(rows):
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    if k == 0:
        print("  ".join("-" * w for w in widths))
EOF
echo "written: build/performance.md"
grep -q 'not measured' build/performance.md && status=1
if [ "$docs" = yes ]; then
  cp build/performance.md docs/performance.md
  echo "copied to docs/performance.md"
fi
exit $status

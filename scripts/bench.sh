#!/usr/bin/env bash
# The benchmarks (not part of the test suite): installs what is missing, builds the release
# trees, runs the validator benchmarks natively, the plug-in's benchmarks in the host double
# under Wine and the web page's in headless Chromium, prints one table (figure, value, goal,
# met) and writes it with the machine it ran on to build/performance.md.
#   scripts/bench.sh          the whole run
#   scripts/bench.sh --docs   two whole runs in a row; the table of the second, with whether the
#                             two "met" columns agree, is copied to docs/performance.md
# Exits 1 when a step fails, a figure could not be measured or the two runs disagree; a goal
# that is not met is shown in the table and does not fail the run.
set -u
case "${1:-}" in
  -h|--help) echo "usage: scripts/bench.sh [--docs]"; echo "Runs the benchmarks and writes build/performance.md; --docs runs them twice, compares the met columns and copies the table to docs/performance.md."; exit 0 ;;
  ""|--docs) [ $# -le 1 ] || { echo "scripts/bench.sh: unknown argument $2 (see --help)" >&2; exit 2; } ;;
  *) echo "scripts/bench.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
docs=no
runs=1
[ "${1:-}" = "--docs" ] && docs=yes && runs=2
scripts/install-deps.sh || { echo "dependency install failed"; exit 2; }
. scripts/lib/build.sh
mkdir -p build
out=build/bench-run
rm -rf "$out"
mkdir -p "$out"
status=0

echo "== builds: native release tree (validators) and i686 release tree (plug-in, host double)"
build_preset native validator-bench check-bench || status=1
build_preset bench-win Quenmarl double-bench || status=1

for run in $(seq 1 "$runs"); do
  dir="$out/run$run"
  mkdir -p "$dir"
  echo "== run $run of $runs: validators natively (Google Benchmark)"
  if ! build/native/bench/validator-bench --ratios >"$dir/validators.txt" 2>"$dir/validators.err"; then
    tail -n 20 "$dir/validators.err"; echo "validator benchmarks failed"; status=1
  fi
  echo "== run $run of $runs: quenmarl-check, folders of 100,000 files"
  if ! build/native/bench/check-bench --benchmark_filter=/100000/ >"$dir/check.txt" 2>"$dir/check.err"; then
    tail -n 20 "$dir/check.err"; echo "checker benchmarks failed"; status=1
  fi
  echo "== run $run of $runs: the plug-in in the host double under Wine"
  # A prefix of its own, so that no other Wine process shares its server during the run.
  if ! QUENMARL_WINEPREFIX="$here/build/bench-wineprefix" scripts/wine-run \
       build/bench-win/bench/wine/double-bench.exe --plugin=build/bench-win/plugin/Quenmarl.asi \
       >"$dir/double.txt" 2>"$dir/double.err"; then
    tail -n 20 "$dir/double.err"; echo "the Wine benchmarks failed"; status=1
  fi
  echo "== run $run of $runs: web page, WebAssembly in headless Chromium against the native checker"
  if ! scripts/bench-web.sh >"$dir/web.txt" 2>"$dir/web.err"; then
    tail -n 20 "$dir/web.err"; echo "the web page benchmark failed"; status=1
  fi
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
os=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME")
machine="$(nproc) cores, ${cpu:-unknown CPU}, $(free -g | awk '/^Mem:/ {print $2 " GiB"}') memory, ${os:-Linux}, \
$(wine --version 2>/dev/null || echo 'no Wine'), $(i686-w64-mingw32-g++-posix --version 2>/dev/null | head -n 1)"

python3 - "$out" "$runs" "$machine" >build/performance.md <<'EOF'
import datetime, re, sys
out, runs, machine = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def ns(v):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if v >= scale:
            return f"{v / scale:.2f} {unit}"
    return f"{v:.1f} ns"

def table(run):
    """The rows and notes of one run: the validator shares first, then the native per-file
    times, then the rest in the order the Wine benchmark gives them."""
    rows, notes, native = [], [], []
    try:
        lines = open(f"{out}/run{run}/validators.txt").read().splitlines()
    except OSError:
        lines = []
    start = next((i for i, l in enumerate(lines) if re.match(r"figure\s+validator\s+baseline\s+ratio", l)), None)
    if start is None:
        native.append(("validator times per file", "not measured: no table from validator-bench", "(information)", "-"))
    else:
        for l in lines[start + 1:]:
            if not l.strip():
                continue
            label, rest = l[:26].strip(), " ".join(l[26:].split())
            figure = f"validator time per file, {label} (native x86-64)"
            m = re.match(r"([\d.]+) ns ([\d.]+) ns (\S+)", rest)
            if not m:
                native.append((figure, "not measured", "(information)", "-"))
                continue
            v, b, ratio = float(m.group(1)), float(m.group(2)), m.group(3)
            if ratio == "-":
                value = f"{ns(v)} (its bare pass {ns(b)}; no ratio: under 1 us)"
            else:
                value = f"{ns(v)} (its bare pass {ns(b)}: {float(ratio.rstrip('x')):.2f}x)"
            native.append((figure, value, "(information)", "-"))
    # quenmarl-check: "BM_CheckFolderOfMdlFiles/100000/iterations:3   1064 ms ..." per folder shape.
    shapes = {"BM_CheckFolderOfMdlFiles": "100,000 MDL files", "BM_CheckFolderOfPairs": "50,000 pairs (100,000 files)"}
    try:
        seen = set()
        for l in open(f"{out}/run{run}/check.txt").read().splitlines():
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
        for l in open(f"{out}/run{run}/double.txt").read().splitlines():
            parts = l.split("\t")
            if parts[0] == "@row" and len(parts) == 5:
                rows.append(tuple(parts[1:]))
            elif parts[0] == "@note" and len(parts) == 2:
                notes.append(parts[1])
    except OSError:
        rows.append(("plug-in figures", "not measured: the Wine benchmark did not run", "-", "-"))
    try:
        web = [l.split("\t") for l in open(f"{out}/run{run}/web.txt").read().splitlines()]
    except OSError:
        web = []
    if not any(p[0] == "@row" for p in web):
        rows.append(("web page figures", "not measured: scripts/bench-web.sh gave no figures", "<= 3", "-"))
    for parts in web:
        if parts[0] == "@row" and len(parts) == 5:
            rows.append(tuple(parts[1:]))
        elif parts[0] == "@note" and len(parts) == 2:
            notes.append(parts[1])
    shares = [r for r in rows if r[0].startswith("validation,")]
    rest = [r for r in rows if not r[0].startswith("validation,")]
    return shares + native + rest, notes

tables = [table(r) for r in range(1, runs + 1)]
rows, notes = tables[-1]

def met_column(rows):
    return {r[0]: r[3] for r in rows}

stability = None
if runs > 1:
    first, last = met_column(tables[0][0]), met_column(rows)
    differing = sorted(f for f in set(first) | set(last) if first.get(f) != last.get(f))
    stability = ("The \"met\" column was the same in two whole runs in a row." if not differing else
                 "The \"met\" column differed between two runs in a row for: " + "; ".join(differing) + ".")

def cell(s):
    return s.replace("|", "\\|")

print("# Performance\n")
print("The latest table of `scripts/bench.sh`. Every time figure sets the plug-in's work beside a baseline that does")
print("only the work the plug-in is required to do (the same system and host calls, the reads, the log appends),")
print("both timed side by side in the same run. A value is the median over interleaved batches of each batch's")
print("ratio, with the quartiles in brackets and the two medians behind it; sizes and allocation counts are exact.\n")
print(f"Ran {datetime.datetime.utcnow().strftime('%Y-%m-%d %H:%M')} UTC on: {machine}.\n")
if stability:
    print(stability + "\n")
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

- The plug-in's figures run in `double-bench` (`bench/wine/`): the real plug-in in the host double
  under Wine, in a Wine prefix of its own. The probes of a figure run in batches, one batch of each
  in turn, in an order that turns from batch to batch; a figure is the median over batches of the
  batch's ratio. The baselines call the functions that the plug-in's import slots hold (the double's
  answers where the double answers an import), so both sides pay for the same calls. The host's
  frame function and text drawing only count their calls, since they are the host's work.
- Frames: the call site is pointed at the plug-in or at a bare replay, a frame function of the bench
  that makes the calls of the same frame of the plug-in with the arguments recorded from it
  beforehand: the host's frame function, the window, process and key queries, the 16 colour and text
  calls, and the one `StringCchPrintfA` of the counts line; for the rescan frame also the two bare
  `FindFirstFileW` / `FindNextFileW` loops with the `lstrlenW` and `lstrcmpiW` tests of each name.
  Before timing, the replay is recorded once and must match the plug-in's record call for call.
- Spawns: the Enter frame less an open frame. A first spawn (and a first failed load) needs a fresh
  plug-in, so each sample is a session of its own, and the host's own work inside it (the engine's
  load, the template search, the creation) is timed apart and left out; its baseline is two bare
  whole-file reads and the bare output of the two reports (debugger line; open, two writes, close
  of the log). The cached spawn keeps the host's work on both sides: its baseline is the bare output
  of its one report and the same host calls with the recorded arguments, checked against the
  plug-in's. A failure report's baseline is one bare report output, plus the file work the failure
  requires before it can be told (named in the figure).
- Validation: the two validators on the pair in memory, built with the plug-in's compiler flags,
  over two bare reads of the same files; beside it the least any validator must do in memory,
  loading each relocation entry and the word it lists once. The per-file times come from Google
  Benchmark natively (`bench/validator_bench.cpp`, median of five repetitions), each beside a bare
  pass that reads what the validator must read (`bench/baselines.h`); a ratio is shown only where
  that pass takes a microsecond or more.
- Footprint: the file size; the virtual sizes of the writable sections other than the import table
  and the resources, over the sum of the state the plug-in must hold (the entry names and labels,
  the model cache, the ModModels path, the status line, the key states, the pack and hunt names and
  the scalars); allocations counted through the plug-in's replaced imports (`HeapAlloc` by the double; the C
  runtime's and the other system allocators, where imported, by the benchmark).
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
    elif l.startswith("The \"met\" column"):
        print(l)
widths = [max(len(r[i]) for r in rows) for i in range(4)]
for k, r in enumerate(rows):
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    if k == 0:
        print("  ".join("-" * w for w in widths))
EOF
echo "written: build/performance.md"
grep -q 'not measured' build/performance.md && status=1
grep -q 'column differed' build/performance.md && status=1
if [ "$docs" = yes ]; then
  cp build/performance.md docs/performance.md
  echo "copied to docs/performance.md"
fi
exit $status

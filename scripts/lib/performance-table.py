"""Writes the performance table (markdown) from the outputs of scripts/bench.sh's runs.
    performance-table.py OUT MACHINE LOAD COMMIT RUN...
OUT holds one folder per RUN (validators.txt, check-native.txt, check-wine.txt, double.txt,
web.txt, loadavg); the table is the last whole run's, and the "met" columns of all whole runs are
compared. The run "slowdown" holds only the checker's benchmarks on the slowdown builds: its "met"
is a column of its own. The run "loaded" is compared with the first for the wall times. LOAD says
how the loaded run was loaded; COMMIT is the commit measured."""
import datetime, sys
out, machine, load, commit, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
whole = [r for r in runs if r != "slowdown"]
walls = {}  # run -> {side: median wall seconds}
on_the_wall = set()  # figures timed on the wall (under Wine, in the browser), which a load moves

def read_figures(path, rows, notes, wall=None):
    """Appends the "@row" lines of one benchmark's output to rows, its "@note" lines to notes and
    its "@wall" lines to wall; returns the number of rows, or None when the file cannot be read."""
    try:
        lines = open(path).read().splitlines()
    except OSError:
        return None
    found = 0
    for l in lines:
        parts = l.split("\t")
        if parts[0] == "@row" and len(parts) == 5:
            rows.append(tuple(parts[1:]))
            found += 1
        elif parts[0] == "@note" and len(parts) == 2:
            notes.append(parts[1])
        elif parts[0] == "@wall" and len(parts) == 3 and wall is not None:
            wall[parts[1]] = float(parts[2])
    return found

def table(run):
    """The rows and notes of one run: the validator shares first, then the native per-file
    times, then the rest in the order the Wine benchmark gives them."""
    rows, notes, native = [], [], []
    wall = walls.setdefault(run, {})
    # The validators natively: "@row" and "@note" lines of validator-bench --ratios.
    if not read_figures(f"{out}/{run}/validators.txt", native, notes):
        native.append(("validator times per file", "not measured: no figures from validator-bench", "(information)", "-"))
    # quenmarl-check beside the minimal reader, natively and under Wine.
    for name, what in (("check-native", "native"), ("check-wine", ".exe under Wine")):
        first = len(rows)
        if not read_figures(f"{out}/{run}/{name}.txt", rows, notes, wall):
            rows.append((f"quenmarl-check ({what}) figures", "not measured: check-bench gave no figures", "-", "-"))
        if name == "check-wine":
            on_the_wall.update(r[0] for r in rows[first:])
    first = len(rows)
    if read_figures(f"{out}/{run}/double.txt", rows, notes) is None:
        rows.append(("plug-in figures", "not measured: the Wine benchmark did not run", "-", "-"))
    if not read_figures(f"{out}/{run}/web.txt", rows, notes):
        rows.append(("web page figures", "not measured: scripts/bench-web.sh gave no figures", "<= 3", "-"))
    on_the_wall.update(r[0] for r in rows[first:])
    shares = [r for r in rows if r[0].startswith("validation,")]
    rest = [r for r in rows if not r[0].startswith("validation,")]
    return shares + native + rest, notes

tables = [table(r) for r in whole]
rows, notes = tables[-1]

def checker_rows(run):
    """The checker's rows of a run that measured only the checker (the slowdown run)."""
    found = []
    for name in ("check-native", "check-wine"):
        read_figures(f"{out}/{run}/{name}.txt", found, [])
    return found

def met_column(rows):
    """Whether each goal was met; the words after "met" or "NOT MET" (why) are not compared."""
    return {r[0]: ("NOT MET" if r[3].startswith("NOT MET") else "met" if r[3].startswith("met") else r[3]) for r in rows}

stability = None
if len(whole) > 1:
    # Every figure must agree between the quiet runs; under the load, the figures timed by
    # processor time must agree too, while those timed on the wall are expected to move.
    quiet = [r for r in whole if r != "loaded"]
    columns = {r: met_column(t[0]) for r, t in zip(whole, tables)}
    figures = sorted(set().union(*columns.values()))
    def differ(names, figure):
        return len({columns[n].get(figure) for n in names}) > 1
    differing = [f for f in figures if differ(quiet, f) or (f not in on_the_wall and differ(whole, f))]
    moved = [f for f in figures if f in on_the_wall and not differ(quiet, f) and differ(whole, f)]
    names = ", ".join(whole)
    stability = (f"The \"met\" column was the same in all {len(whole)} whole runs ({names})" if not differing else
                 f"The \"met\" column differed between the runs ({names}) for: " + "; ".join(differing))
    if moved:
        stability += "; of the figures timed on the wall, the load moved: " + "; ".join(moved)
    stability += "."

slowdown = None
if "slowdown" in runs:
    slowdown = {r[0]: r for r in checker_rows("slowdown")}

def loadavg(run):
    try:
        return open(f"{out}/{run}/loadavg").read().strip()
    except OSError:
        return "not recorded"

def cell(s):
    return s.replace("|", "\\|")

print("# Performance\n")
print("The latest table of `scripts/bench.sh`. Every time figure sets the program's work beside a floor that does")
print("only the least work the job needs (for the plug-in the same system and host calls, the reads, the log")
print("appends; for the checker a minimal program on the same files), both timed side by side in the same run.")
print("A value is the median over interleaved batches of each batch's ratio, with the quartiles in brackets and")
print("the two medians behind it; sizes and allocation counts are exact.\n")
print(f"Ran {datetime.datetime.utcnow().strftime('%Y-%m-%d %H:%M')} UTC on: {machine}; measured at commit {commit}.\n")
print("The machine's load average (1, 5 and 15 minutes) at the start of each run: " +
      "; ".join(f"{r} {loadavg(r)}" for r in runs) + ". " + load + "\n")
if "loaded" in walls and whole[0] in walls and walls["loaded"]:
    quiet = walls[whole[0]]
    print("The native figures of the checker and the validators are processor time (user and system, which a")
    print("competing process does not add to); those under Wine and in the browser are wall time. The medians of")
    print(f"the checker's wall times moved from the quiet run ({whole[0]}) to the loaded run as follows:\n")
    print(f"| side | {whole[0]} | loaded | loaded / {whole[0]} |")
    print("| --- | --- | --- | --- |")
    for side, loaded in walls["loaded"].items():
        if side in quiet and quiet[side] > 0:
            print(f"| {cell(side)} | {quiet[side] * 1e3:.1f} ms | {loaded * 1e3:.1f} ms | {loaded / quiet[side]:.2f} |")
    print()
if stability:
    print(stability + "\n")
if slowdown is not None:
    flipped = [f for f, r in slowdown.items() if r[2] != "(information)" and not r[3].startswith("NOT MET")]
    print("The column \"slowdown\" is the run \"slowdown\": the checker's benchmarks on the builds whose")
    print("quenmarl-check does its whole check twice (`QUENMARL_BENCH_SLOWDOWN`, the presets native-slowdown and")
    print("bench-win-slowdown); each checker row with a goal says in its value how much more time flips it. " +
          ("Every checker row with a goal flipped to NOT MET." if not flipped else
           "Rows with a goal that the slowdown did not flip: " + "; ".join(flipped) + ".") +
          " The switch covers the checker only: \"-\" marks the rows outside it.\n")
    print("| figure | value | goal | met | slowdown |")
    print("| --- | --- | --- | --- | --- |")
else:
    print("| figure | value | goal | met |")
    print("| --- | --- | --- | --- |")
for r in rows:
    cells = list(r)
    if slowdown is not None:
        s = slowdown.get(r[0])
        cells.append("-" if s is None else s[3] + (f" ({s[1].split(' ', 1)[0]})" if s[2] != "(information)" else ""))
    print("| " + " | ".join(cell(c) for c in cells) + " |")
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
  load, the template search, the creation) is timed apart and left out; its baseline is the
  entry's name test (`lstrlenW`, `lstrcmpiW` with ".mdl"), two bare whole-file reads and the bare
  output of the two reports (the status line's copy, its debugger line; open, two writes, close of
  the log). The cached spawn keeps the host's work on both sides: its baseline is the name test,
  the one comparison with the cache's key, the bare output of its one report and the same host
  calls with the recorded arguments, checked against the plug-in's. A failure report's baseline is
  the name test and one bare report output, plus the file work the failure requires before it can
  be told (named in the figure). Where a report has no log line (the log's path does not fit), its
  bare output is the status line's copy and the debugger line.
- Validation: the two validators on the pair in memory, built with the plug-in's compiler flags,
  over two bare reads of the same files; beside it the least any validator must do in memory,
  loading each relocation entry and the word it lists once. Where that least work alone is above
  1% of reading the pair (the worst-case pair's 7.4 million entries), no validator could meet 1%:
  the share is then for information, and the figure with a goal is the validators over that least
  work in the same batches. The per-file times are taken natively
  (`bench/validator_bench.cpp --ratios`) in interleaved batches, each beside a bare pass that reads
  what the validator must read (`bench/baselines.h`); a ratio is shown only where that pass takes
  a microsecond or more.
- Footprint: the file size; the virtual sizes of the writable sections other than the import table
  and the resources, over the sum of the state the plug-in must hold (the entry names and labels,
  the model cache, the ModModels path, the status line, the key states, the pack and hunt names and
  the scalars); allocations counted through the plug-in's replaced imports (`HeapAlloc` by the double; the C
  runtime's and the other system allocators, where imported, by the benchmark).
- Frames, the plug-in's own work: per batch, the plug-in's frame less the replay, over the replay
  less the host's own frame through the call site (the double's frame, which both sides pay and
  which is most of a closed frame): information, as the plug-in's own work is a few nanoseconds of
  the frame's microseconds and no plausible slowdown of it reaches a goal.
- Growth: the open frame with 0, 10 and 512 entries listed, each in a session of its own and
  each over the host's own frame in the same batches; the checker on folders of 1,000, 10,000
  and 100,000 pairs, each against the minimal reader on the same folder (so the goal holds at
  every size); the MDL validator on models of 1 to 32 MiB (time per MiB).
- quenmarl-check (`bench/check/`): the real program as a process, beside a floor program that
  does the least work of the same job on the same input, one run of each in turn with the order
  turning from batch to batch, warm cache, output to a file. The floors, linked statically (loading
  shared libraries is work a checker need not do): `minimal-reader` for folders of pairs (list;
  then per file open, size, one read into one reused buffer, close); `minimal-mapper` for the
  worst-case pair (map both files, touch every page, and the two validators on the mapped bytes:
  the only code of the project in any floor, held to their own floor by the validation rows);
  `minimal-inflater` for a compressed archive (read the file, zlib's own `uncompress` of its
  stream into one buffer of the inflated size); `minimal-lister` for `--install` on a game folder
  (`opendir` / `readdir`, nothing else). Each row with a goal names how much more time the checker
  could take before it flips. The checker's output to the null device and to a pipe (drained by
  the bench) over its output to a file is information: both sides are the checker. Natively each
  run is timed by its processor time (user and system, from `wait4`), as the time on the wall of a
  shared machine also holds the waits for other users' work; under Wine from start to end, as the
  Wine server's work for a process is not the process's own (9 batches at least). Natively and,
  as .exe files, under Wine (the folders are written natively once and read by both).
- Web page (`bench/web/bench.mjs`, `scripts/bench-web.sh`): a 32 MiB kit-made model dragged onto
  the page in headless Chromium, from the drop to the page's verdict (measured in the page), over
  a bare read of the same file in a worker of the page (the file handed to the worker, read whole,
  copied into memory of its own, answered) plus the module's judging of it: the least a page must
  do, as the browser's own reading of a dropped file is several times a native read. Beside it,
  for information, the native `quenmarl-check --json --why` on the same file as a process and the
  minimal native reader; and the WebAssembly module's call for that file over the same core calls
  natively (`web-judge-bench`). The sides alternate run by run; medians.
- Web page, folders of 1,000 and 5,000 small pairs (`bench/web/many.mjs`, copies of the kit's
  acceptable pair, 1,952 + 684 bytes): a real drag of the folder onto the page, from the drop to
  its verdict, over the least a page must do with the same folder, taken in the same page: a bare
  drop handler takes the folder's files from the browser (its entries, then each entry's File)
  and hands them to a worker that reads every one whole into a WebAssembly memory, by the fastest
  of five candidate reads in that run (one `arrayBuffer()` after another, all at once, in
  batches of 64, `FileReaderSync`, a stream read of each file chunk by chunk). Beside it, for
  information, each candidate and `quenmarl-check --json --why` on the folder as a process. The
  sides alternate run by run; medians of 9 runs.""")

"""Holds the plug-in's floors: usage: plugin_includes.py SOURCE_DIR

The files of plugin/, host/, menu/, library/ and spawn/ (plugin/Quenmarl.cpp aside, which
includes every source file) include each other only downward: no file reaches, directly or
through the files it includes, a file that includes it back. A file outside plugin/ includes of
plugin/ only state.h, facts.h and words.h. And the table of the section "The plug-in's floors" in
docs/architecture.md names, for every such file, exactly the project's files it includes.
Prints one line per fault and exits 1 when there is one."""
import os
import re
import sys

ROOMS = ("plugin", "host", "menu", "library", "spawn")
UNITY = "plugin/Quenmarl.cpp"
PLUGIN_FROM_BELOW = {"plugin/state.h", "plugin/facts.h", "plugin/words.h"}
SECTION = "## The plug-in's floors"


def includes(root, path):
    """The project's files that `path` includes, as paths from the root."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8") as f:
        for name in re.findall(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M):
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if os.path.isfile(os.path.join(root, name)):
                found.append(name)
            elif os.path.isfile(os.path.join(root, beside)):
                found.append(beside)
    return found


def documented(root):
    """The table of the section: file -> the includes it names; with the faults of its form."""
    table, faults, inside = {}, [], False
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("## "):
                inside = line.strip() == SECTION
                continue
            if not inside or not line.startswith("| `"):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) != 2:
                faults.append(f"docs/architecture.md:{number}: a row of two cells, file and includes")
                continue
            table[cells[0].strip("`")] = re.findall(r"`([^`]+)`", cells[1])
    if not table:
        faults.append(f'docs/architecture.md: no table under "{SECTION}"')
    return table, faults


def main():
    root = sys.argv[1]
    files = sorted(
        f"{room}/{name}"
        for room in ROOMS
        for name in os.listdir(os.path.join(root, room))
        if name.endswith((".h", ".cpp")) and f"{room}/{name}" != UNITY)
    graph = {f: includes(root, f) for f in files}
    faults = []

    for f in files:
        seen, stack = set(), list(graph[f])
        while stack:
            g = stack.pop()
            if g in seen:
                continue
            seen.add(g)
            stack.extend(graph.get(g, []))
        if f in seen:
            faults.append(f"{f}: reaches itself through its includes")
        for g in graph[f]:
            if not f.startswith("plugin/") and g.startswith("plugin/") and g not in PLUGIN_FROM_BELOW:
                faults.append(f"{f}: includes {g}; from below, only {' and '.join(sorted(PLUGIN_FROM_BELOW))}")

    table, form = documented(root)
    faults += form
    if table:
        for f in files:
            if f not in table:
                faults.append(f"docs/architecture.md: no row for {f} (it includes {', '.join(graph[f]) or 'none'})")
            elif sorted(table[f]) != sorted(graph[f]):
                faults.append(f"docs/architecture.md: the row of {f} names {', '.join(sorted(table[f])) or 'none'}; "
                              f"it includes {', '.join(sorted(graph[f])) or 'none'}")
        for f in sorted(set(table) - set(files)):
            faults.append(f"docs/architecture.md: a row for {f}, which is no file of the plug-in")

    for fault in faults:
        print(fault)
    if not faults:
        print(f"{len(files)} files of the plug-in, each including only downward, as docs/architecture.md draws")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

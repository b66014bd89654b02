"""Prints the performance table of build/performance.md on the terminal, its columns aligned."""
rows = []
for l in open("build/performance.md").read().splitlines():
    if l.startswith("| figure"):
        rows = []  # the table of figures follows the wall times' table
    if l.startswith("| ") and not l.startswith("| ---"):
        rows.append([c.strip().replace("\\|", "|") for c in l.strip("|").split(" | ")])
    elif l.startswith("The \"met\" column"):
        print(l)
widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
for k, r in enumerate(rows):
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    if k == 0:
        print("  ".join("-" * w for w in widths))

#!/usr/bin/env python3
"""Writes a zip whose bytes depend only on the files' names and contents.

Usage: zip-reproducible.py OUT.zip DIR

Every regular file under DIR is stored under DIR's own name (DIR/...), in sorted order of
their names, with the time SOURCE_DATE_EPOCH (UTC; clamped to 1980, the earliest time a zip
holds), no owner, no extra fields and plain read-write attributes, deflated at level 9.
"""
import os
import sys
import time
import zipfile

# The shared part lives beside this file; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reproducible import arguments, sorted_files  # noqa: E402


def main():
    out, root, epoch = arguments(__doc__, "zip-reproducible.py")
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    base = os.path.basename(root)
    names = sorted_files(root)
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in names:
            info = zipfile.ZipInfo(base + "/" + name, date_time=stamp)
            info.create_system = 0          # MS-DOS: no Unix owner or mode
            info.external_attr = 0x20       # the archive attribute, as Windows writes it
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(root, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()

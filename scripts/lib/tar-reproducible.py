#!/usr/bin/env python3
"""Writes a .tar.gz whose bytes depend only on the files' names, contents and executable bits.

Usage: tar-reproducible.py OUT.tar.gz DIR

Every regular file under DIR is stored under DIR's own name (DIR/...), in sorted order of their
names, in the POSIX ustar format, with the time SOURCE_DATE_EPOCH, owner and group 0 without
names, and mode 0755 for a file executable by its owner (else 0644); the gzip header holds no
name and no time.
"""
import gzip
import io
import os
import sys
import tarfile

# The shared part lives beside this file; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reproducible import arguments, sorted_files  # noqa: E402


def main():
    out, root, epoch = arguments(__doc__, "tar-reproducible.py")
    base = os.path.basename(root)
    names = sorted_files(root)
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name in names:
            path = os.path.join(root, name)
            info = tarfile.TarInfo(base + "/" + name)
            info.size = os.path.getsize(path)
            info.mtime = epoch
            info.mode = 0o755 if os.stat(path).st_mode & 0o100 else 0o644
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            with open(path, "rb") as f:
                tar.addfile(info, f)
    tmp = out + ".part"
    with open(tmp, "wb") as f:
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0, compresslevel=9) as z:
            z.write(data.getvalue())
    os.replace(tmp, out)


if __name__ == "__main__":
    main()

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


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, root = sys.argv[1], sys.argv[2].rstrip("/")
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is None or not epoch.isdigit():
        sys.exit("tar-reproducible.py: SOURCE_DATE_EPOCH must be set to a number of seconds")
    base = os.path.basename(root)
    names = []
    for folder, dirs, files in os.walk(root):
        for name in files:
            names.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    names.sort()
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name in names:
            path = os.path.join(root, name)
            info = tarfile.TarInfo(base + "/" + name)
            info.size = os.path.getsize(path)
            info.mtime = int(epoch)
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

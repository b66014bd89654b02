"""What the reproducible archive writers beside this file (tar-reproducible.py, zip-reproducible.py)
share: their command line and the sorted list of the files to store."""
import os
import sys


def arguments(usage, tool):
    """OUT, DIR (without a trailing slash) and SOURCE_DATE_EPOCH as a number; exits with the usage
    text when the arguments are not two, or with an error when the time is not set."""
    if len(sys.argv) != 3:
        sys.exit(usage)
    out, root = sys.argv[1], sys.argv[2].rstrip("/")
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is None or not epoch.isdigit():
        sys.exit(f"{tool}: SOURCE_DATE_EPOCH must be set to a number of seconds")
    return out, root, int(epoch)


def sorted_files(root):
    """Every file under root, as its path from root with '/' between the names, in sorted order."""
    names = []
    for folder, dirs, files in os.walk(root):
        for name in files:
            names.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return sorted(names)

#!/usr/bin/env python3
"""Writes a release archive (.tar.gz or .zip) of one folder, whose bytes
depend on the folder's file names and contents alone: entries in the order
of their names, a folder before what it holds; every entry owned by 0:0
without names and dated TIME (seconds since 1970, UTC); folders and
executable files mode 0755, other files 0644; no gzip time stamp or file
name, no zip extra fields. Who built it, where, when and under which umask
leaves no trace. Run by cmake/debug_archive.cmake after CPack, whose own
archive takes owners and folder modes from the disk.

    write_archive.py tgz|zip TIME OUTPUT FOLDER
"""
import gzip
import os
import stat
import sys
import tarfile
import time
import zipfile


def entries(folder):
    """(name in the archive, path, is a folder) for FOLDER and all under it."""
    top = os.path.basename(os.path.normpath(folder))
    found = []
    for path, dirs, files in os.walk(folder):
        rel = os.path.relpath(path, folder)
        base = top if rel == "." else top + "/" + rel.replace(os.sep, "/")
        found.append((base, path, True))
        for name in files:
            found.append((base + "/" + name, os.path.join(path, name), False))
    # Sorted by name component by component: "a" < "a/b" < "a-b".
    found.sort(key=lambda entry: entry[0].split("/"))
    return found


def mode_of(path, is_folder):
    st = os.lstat(path)
    if not (stat.S_ISDIR(st.st_mode) or stat.S_ISREG(st.st_mode)):
        raise SystemExit(f"write_archive: {path} is neither a file nor a folder; "
                         "a release archive holds nothing else")
    return 0o755 if is_folder or st.st_mode & 0o111 else 0o644


def write_tgz(output, when, found):
    with open(output, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as gz, \
            tarfile.open(fileobj=gz, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, path, is_folder in found:
            info = tarfile.TarInfo(name)
            info.mode = mode_of(path, is_folder)
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            info.mtime = when
            if is_folder:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = os.path.getsize(path)
                with open(path, "rb") as f:
                    tar.addfile(info, f)


def write_zip(output, when, found):
    # A zip entry's time is a local date and time from 1980 on; UTC it is.
    stamp = max(time.gmtime(when)[:6], (1980, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(output, "w") as z:
        for name, path, is_folder in found:
            info = zipfile.ZipInfo(name + "/" if is_folder else name, date_time=stamp)
            info.create_system = 3  # Unix, so that the mode below is read
            kind = stat.S_IFDIR if is_folder else stat.S_IFREG
            info.external_attr = (kind | mode_of(path, is_folder)) << 16
            if is_folder:
                info.external_attr |= 0x10  # the MS-DOS folder flag
                z.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)


def main(argv):
    if len(argv) != 5 or argv[1] not in ("tgz", "zip") or not argv[2].isdigit():
        raise SystemExit("usage: write_archive.py tgz|zip TIME OUTPUT FOLDER")
    kind, when, output, folder = argv[1], int(argv[2]), argv[3], argv[4]
    if not os.path.isdir(folder):
        raise SystemExit(f"write_archive: {folder} is not a folder")
    found = entries(folder)
    partial = output + ".part"
    try:
        (write_tgz if kind == "tgz" else write_zip)(partial, when, found)
        os.replace(partial, output)
    finally:
        if os.path.exists(partial):
            os.remove(partial)


if __name__ == "__main__":
    main(sys.argv)

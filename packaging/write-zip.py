# SPDX-License-Identifier: MIT
"""Writes a ZIP of the given files, in the order given, every entry dated
SOURCE_DATE_EPOCH and carrying its mode alone: no owner, no access or change
time, so that the same files give the same ZIP.

    write-zip.py OUTPUT FOLDER FILE...   (each FILE relative to FOLDER)
"""
import os
import sys
import time
import zipfile

output, folder, names = sys.argv[1], sys.argv[2], sys.argv[3:]
stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for name in names:
        path = os.path.join(folder, name)
        entry = zipfile.ZipInfo(name, date_time=max(stamp, (1980, 1, 1, 0, 0, 0)))
        entry.create_system = 3  # Unix, so that the mode below means something
        entry.external_attr = (os.stat(path).st_mode & 0o777 | 0o100000) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(path, "rb") as data:
            archive.writestr(entry, data.read(), compresslevel=9)

#!/usr/bin/env python3
"""Writes a zip archive again so that the same files give the same bytes on
any machine: its entries sorted by name, each dated SOURCE_DATE_EPOCH (UTC,
not the machine's time zone), with its Unix mode and no owner, deflated at
level 9 (directories stored). The archive is replaced only once the new one
is complete; on a failure the old one stays and the status is non-zero.

Usage: normalize_zip.py ZIP   (SOURCE_DATE_EPOCH in the environment)
"""
import os
import sys
import tempfile
import time
import zipfile


def main():
    (path,) = sys.argv[1:]
    epoch = int(os.environ['SOURCE_DATE_EPOCH'])
    # Zip dates start in 1980.
    date = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in old.infolist()]
    entries.sort(key=lambda entry: entry[0].filename)
    handle, temporary = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(path)), suffix='.zip')
    os.close(handle)
    try:
        with zipfile.ZipFile(temporary, 'w') as new:
            for info, data in entries:
                entry = zipfile.ZipInfo(info.filename, date_time=date)
                entry.create_system = 3
                entry.external_attr = info.external_attr & 0xFFFF0010
                directory = info.filename.endswith('/')
                entry.compress_type = zipfile.ZIP_STORED if directory else zipfile.ZIP_DEFLATED
                new.writestr(entry, data, compresslevel=None if directory else 9)
        os.chmod(temporary, os.stat(path).st_mode & 0o7777)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
    return 0


if __name__ == '__main__':
    sys.exit(main())

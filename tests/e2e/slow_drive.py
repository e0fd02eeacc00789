# SPDX-License-Identifier: GPL-3.0-or-later
"""A slow drive for the end-to-end tests: a FUSE file system that shows a folder as it is, but
reads its files at a pace, as a network drive far away does, so that a copy lasts long enough to
be watched and stopped.   slow_drive.py FOLDER MOUNTPOINT BYTES_PER_SECOND"""

import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class SlowDrive(Operations):
    def __init__(self, root, pace):
        self.root = root
        self.pace = pace

    def _host(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._host(path))
        except OSError as error:
            raise FuseOSError(error.errno)
        return {key: getattr(st, key) for key in ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size",
                                                  "st_atime", "st_mtime", "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._host(path))

    def open(self, path, flags):
        return os.open(self._host(path), flags)

    def read(self, path, size, offset, fh):
        time.sleep(size / self.pace)
        os.lseek(fh, offset, os.SEEK_SET)
        return os.read(fh, size)

    def release(self, path, fh):
        os.close(fh)

    def statfs(self, path):
        st = os.statvfs(self._host(path))
        return {key: getattr(st, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                                  "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    # The drive is read from only.
    def _refuse(self, *args, **kwargs):
        raise FuseOSError(errno.EROFS)

    create = mkdir = rename = rmdir = unlink = write = truncate = chmod = chown = utimens = _refuse


if __name__ == "__main__":
    FUSE(SlowDrive(sys.argv[1], float(sys.argv[3])), sys.argv[2], foreground=True, nothreads=True, ro=True)

# SPDX-License-Identifier: GPL-3.0-or-later
"""A drive without hard links for the tests, as FAT and exFAT and many network and FUSE file
systems are: a FUSE file system that shows a folder as it is and refuses to link. With
--folder-sync-fails, a folder's sync fails as a failing disk's or a share's whose server went
away does. With --file-sync-fails-once, the first sync of each file fails so, and the next ones
find nothing more to write and succeed, as the kernel's do once it has reported a lost write. With --fold-case, names are told apart without regard to case, as on FAT: a name finds
the file whose name differs from it only in case, and a file keeps the case it was made with.
    linkless_drive.py [--folder-sync-fails | --file-sync-fails-once | --fold-case] FOLDER MOUNTPOINT"""

import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class LinklessDrive(Operations):
    def __init__(self, root, folder_sync_fails=False, fold_case=False, file_sync_fails_once=False):
        self.root = root
        self.folder_sync_fails = folder_sync_fails
        self.fold_case = fold_case
        self.file_sync_fails_once = file_sync_fails_once
        self.synced = set()

    def _host(self, path):
        host = self.root
        for name in [n for n in path.split("/") if n]:
            if self.fold_case and not os.path.lexists(os.path.join(host, name)) and os.path.isdir(host):
                name = next((n for n in os.listdir(host) if n.lower() == name.lower()), name)
            host = os.path.join(host, name)
        return host

    def __call__(self, op, path, *args):
        try:
            return super().__call__(op, path, *args)
        except OSError as error:
            raise FuseOSError(error.errno or errno.EIO)

    def getattr(self, path, fh=None):
        st = os.lstat(self._host(path))
        return {key: getattr(st, key) for key in ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size",
                                                  "st_atime", "st_mtime", "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._host(path))

    def statfs(self, path):
        st = os.statvfs(self._host(path))
        return {key: getattr(st, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                                  "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def access(self, path, mode):
        if not os.access(self._host(path), mode):
            raise FuseOSError(errno.EACCES)

    def open(self, path, flags):
        return os.open(self._host(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._host(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self._host(path), length)

    def fsync(self, path, datasync, fh):
        if self.file_sync_fails_once and path not in self.synced:
            self.synced.add(path)
            raise FuseOSError(errno.EIO)
        os.fsync(fh)

    def fsyncdir(self, path, datasync, fh):
        if self.folder_sync_fails:
            raise FuseOSError(errno.EIO)
        return 0

    def release(self, path, fh):
        os.close(fh)

    def rename(self, old, new):
        os.rename(self._host(old), self._host(new))

    def unlink(self, path):
        os.unlink(self._host(path))

    def mkdir(self, path, mode):
        os.mkdir(self._host(path), mode)

    def rmdir(self, path):
        os.rmdir(self._host(path))

    def chmod(self, path, mode):
        os.chmod(self._host(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._host(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._host(path), ns=None if times is None else (int(times[0] * 1e9), int(times[1] * 1e9)))

    def link(self, target, source):
        raise FuseOSError(errno.EPERM)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    failing = arguments[0] == "--folder-sync-fails"
    folding = arguments[0] == "--fold-case"
    once = arguments[0] == "--file-sync-fails-once"
    if failing or folding or once:
        arguments = arguments[1:]
    FUSE(LinklessDrive(arguments[0], failing, folding, once), arguments[1], foreground=False, nothreads=True,
         use_ns=False)

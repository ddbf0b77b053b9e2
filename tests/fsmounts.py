"""Real file systems for the tests of commits and exports: an exFAT image mounted through FUSE (no
hard links there, as on a USB stick or an SMB share) and a tmpfs. Each mount() skips the
test, with the reason, where the machine cannot mount it (not root, no /dev/fuse, no tools)."""

import contextlib
import gc
import os
import shutil

import pytest

import hangwatch


def _run(args, cpu=30):
    """Runs a mount tool; it hangs when it used `cpu` seconds of processor time or stayed
    blocked (hangwatch)."""
    return hangwatch.run(args, capture_output=True, text=True, cpu=cpu)


def _need(*tools):
    if os.geteuid() != 0:
        pytest.skip('mounting a file system needs root')
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        pytest.skip('not installed: %s (scripts/deps installs them)' % ', '.join(missing))


@contextlib.contextmanager
def mount(kind, folder, size='16m'):
    """Mounts a new file system of `kind` ('exfat' or 'tmpfs', of `size`) on the new folder
    `folder`, yields it, and unmounts it."""
    os.makedirs(folder)
    image = folder + '.img'
    device = None
    if kind == 'tmpfs':
        _need('mount', 'umount')
        r = _run(['mount', '-t', 'tmpfs', '-o', 'size=%s' % size, 'tmpfs', folder])
    else:
        if not os.path.exists('/dev/fuse'):
            pytest.skip('no /dev/fuse on this machine')
        with open(image, 'wb') as f:
            f.truncate(32 << 20)
        _need('mkfs.exfat', 'mount.exfat-fuse', 'losetup', 'umount')
        _run(['mkfs.exfat', image]).check_returncode()
        # exFAT's FUSE driver mounts a block device when run as root: the image through a loop device
        r = _run(['losetup', '-f', '--show', image])
        if r.returncode != 0:
            pytest.skip('no loop device: %s' % r.stderr.strip())
        device = r.stdout.strip()
        r = _run(['mount.exfat-fuse', device, folder])
    if r.returncode != 0 or not os.path.ismount(folder):
        if device:
            _run(['losetup', '-d', device])
        pytest.skip('cannot mount %s: %s' % (kind, (r.stderr or r.stdout).strip()))
    try:
        yield folder
    finally:
        # files a failed test still holds open (its layers) would keep the mount busy: the
        # collector closes what nothing refers to, and a lazy unmount detaches the rest
        gc.collect()
        if _run(['umount', folder]).returncode != 0:
            _run(['umount', '-l', folder])
        if device:
            # (a device still in use is freed when its last user closes it)
            _run(['losetup', '-d', device])
        if os.path.exists(image):
            os.unlink(image)


def renumber(paths, attempts=100):
    """Has the kernel drop its caches of names and inodes, as memory pressure may at any moment,
    until one of the files `paths` has another inode number than before: on FAT, exFAT and FUSE
    file systems, which number their files only while they are cached, the files that are not
    open get new numbers (root only). A FUSE file system may answer a look-up that reaches it
    before it heard of the drop with the old number: the caches are dropped again then, at most
    `attempts` times. Returns whether a number changed."""
    before = [os.stat(p).st_ino for p in paths]
    for _ in range(attempts):
        with open('/proc/sys/vm/drop_caches', 'w') as f:
            f.write('2\n')
        if [os.stat(p).st_ino for p in paths] != before:
            return True
    return False


def hard_links_work(folder):
    probe = os.path.join(folder, 'link-probe')
    with open(probe, 'w'):
        pass
    try:
        os.link(probe, probe + '2')
        os.unlink(probe + '2')
        return True
    except OSError:
        return False
    finally:
        os.unlink(probe)


def access_acl(mode, user):
    """A POSIX access ACL, in the form of the kernel's extended attribute
    "system.posix_acl_access", that gives the user `user` read access beside the owner, group
    and others of `mode` (setfacl -m u:USER:r)."""
    import struct
    entries = [(0x01, (mode >> 6) & 7, 0xffffffff), (0x02, 4, user), (0x04, (mode >> 3) & 7, 0xffffffff),
               (0x10, (mode >> 3) & 7 | 4, 0xffffffff), (0x20, mode & 7, 0xffffffff)]
    return struct.pack('<I', 2) + b''.join(struct.pack('<HHI', *e) for e in entries)

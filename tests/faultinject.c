/* A preloaded library that makes the Nth write-side system call fail, as a full disk, a
 * failing device or a refused permission would.
 *
 * Settings, read once from the environment:
 *   VELM_FAULT_CALLS   comma-separated kinds to count: write (write, pwrite, writev, fwrite,
 *                      fputs, fputc, fflush), truncate (ftruncate, truncate), sync (fsync,
 *                      fdatasync), rename (rename, renameat, renameat2), unlink (unlink,
 *                      unlinkat, remove, rmdir), open (open, openat, fopen, creat for writing),
 *                      mkdir, link (link, linkat, symlink); "all" counts every one of these
 *                      kinds (the default). Counted only when named: lock (flock, lockf and
 *                      fcntl's F_SETLK/F_SETLKW/F_OFD_SETLK/F_OFD_SETLKW, unlocking excepted),
 *                      folder (fsync and fdatasync of a folder, which "sync" counts too) and
 *                      attr (chmod, fchmod, fchmodat, chown, fchown, lchown, fchownat) and read
 *                      (read, pread, pread64, readv, fread: a device that fails while a file
 *                      is read)
 *   VELM_FAULT_PATH    only calls on paths (or descriptors open on paths) that contain this text
 *                      are counted; empty: every regular file
 *   VELM_FAULT_N       the counted call that fails (1 = the first); 0 or unset: none fails
 *   VELM_FAULT_STICKY  1: every counted call after the Nth fails too (a disk that stays full)
 *   VELM_FAULT_ERRNO   ENOSPC (default), EIO, EACCES, EROFS, EDQUOT, ENOLCK, EPERM, ENOTSUP,
 *                      EXDEV, EINVAL or a number
 *   VELM_FAULT_COUNT   a file that receives the number of counted calls, rewritten at each one,
 *                      so that a sweep knows how far N has to go
 *   VELM_FAULT_ACTION  fail (default): the Nth call fails; kill: the process kills itself with
 *                      SIGKILL at the Nth call, before the call is made (a process killed there)
 *   VELM_FAULT_DELAY_PATH, VELM_FAULT_DELAY_MS  every unlink() of a path that contains this
 *                      text waits this long before it is made (not counted): a process slowed
 *                      between its check of a file and its removal, to open a race's window
 *   VELM_FAULT_EVICT   every read of a file whose path contains this text first drops the
 *                      kernel's caches of names and inodes (not counted; root only), as a machine
 *                      short of memory does at any moment: the files that are not open then, on
 *                      a file system that numbers files only while they are cached (FAT, exFAT,
 *                      FUSE), get new inode numbers
 *   VELM_FAULT_NO_FLOCK  1: every flock() that locks fails with ENOLCK (not counted), as on NFS
 *                      without a lock manager, while the counted calls are chosen as above
 *   VELM_FAULT_TRACE, VELM_FAULT_TRACE_PATH  every file created exclusively (open with O_CREAT and
 *                      O_EXCL) and every unlink() that succeeds, of a path that contains this
 *                      text, is appended to the file VELM_FAULT_TRACE as a line "create PID INODE
 *                      PATH" or "unlink PID INODE PATH", so that a test finds which process removed
 *                      a file that which other one made (not counted)
 *   VELM_FAULT_ARMED   0: nothing is counted until the process calls velm_fault_arm(1) (from
 *                      Python: ctypes.CDLL(None).velm_fault_arm(1)), so that a sweep covers only
 *                      the operation under test; 1 or unset: counting starts at once
 *
 * A process that runs one operation many times (a forked child for each N, say) arms the
 * fault again with velm_fault_rearm() and reads the count of the last run with
 * velm_fault_count(), both through ctypes; from then on the count file is no longer written
 * (rewriting it at every call costs more than the operation on a busy disk).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum { K_WRITE = 1, K_TRUNCATE = 2, K_SYNC = 4, K_RENAME = 8, K_UNLINK = 16, K_OPEN = 32,
       K_MKDIR = 64, K_LINK = 128, K_LOCK = 256, K_FOLDER = 512, K_ATTR = 1024, K_READ = 2048 };

static int g_kinds = -1;
static const char *g_path = "";
static long g_n = 0;
static int g_sticky = 0;
static int g_errno = ENOSPC;
static const char *g_count_file = NULL;
static atomic_long g_count = 0;
static atomic_int g_failed = 0;
static pthread_once_t g_once = PTHREAD_ONCE_INIT;
static __thread int t_inside = 0;
static int g_kill = 0;
static const char *g_delay_path = NULL;
static long g_delay_ms = 0;
static atomic_int g_armed = 1;
static int g_no_flock = 0;
static const char *g_trace = NULL;
static const char *g_trace_path = NULL;
static const char *g_evict = NULL;

static void *real(const char *name)
{
  void *f = dlsym(RTLD_NEXT, name);
  if (!f)
    abort();
  return f;
}

static void init(void)
{
  const char *calls = getenv("VELM_FAULT_CALLS");
  g_kinds = 0;
  if (!calls || !*calls || strstr(calls, "all"))
    g_kinds = -1 & 0xff;
  else {
    struct { const char *name; int kind; } names[] = {
      {"write", K_WRITE}, {"truncate", K_TRUNCATE}, {"sync", K_SYNC}, {"rename", K_RENAME},
      {"unlink", K_UNLINK}, {"open", K_OPEN}, {"mkdir", K_MKDIR}, {"link", K_LINK},
      {"lock", K_LOCK}, {"folder", K_FOLDER}, {"attr", K_ATTR},
      {"read", K_READ}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
      if (strstr(calls, names[i].name))
        g_kinds |= names[i].kind;
  }
  const char *p = getenv("VELM_FAULT_PATH");
  g_path = p ? p : "";
  const char *n = getenv("VELM_FAULT_N");
  g_n = n ? atol(n) : 0;
  const char *s = getenv("VELM_FAULT_STICKY");
  g_sticky = s && *s == '1';
  const char *e = getenv("VELM_FAULT_ERRNO");
  if (e && *e) {
    if (!strcmp(e, "ENOSPC")) g_errno = ENOSPC;
    else if (!strcmp(e, "EIO")) g_errno = EIO;
    else if (!strcmp(e, "EACCES")) g_errno = EACCES;
    else if (!strcmp(e, "EROFS")) g_errno = EROFS;
    else if (!strcmp(e, "EDQUOT")) g_errno = EDQUOT;
    else if (!strcmp(e, "ENOLCK")) g_errno = ENOLCK;
    else if (!strcmp(e, "EPERM")) g_errno = EPERM;
    else if (!strcmp(e, "ENOTSUP")) g_errno = ENOTSUP;
    else if (!strcmp(e, "EXDEV")) g_errno = EXDEV;
    else if (!strcmp(e, "EINVAL")) g_errno = EINVAL;
    else g_errno = atoi(e);
  }
  g_count_file = getenv("VELM_FAULT_COUNT");
  const char *a = getenv("VELM_FAULT_ACTION");
  g_kill = a && !strcmp(a, "kill");
  g_delay_path = getenv("VELM_FAULT_DELAY_PATH");
  const char *delay = getenv("VELM_FAULT_DELAY_MS");
  g_delay_ms = delay ? atol(delay) : 0;
  g_trace = getenv("VELM_FAULT_TRACE");
  g_trace_path = getenv("VELM_FAULT_TRACE_PATH");
  g_evict = getenv("VELM_FAULT_EVICT");
  if (g_evict && !*g_evict)
    g_evict = NULL;
  const char *no_flock = getenv("VELM_FAULT_NO_FLOCK");
  g_no_flock = no_flock && *no_flock == '1';
  const char *armed = getenv("VELM_FAULT_ARMED");
  atomic_store(&g_armed, !(armed && *armed == '0'));
}

/* Starts (1) or stops (0) the counting of calls. */
void velm_fault_arm(int on)
{
  pthread_once(&g_once, init);
  atomic_store(&g_armed, on != 0);
}

static int path_matches(const char *path)
{
  if (!path)
    return 0;
  if (!*g_path)
    return strncmp(path, "/dev/", 5) && strncmp(path, "/proc/", 6) && strncmp(path, "pipe:", 5)
        && strncmp(path, "socket:", 7) && strncmp(path, "anon_inode:", 11);
  return strstr(path, g_path) != NULL;
}

static int fd_matches(int fd)
{
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t (*rl)(const char *, char *, size_t) = real("readlink");
  ssize_t len = rl(link, path, sizeof path - 1);
  if (len <= 0)
    return 0;
  path[len] = 0;
  return path_matches(path);
}

static void write_count(long count)
{
  if (!g_count_file)
    return;
  int (*ro)(const char *, int, ...) = real("open");
  ssize_t (*rw)(int, const void *, size_t) = real("write");
  int (*rc)(int) = real("close");
  int fd = ro(g_count_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return;
  char buf[32];
  int len = snprintf(buf, sizeof buf, "%ld\n", count);
  if (rw(fd, buf, (size_t)len) < 0) {
    /* nothing more to do: the count is only a hint for the sweep */
  }
  rc(fd);
}

static int traced(const char *path)
{
  return g_trace && *g_trace && g_trace_path && *g_trace_path && path && strstr(path, g_trace_path);
}

/* One line in the trace file, appended in one write so that the lines of processes never mix. */
static void trace(const char *what, const char *path, unsigned long inode)
{
  int (*ro)(const char *, int, ...) = real("open");
  ssize_t (*rw)(int, const void *, size_t) = real("write");
  int (*rc)(int) = real("close");
  char line[PATH_MAX + 64];
  int len = snprintf(line, sizeof line, "%s %ld %lu %s\n", what, (long)getpid(), inode, path);
  if (len <= 0 || len >= (int)sizeof line)
    return;
  int fd = ro(g_trace, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0)
    return;
  if (rw(fd, line, (size_t)len) < 0) {
    /* nothing more to do: a test that reads the trace finds the line missing */
  }
  rc(fd);
}

static unsigned long inode_of(const char *path)
{
  struct stat st;
  int (*ls)(const char *, struct stat *) = real("lstat");
  return ls(path, &st) == 0 ? (unsigned long)st.st_ino : 0;
}

/* Counts one call of a kind on a matching target; returns 1 when this call must fail. */
static int counted(int kind, int matches)
{
  pthread_once(&g_once, init);
  if (t_inside || !(g_kinds & kind) || !matches || !atomic_load(&g_armed))
    return 0;
  t_inside = 1;
  long count = atomic_fetch_add(&g_count, 1) + 1;
  write_count(count);
  t_inside = 0;
  if (g_n > 0 && g_kill && count == g_n)
    raise(SIGKILL);
  if (g_n > 0 && (count == g_n || (g_sticky && count > g_n))) {
    atomic_store(&g_failed, 1);
    errno = g_errno;
    return 1;
  }
  return 0;
}

static int fd_counted(int kind, int fd)
{
  pthread_once(&g_once, init);
  if (t_inside || !(g_kinds & kind))
    return 0;
  return counted(kind, fd_matches(fd));
}

static int path_counted(int kind, const char *path)
{
  pthread_once(&g_once, init);
  if (t_inside || !(g_kinds & kind))
    return 0;
  return counted(kind, path_matches(path));
}

/* Resets the count and makes the nth counted call from now on fail with `error` (0 keeps the
 * configured one); n 0 disarms. */
void velm_fault_rearm(long n, int error, int sticky)
{
  pthread_once(&g_once, init);
  atomic_store(&g_armed, 1);
  atomic_store(&g_count, 0);
  atomic_store(&g_failed, 0);
  g_count_file = NULL;
  g_n = n;
  if (error)
    g_errno = error;
  g_sticky = sticky != 0;
}

long velm_fault_count(void)
{
  return atomic_load(&g_count);
}

/* Before a read of a file whose path contains VELM_FAULT_EVICT: the kernel drops its caches of
 * names and inodes. */
static void evict_before_read(int fd)
{
  pthread_once(&g_once, init);
  if (!g_evict || t_inside)
    return;
  t_inside = 1;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t (*rl)(const char *, char *, size_t) = real("readlink");
  ssize_t len = rl(link, path, sizeof path - 1);
  if (len > 0) {
    path[len] = 0;
    if (strstr(path, g_evict)) {
      int (*ro)(const char *, int, ...) = real("open");
      ssize_t (*rw)(int, const void *, size_t) = real("write");
      int (*rc)(int) = real("close");
      int saved = errno;
      int caches = ro("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
      if (caches >= 0) {
        if (rw(caches, "2\n", 2) < 0) {
          /* nothing more to do: a test that needs new numbers checks that they changed */
        }
        rc(caches);
      }
      errno = saved;
    }
  }
  t_inside = 0;
}

static int writes(int flags)
{
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

static int mode_writes(const char *mode)
{
  return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}

ssize_t read(int fd, void *buf, size_t n)
{
  evict_before_read(fd);
  if (fd_counted(K_READ, fd)) return -1;
  ssize_t (*f)(int, void *, size_t) = real("read");
  return f(fd, buf, n);
}

ssize_t pread(int fd, void *buf, size_t n, off_t off)
{
  evict_before_read(fd);
  if (fd_counted(K_READ, fd)) return -1;
  ssize_t (*f)(int, void *, size_t, off_t) = real("pread");
  return f(fd, buf, n, off);
}

ssize_t pread64(int fd, void *buf, size_t n, off_t off)
{
  evict_before_read(fd);
  if (fd_counted(K_READ, fd)) return -1;
  ssize_t (*f)(int, void *, size_t, off_t) = real("pread64");
  return f(fd, buf, n, off);
}

ssize_t readv(int fd, const struct iovec *iov, int count)
{
  evict_before_read(fd);
  if (fd_counted(K_READ, fd)) return -1;
  ssize_t (*f)(int, const struct iovec *, int) = real("readv");
  return f(fd, iov, count);
}

size_t fread(void *buf, size_t size, size_t n, FILE *stream)
{
  if (stream)
    evict_before_read(fileno(stream));
  if (stream && fd_counted(K_READ, fileno(stream))) {
    errno = g_errno;
    return 0;
  }
  size_t (*f)(void *, size_t, size_t, FILE *) = real("fread");
  return f(buf, size, n, stream);
}

ssize_t write(int fd, const void *buf, size_t n)
{
  if (fd_counted(K_WRITE, fd)) return -1;
  ssize_t (*f)(int, const void *, size_t) = real("write");
  return f(fd, buf, n);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t off)
{
  if (fd_counted(K_WRITE, fd)) return -1;
  ssize_t (*f)(int, const void *, size_t, off_t) = real("pwrite");
  return f(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off_t off)
{
  if (fd_counted(K_WRITE, fd)) return -1;
  ssize_t (*f)(int, const void *, size_t, off_t) = real("pwrite64");
  return f(fd, buf, n, off);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
  if (fd_counted(K_WRITE, fd)) return -1;
  ssize_t (*f)(int, const struct iovec *, int) = real("writev");
  return f(fd, iov, count);
}

size_t fwrite(const void *buf, size_t size, size_t n, FILE *stream)
{
  if (stream && fd_counted(K_WRITE, fileno(stream))) return 0;
  size_t (*f)(const void *, size_t, size_t, FILE *) = real("fwrite");
  return f(buf, size, n, stream);
}

int fputs(const char *s, FILE *stream)
{
  if (stream && fd_counted(K_WRITE, fileno(stream))) return EOF;
  int (*f)(const char *, FILE *) = real("fputs");
  return f(s, stream);
}

int fputc(int c, FILE *stream)
{
  if (stream && fd_counted(K_WRITE, fileno(stream))) return EOF;
  int (*f)(int, FILE *) = real("fputc");
  return f(c, stream);
}

int fflush(FILE *stream)
{
  if (stream && fd_counted(K_WRITE, fileno(stream))) return EOF;
  int (*f)(FILE *) = real("fflush");
  return f(stream);
}

int ftruncate(int fd, off_t len)
{
  if (fd_counted(K_TRUNCATE, fd)) return -1;
  int (*f)(int, off_t) = real("ftruncate");
  return f(fd, len);
}

int ftruncate64(int fd, off_t len)
{
  if (fd_counted(K_TRUNCATE, fd)) return -1;
  int (*f)(int, off_t) = real("ftruncate64");
  return f(fd, len);
}

int truncate(const char *path, off_t len)
{
  if (path_counted(K_TRUNCATE, path)) return -1;
  int (*f)(const char *, off_t) = real("truncate");
  return f(path, len);
}

static int is_folder(int fd)
{
  struct stat st;
  int (*fs)(int, struct stat *) = real("fstat");
  return fs(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int fsync(int fd)
{
  if (fd_counted(K_SYNC | (is_folder(fd) ? K_FOLDER : 0), fd)) return -1;
  int (*f)(int) = real("fsync");
  return f(fd);
}

int fdatasync(int fd)
{
  if (fd_counted(K_SYNC | (is_folder(fd) ? K_FOLDER : 0), fd)) return -1;
  int (*f)(int) = real("fdatasync");
  return f(fd);
}

int rename(const char *from, const char *to)
{
  pthread_once(&g_once, init);
  if ((g_kinds & K_RENAME) && !t_inside && counted(K_RENAME, path_matches(from) || path_matches(to)))
    return -1;
  int (*f)(const char *, const char *) = real("rename");
  return f(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
  pthread_once(&g_once, init);
  if ((g_kinds & K_RENAME) && !t_inside && counted(K_RENAME, path_matches(from) || path_matches(to)))
    return -1;
  int (*f)(int, const char *, int, const char *) = real("renameat");
  return f(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned flags)
{
  pthread_once(&g_once, init);
  if ((g_kinds & K_RENAME) && !t_inside && counted(K_RENAME, path_matches(from) || path_matches(to)))
    return -1;
  int (*f)(int, const char *, int, const char *, unsigned) = real("renameat2");
  return f(fromfd, from, tofd, to, flags);
}

int unlink(const char *path)
{
  pthread_once(&g_once, init);
  if (g_delay_ms > 0 && g_delay_path && *g_delay_path && path && strstr(path, g_delay_path)) {
    struct timespec pause = {g_delay_ms / 1000, (g_delay_ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  if (path_counted(K_UNLINK, path)) return -1;
  int (*f)(const char *) = real("unlink");
  if (!traced(path))
    return f(path);
  unsigned long inode = inode_of(path);
  int r = f(path);
  if (r == 0) {
    int saved = errno;
    trace("unlink", path, inode);
    errno = saved;
  }
  return r;
}

int unlinkat(int dirfd, const char *path, int flags)
{
  if (path_counted(K_UNLINK, path)) return -1;
  int (*f)(int, const char *, int) = real("unlinkat");
  return f(dirfd, path, flags);
}

int remove(const char *path)
{
  if (path_counted(K_UNLINK, path)) return -1;
  int (*f)(const char *) = real("remove");
  return f(path);
}

int rmdir(const char *path)
{
  if (path_counted(K_UNLINK, path)) return -1;
  int (*f)(const char *) = real("rmdir");
  return f(path);
}

int mkdir(const char *path, mode_t mode)
{
  if (path_counted(K_MKDIR, path)) return -1;
  int (*f)(const char *, mode_t) = real("mkdir");
  return f(path, mode);
}

int link(const char *from, const char *to)
{
  pthread_once(&g_once, init);
  if ((g_kinds & K_LINK) && !t_inside && counted(K_LINK, path_matches(from) || path_matches(to)))
    return -1;
  int (*f)(const char *, const char *) = real("link");
  return f(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
  pthread_once(&g_once, init);
  if ((g_kinds & K_LINK) && !t_inside && counted(K_LINK, path_matches(from) || path_matches(to)))
    return -1;
  int (*f)(int, const char *, int, const char *, int) = real("linkat");
  return f(fromfd, from, tofd, to, flags);
}

int flock(int fd, int op)
{
  pthread_once(&g_once, init);
  if (g_no_flock && !(op & LOCK_UN)) {
    errno = ENOLCK;
    return -1;
  }
  if (!(op & LOCK_UN) && fd_counted(K_LOCK, fd)) return -1;
  int (*f)(int, int) = real("flock");
  return f(fd, op);
}

int lockf(int fd, int cmd, off_t len)
{
  if (cmd != F_ULOCK && fd_counted(K_LOCK, fd)) return -1;
  int (*f)(int, int, off_t) = real("lockf");
  return f(fd, cmd, len);
}

static int locks(int cmd, void *arg)
{
  if (cmd != F_SETLK && cmd != F_SETLKW && cmd != F_OFD_SETLK && cmd != F_OFD_SETLKW)
    return 0;
  return !arg || ((struct flock *)arg)->l_type != F_UNLCK;
}

/* (every command passes its argument on as it came: an int or a pointer, both in one register) */
int fcntl(int fd, int cmd, ...)
{
  va_list ap;
  va_start(ap, cmd);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  if (locks(cmd, arg) && fd_counted(K_LOCK, fd)) return -1;
  int (*f)(int, int, ...) = real("fcntl");
  return f(fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
  va_list ap;
  va_start(ap, cmd);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  if (locks(cmd, arg) && fd_counted(K_LOCK, fd)) return -1;
  int (*f)(int, int, ...) = real("fcntl64");
  return f(fd, cmd, arg);
}

int chmod(const char *path, mode_t mode)
{
  if (path_counted(K_ATTR, path)) return -1;
  int (*f)(const char *, mode_t) = real("chmod");
  return f(path, mode);
}

int fchmod(int fd, mode_t mode)
{
  if (fd_counted(K_ATTR, fd)) return -1;
  int (*f)(int, mode_t) = real("fchmod");
  return f(fd, mode);
}

int fchmodat(int dirfd, const char *path, mode_t mode, int flags)
{
  if (path_counted(K_ATTR, path)) return -1;
  int (*f)(int, const char *, mode_t, int) = real("fchmodat");
  return f(dirfd, path, mode, flags);
}

int chown(const char *path, uid_t owner, gid_t group)
{
  if (path_counted(K_ATTR, path)) return -1;
  int (*f)(const char *, uid_t, gid_t) = real("chown");
  return f(path, owner, group);
}

int lchown(const char *path, uid_t owner, gid_t group)
{
  if (path_counted(K_ATTR, path)) return -1;
  int (*f)(const char *, uid_t, gid_t) = real("lchown");
  return f(path, owner, group);
}

int fchown(int fd, uid_t owner, gid_t group)
{
  if (fd_counted(K_ATTR, fd)) return -1;
  int (*f)(int, uid_t, gid_t) = real("fchown");
  return f(fd, owner, group);
}

int fchownat(int dirfd, const char *path, uid_t owner, gid_t group, int flags)
{
  if (path_counted(K_ATTR, path)) return -1;
  int (*f)(int, const char *, uid_t, gid_t, int) = real("fchownat");
  return f(dirfd, path, owner, group, flags);
}

int symlink(const char *from, const char *to)
{
  if (path_counted(K_LINK, to)) return -1;
  int (*f)(const char *, const char *) = real("symlink");
  return f(from, to);
}

#define OPEN_BODY(name, first_args, call_args)                                                \
  mode_t mode = 0;                                                                            \
  if (flags & (O_CREAT | O_TMPFILE)) {                                                        \
    va_list ap;                                                                               \
    va_start(ap, flags);                                                                      \
    mode = va_arg(ap, mode_t);                                                                \
    va_end(ap);                                                                               \
  }                                                                                           \
  if (writes(flags) && path_counted(K_OPEN, path)) return -1;                                 \
  int (*f) first_args = real(name);                                                           \
  int fd = f call_args;                                                                       \
  if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL) && traced(path)) {                    \
    struct stat st;                                                                           \
    int (*fs)(int, struct stat *) = real("fstat");                                            \
    trace("create", path, fs(fd, &st) == 0 ? (unsigned long)st.st_ino : 0);                   \
  }                                                                                           \
  return fd;

int open(const char *path, int flags, ...)
{
  OPEN_BODY("open", (const char *, int, ...), (path, flags, mode))
}

int open64(const char *path, int flags, ...)
{
  OPEN_BODY("open64", (const char *, int, ...), (path, flags, mode))
}

int openat(int dirfd, const char *path, int flags, ...)
{
  OPEN_BODY("openat", (int, const char *, int, ...), (dirfd, path, flags, mode))
}

int openat64(int dirfd, const char *path, int flags, ...)
{
  OPEN_BODY("openat64", (int, const char *, int, ...), (dirfd, path, flags, mode))
}

int creat(const char *path, mode_t mode)
{
  if (path_counted(K_OPEN, path)) return -1;
  int (*f)(const char *, mode_t) = real("creat");
  return f(path, mode);
}

FILE *fopen(const char *path, const char *mode)
{
  if (mode_writes(mode) && path_counted(K_OPEN, path)) return NULL;
  FILE *(*f)(const char *, const char *) = real("fopen");
  return f(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
  if (mode_writes(mode) && path_counted(K_OPEN, path)) return NULL;
  FILE *(*f)(const char *, const char *) = real("fopen64");
  return f(path, mode);
}

/* Fault injection for whole runs of the programs, loaded with LD_PRELOAD.
 *
 * Every durable operation (a call that changes a file, a name or starts a
 * program) on a path under KFI_ROOT is numbered through a counter that all
 * processes of one run share (KFI_COUNTER, a file mapped into each of them).
 * At number KFI_AT the operation is killed (KFI_MODE=kill: the whole process
 * group dies before the call is made) or fails once (enospc, eio). KFI_LOG
 * receives one line per counted operation: "N PID OP PATH".
 *
 * KFI_SHADOW models what a power loss keeps: each successful fsync or
 * fdatasync of a file under the root saves its whole content, and of a
 * directory its listing, so that the test can rebuild the tree as the disk
 * would hold it.
 *
 * Without KFI_COUNTER the library does nothing but pass the calls on. Its
 * own file work (counter, log, shadow) goes through raw system calls, so it
 * is never counted and never comes back here.
 */
#define _GNU_SOURCE
/* The interposed names must stay plain functions, not checked inlines. */
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Optimized builds get these as macros from <stdio.h>; here they are the
 * functions being defined. */
#undef fwrite_unlocked
#undef fputc_unlocked
#undef putc_unlocked
#undef putc
#undef fputc

#define KFI_PATH_MAX 4096

/* ------------------------------------------------------------------------
 * Configuration, read once per process.
 */

enum kfi_mode { KFI_COUNT_ONLY, KFI_KILL, KFI_FAIL };

static struct {
  int active; /* KFI_COUNTER was given and mapped */
  volatile uint64_t* counter;
  uint64_t at; /* 0: never hit */
  enum kfi_mode mode;
  int fail_errno;
  char root[KFI_PATH_MAX]; /* empty: every path counts */
  size_t root_len;
  int log_fd;
  char shadow[KFI_PATH_MAX]; /* empty: no power-loss model */
} cfg = {.log_fd = -1};

static pthread_once_t cfg_once = PTHREAD_ONCE_INIT;

/* Raw system calls: the library's own files never pass through the
 * interposed functions (ours, libfaketime's or the sanitizer's). */
static int sys_open(const char* path, int flags, mode_t mode) {
  return (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}
static int sys_close(int fd) { return (int)syscall(SYS_close, fd); }
static ssize_t sys_read(int fd, void* buf, size_t n) { return syscall(SYS_read, fd, buf, n); }
static ssize_t sys_write(int fd, const void* buf, size_t n) {
  return syscall(SYS_write, fd, buf, n);
}
static int sys_rename(const char* from, const char* to) {
  return (int)syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to);
}
static int sys_statx(int dirfd, const char* path, int flags, struct statx* st) {
  return (int)syscall(SYS_statx, dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, st);
}

static int write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = sys_write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

static void copy_setting(char* dst, const char* src) {
  size_t n = strlen(src);
  if (n >= KFI_PATH_MAX) n = KFI_PATH_MAX - 1;
  memcpy(dst, src, n);
  while (n > 1 && dst[n - 1] == '/') --n;
  dst[n] = '\0';
}

static void read_config(void) {
  const char* counter = getenv("KFI_COUNTER");
  if (counter == NULL || *counter == '\0') return;
  int fd = sys_open(counter, O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return;
  void* map = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  sys_close(fd);
  if (map == MAP_FAILED) return;
  cfg.counter = map;

  const char* at = getenv("KFI_AT");
  cfg.at = at ? strtoull(at, NULL, 10) : 0;
  const char* mode = getenv("KFI_MODE");
  cfg.mode = KFI_COUNT_ONLY;
  if (mode && strcmp(mode, "kill") == 0) cfg.mode = KFI_KILL;
  if (mode && strcmp(mode, "enospc") == 0) cfg.mode = KFI_FAIL, cfg.fail_errno = ENOSPC;
  if (mode && strcmp(mode, "eio") == 0) cfg.mode = KFI_FAIL, cfg.fail_errno = EIO;
  if (cfg.mode == KFI_COUNT_ONLY) cfg.at = 0;

  const char* root = getenv("KFI_ROOT");
  if (root && *root) copy_setting(cfg.root, root);
  cfg.root_len = strcmp(cfg.root, "/") == 0 ? 0 : strlen(cfg.root);
  const char* log = getenv("KFI_LOG");
  if (log && *log) cfg.log_fd = sys_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const char* shadow = getenv("KFI_SHADOW");
  if (shadow && *shadow) copy_setting(cfg.shadow, shadow);
  cfg.active = 1;
}

static int active(void) {
  pthread_once(&cfg_once, read_config);
  return cfg.active;
}

/* The next function of the name after this library (libfaketime, the
 * sanitizer's interceptor or the C library), looked up once per call site. */
static void* resolve(void** slot, const char* name) {
  void* fn = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (fn == NULL) {
    fn = dlsym(RTLD_NEXT, name);
    __atomic_store_n(slot, fn, __ATOMIC_RELEASE);
  }
  return fn;
}
#define REAL(name)               \
  static void* real_slot_##name; \
  __typeof__(name)* real_##name = (__typeof__(name)*)resolve(&real_slot_##name, #name)

/* ------------------------------------------------------------------------
 * Which paths count.
 */

/* Collapses "//", "/./" and "/../" of an absolute path in place. */
static void normalize(char* path) {
  char* out = path;
  const char* in = path;
  while (*in) {
    while (*in == '/') ++in;
    if (*in == '\0') break;
    const char* end = in;
    while (*end && *end != '/') ++end;
    size_t len = (size_t)(end - in);
    if (len == 1 && in[0] == '.') {
      /* nothing */
    } else if (len == 2 && in[0] == '.' && in[1] == '.') {
      while (out > path && *--out != '/') {
      }
    } else {
      *out++ = '/';
      memmove(out, in, len);
      out += len;
    }
    in = end;
  }
  if (out == path) *out++ = '/';
  *out = '\0';
}

/* The path an open descriptor stands for (as /proc shows it). */
static int fd_path(int fd, char* out, size_t cap) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = syscall(SYS_readlinkat, AT_FDCWD, link, out, cap - 1);
  if (n < 0) return -1;
  out[n] = '\0';
  return 0;
}

/* A path resolved against the current directory or dirfd, made absolute. */
static int absolute(int dirfd, const char* path, char* out, size_t cap) {
  if (path == NULL) return -1;
  size_t len = 0;
  if (path[0] != '/') {
    if (dirfd == AT_FDCWD) {
      if (syscall(SYS_getcwd, out, cap) < 0) return -1;
    } else if (fd_path(dirfd, out, cap) != 0) {
      return -1;
    }
    len = strlen(out);
    if (len + 1 >= cap) return -1;
    out[len++] = '/';
  }
  size_t plen = strlen(path);
  if (len + plen >= cap) return -1;
  memcpy(out + len, path, plen + 1);
  normalize(out);
  return 0;
}

static int under_root(const char* abs) {
  if (cfg.root_len == 0) {
    /* Without a root, devices and kernel files are still no durable state. */
    return strncmp(abs, "/dev/", 5) != 0 && strncmp(abs, "/proc/", 6) != 0 &&
           strncmp(abs, "/sys/", 5) != 0;
  }
  return strncmp(abs, cfg.root, cfg.root_len) == 0 &&
         (abs[cfg.root_len] == '/' || abs[cfg.root_len] == '\0');
}

static int counted_type(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

/* A name under the root that is a file, a directory or not there yet. */
static int path_counts(int dirfd, const char* path, char* abs) {
  if (!active() || absolute(dirfd, path, abs, KFI_PATH_MAX) != 0 || !under_root(abs)) return 0;
  struct statx st;
  if (sys_statx(AT_FDCWD, abs, AT_SYMLINK_NOFOLLOW, &st) != 0) return errno == ENOENT;
  return counted_type(st.stx_mode);
}

/* A descriptor of a regular file or directory under the root. */
static int fd_counts(int fd, char* abs) {
  if (!active() || fd < 0 || fd_path(fd, abs, KFI_PATH_MAX) != 0 || !under_root(abs)) return 0;
  struct statx st;
  if (sys_statx(fd, "", AT_EMPTY_PATH, &st) != 0) return 0;
  return counted_type(st.stx_mode);
}

/* A stdio stream that writes to a counted file. */
static int stream_counts(FILE* fp, char* abs) {
  if (fp == NULL || !active() || !__fwritable(fp)) return 0;
  return fd_counts(fileno(fp), abs);
}

/* ------------------------------------------------------------------------
 * Numbering: 0 to go on, or the errno the call must fail with.
 */

static int hit(const char* op, const char* path) {
  uint64_t n = __atomic_add_fetch(cfg.counter, 1, __ATOMIC_SEQ_CST);
  if (cfg.log_fd >= 0) {
    char line[KFI_PATH_MAX + 128];
    int len = snprintf(line, sizeof line, "%llu %ld %s %s\n", (unsigned long long)n,
                       (long)syscall(SYS_getpid), op, path ? path : "-");
    if (len > (int)sizeof line - 1) len = (int)sizeof line - 1;
    if (len > 0) write_all(cfg.log_fd, line, (size_t)len);
  }
  if (n != cfg.at) return 0;
  if (cfg.mode == KFI_KILL) {
    syscall(SYS_kill, 0, SIGKILL);
    syscall(SYS_exit_group, 137);
  }
  return cfg.fail_errno;
}

/* ------------------------------------------------------------------------
 * The power-loss model: what a flush put on the disk.
 */

static void identity_key(const struct statx* st, char* out, size_t cap) {
  snprintf(out, cap, "%x.%x-%llx-%llx.%x", st->stx_dev_major, st->stx_dev_minor,
           (unsigned long long)st->stx_ino, (unsigned long long)st->stx_btime.tv_sec,
           st->stx_btime.tv_nsec);
}

/* Writes a shadow file whole: under a temporary name, then renamed, so a
 * kill in the middle leaves the last complete save. Returns the open fd of
 * the temporary in *fd; finish_shadow puts it in place. */
static int begin_shadow(const char* final, char* temp, size_t cap) {
  snprintf(temp, cap, "%s.tmp.%ld", final, (long)syscall(SYS_gettid));
  return sys_open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

static void finish_shadow(int fd, int ok, const char* temp, const char* final) {
  sys_close(fd);
  if (ok) {
    sys_rename(temp, final);
  } else {
    syscall(SYS_unlinkat, AT_FDCWD, temp, 0);
  }
}

/* Content of a regular file: "MODE\n" (octal) and the bytes. */
static void save_file(int fd, const struct statx* st) {
  char key[128], final[KFI_PATH_MAX + 256], temp[KFI_PATH_MAX + 320], proc[64];
  identity_key(st, key, sizeof key);
  snprintf(final, sizeof final, "%s/files/%s", cfg.shadow, key);
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  int in = sys_open(proc, O_RDONLY | O_CLOEXEC, 0);
  if (in < 0) return;
  int out = begin_shadow(final, temp, sizeof temp);
  if (out < 0) {
    sys_close(in);
    return;
  }
  char buf[16384];
  int len = snprintf(buf, sizeof buf, "%o\n", st->stx_mode & 07777);
  int ok = write_all(out, buf, (size_t)len) == 0;
  while (ok) {
    ssize_t r = sys_read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    ok = write_all(out, buf, (size_t)r) == 0;
  }
  sys_close(in);
  finish_shadow(out, ok, temp, final);
}

/* Listing of a directory, one line per entry: "TYPE MODE KEY NAME" with
 * TYPE f (file), d (directory) or o (other). Kept under the directory's
 * path relative to the root, '/' written as "%2F" ("%2E", that is ".", for
 * the root). */
static void save_directory(int fd, const char* abs) {
  const char* rel = abs + cfg.root_len;
  while (*rel == '/') ++rel;
  char name[KFI_PATH_MAX], final[KFI_PATH_MAX * 3 + 64], temp[KFI_PATH_MAX * 3 + 128];
  size_t k = 0;
  if (*rel == '\0')
    k = (size_t)snprintf(name, sizeof name, "%%2E"); /* "." itself is no file name */
  for (; *rel && k + 4 < sizeof name; ++rel) {
    if (*rel == '/' || *rel == '%') {
      k += (size_t)snprintf(name + k, sizeof name - k, "%%%02X", (unsigned char)*rel);
    } else {
      name[k++] = *rel;
    }
  }
  name[k] = '\0';
  snprintf(final, sizeof final, "%s/dirs/%s", cfg.shadow, name);
  char proc[64];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  int dir = sys_open(proc, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return;
  int out = begin_shadow(final, temp, sizeof temp);
  if (out < 0) {
    sys_close(dir);
    return;
  }
  int ok = 1;
  char buf[8192];
  for (;;) {
    long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n < 0) ok = 0;
    if (n <= 0) break;
    for (long at = 0; at < n && ok;) {
      struct linux_dirent64 {
        uint64_t d_ino;
        int64_t d_off;
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[];
      }* e = (void*)(buf + at);
      at += e->d_reclen;
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      struct statx st;
      if (sys_statx(dir, e->d_name, AT_SYMLINK_NOFOLLOW, &st) != 0) continue;
      char key[128], line[KFI_PATH_MAX + 200];
      identity_key(&st, key, sizeof key);
      char type = S_ISREG(st.stx_mode) ? 'f' : S_ISDIR(st.stx_mode) ? 'd' : 'o';
      int len =
          snprintf(line, sizeof line, "%c %o %s %s\n", type, st.stx_mode & 07777, key, e->d_name);
      if (len > 0 && len < (int)sizeof line) ok = write_all(out, line, (size_t)len) == 0;
    }
  }
  sys_close(dir);
  finish_shadow(out, ok, temp, final);
}

static void shadow_flushed(int fd, const char* abs) {
  if (cfg.shadow[0] == '\0') return;
  struct statx st;
  if (sys_statx(fd, "", AT_EMPTY_PATH, &st) != 0) return;
  if (S_ISREG(st.stx_mode)) save_file(fd, &st);
  if (S_ISDIR(st.stx_mode)) save_directory(fd, abs);
}

/* ------------------------------------------------------------------------
 * Interposed calls. Each counts when its path or descriptor is under the
 * root, then either fails with the injected errno or calls the next one.
 */

#define FAIL_INT(err) (errno = (err), -1)

/* Creating opens: O_CREAT, O_TRUNC or O_TMPFILE. */
static int creates(int flags) {
  return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}
static int needs_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

static int open_check(const char* op, int dirfd, const char* path, int flags) {
  char abs[KFI_PATH_MAX];
  if (!creates(flags) || !path_counts(dirfd, path, abs)) return 0;
  return hit(op, abs);
}

#define OPEN_VARIANT(name, opname)                       \
  int name(const char* path, int flags, ...) {           \
    mode_t mode = 0;                                     \
    if (needs_mode(flags)) {                             \
      va_list ap;                                        \
      va_start(ap, flags);                               \
      mode = va_arg(ap, mode_t);                         \
      va_end(ap);                                        \
    }                                                    \
    int err = open_check(opname, AT_FDCWD, path, flags); \
    if (err) return FAIL_INT(err);                       \
    REAL(name);                                          \
    return real_##name(path, flags, mode);               \
  }
OPEN_VARIANT(open, "open")
OPEN_VARIANT(open64, "open")

#define OPENAT_VARIANT(name, opname)                      \
  int name(int dirfd, const char* path, int flags, ...) { \
    mode_t mode = 0;                                      \
    if (needs_mode(flags)) {                              \
      va_list ap;                                         \
      va_start(ap, flags);                                \
      mode = va_arg(ap, mode_t);                          \
      va_end(ap);                                         \
    }                                                     \
    int err = open_check(opname, dirfd, path, flags);     \
    if (err) return FAIL_INT(err);                        \
    REAL(name);                                           \
    return real_##name(dirfd, path, flags, mode);         \
  }
OPENAT_VARIANT(openat, "openat")
OPENAT_VARIANT(openat64, "openat")

/* The checked forms the compiler emits under _FORTIFY_SOURCE. */
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
#define OPEN2_VARIANT(name, opname)                      \
  int name(const char* path, int flags) {                \
    int err = open_check(opname, AT_FDCWD, path, flags); \
    if (err) return FAIL_INT(err);                       \
    REAL(name);                                          \
    return real_##name(path, flags);                     \
  }
OPEN2_VARIANT(__open_2, "open")
OPEN2_VARIANT(__open64_2, "open")
#define OPENAT2_VARIANT(name, opname)                 \
  int name(int dirfd, const char* path, int flags) {  \
    int err = open_check(opname, dirfd, path, flags); \
    if (err) return FAIL_INT(err);                    \
    REAL(name);                                       \
    return real_##name(dirfd, path, flags);           \
  }
OPENAT2_VARIANT(__openat_2, "openat")
OPENAT2_VARIANT(__openat64_2, "openat")

#define CREAT_VARIANT(name)                                           \
  int name(const char* path, mode_t mode) {                           \
    int err = open_check("creat", AT_FDCWD, path, O_CREAT | O_TRUNC); \
    if (err) return FAIL_INT(err);                                    \
    REAL(name);                                                       \
    return real_##name(path, mode);                                   \
  }
CREAT_VARIANT(creat)
CREAT_VARIANT(creat64)

/* Temporaries: glibc opens them internally, out of reach of open above. */
static int template_check(const char* op, const char* tmpl) {
  char abs[KFI_PATH_MAX];
  if (!path_counts(AT_FDCWD, tmpl, abs)) return 0;
  return hit(op, abs);
}
#define MKSTEMP_VARIANT(name, params, args) \
  int name params {                         \
    int err = template_check(#name, tmpl);  \
    if (err) return FAIL_INT(err);          \
    REAL(name);                             \
    return real_##name args;                \
  }
MKSTEMP_VARIANT(mkstemp, (char* tmpl), (tmpl))
MKSTEMP_VARIANT(mkstemp64, (char* tmpl), (tmpl))
MKSTEMP_VARIANT(mkostemp, (char* tmpl, int flags), (tmpl, flags))
MKSTEMP_VARIANT(mkostemp64, (char* tmpl, int flags), (tmpl, flags))
MKSTEMP_VARIANT(mkstemps, (char* tmpl, int suffixlen), (tmpl, suffixlen))
MKSTEMP_VARIANT(mkstemps64, (char* tmpl, int suffixlen), (tmpl, suffixlen))
MKSTEMP_VARIANT(mkostemps, (char* tmpl, int suffixlen, int flags), (tmpl, suffixlen, flags))
MKSTEMP_VARIANT(mkostemps64, (char* tmpl, int suffixlen, int flags), (tmpl, suffixlen, flags))

/* Streams opened for writing ("w", "a" or "+"); glibc opens them
 * internally too. fdopen neither creates nor empties a file: not counted. */
static int writing_mode(const char* mode) {
  return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}
static int fopen_check(const char* op, const char* path, const char* mode) {
  char abs[KFI_PATH_MAX];
  if (!writing_mode(mode) || !path_counts(AT_FDCWD, path, abs)) return 0;
  return hit(op, abs);
}
#define FOPEN_VARIANT(name)                        \
  FILE* name(const char* path, const char* mode) { \
    int err = fopen_check("fopen", path, mode);    \
    if (err) return errno = err, (FILE*)NULL;      \
    REAL(name);                                    \
    return real_##name(path, mode);                \
  }
FOPEN_VARIANT(fopen)
FOPEN_VARIANT(fopen64)

#define FREOPEN_VARIANT(name)                                            \
  FILE* name(const char* path, const char* mode, FILE* fp) {             \
    int err = 0;                                                         \
    char abs[KFI_PATH_MAX];                                              \
    if (path != NULL) {                                                  \
      err = fopen_check("freopen", path, mode);                          \
    } else if (writing_mode(mode) && fp && fd_counts(fileno(fp), abs)) { \
      err = hit("freopen", abs);                                         \
    }                                                                    \
    REAL(name);                                                          \
    if (err) {                                                           \
      REAL(fclose);                                                      \
      real_fclose(fp); /* a failed freopen closes the stream */          \
      return errno = err, (FILE*)NULL;                                   \
    }                                                                    \
    return real_##name(path, mode, fp);                                  \
  }
FREOPEN_VARIANT(freopen)
FREOPEN_VARIANT(freopen64)

/* The write family on descriptors. */
static int fd_check(const char* op, int fd) {
  char abs[KFI_PATH_MAX];
  if (!fd_counts(fd, abs)) return 0;
  return hit(op, abs);
}

ssize_t write(int fd, const void* buf, size_t n) {
  int err = fd_check("write", fd);
  if (err) return FAIL_INT(err);
  REAL(write);
  return real_write(fd, buf, n);
}

#define PWRITE_VARIANT(name, off_type)                               \
  ssize_t name(int fd, const void* buf, size_t n, off_type offset) { \
    int err = fd_check(#name, fd);                                   \
    if (err) return FAIL_INT(err);                                   \
    REAL(name);                                                      \
    return real_##name(fd, buf, n, offset);                          \
  }
PWRITE_VARIANT(pwrite, off_t)
PWRITE_VARIANT(pwrite64, off64_t)

ssize_t writev(int fd, const struct iovec* iov, int count) {
  int err = fd_check("writev", fd);
  if (err) return FAIL_INT(err);
  REAL(writev);
  return real_writev(fd, iov, count);
}

#define PWRITEV_VARIANT(name, off_type)                                       \
  ssize_t name(int fd, const struct iovec* iov, int count, off_type offset) { \
    int err = fd_check(#name, fd);                                            \
    if (err) return FAIL_INT(err);                                            \
    REAL(name);                                                               \
    return real_##name(fd, iov, count, offset);                               \
  }
PWRITEV_VARIANT(pwritev, off_t)
PWRITEV_VARIANT(pwritev64, off64_t)

#define PWRITEV2_VARIANT(name, off_type)                                                 \
  ssize_t name(int fd, const struct iovec* iov, int count, off_type offset, int flags) { \
    int err = fd_check(#name, fd);                                                       \
    if (err) return FAIL_INT(err);                                                       \
    REAL(name);                                                                          \
    return real_##name(fd, iov, count, offset, flags);                                   \
  }
PWRITEV2_VARIANT(pwritev2, off_t)
PWRITEV2_VARIANT(pwritev64v2, off64_t)

#define FTRUNCATE_VARIANT(name, off_type) \
  int name(int fd, off_type length) {     \
    int err = fd_check(#name, fd);        \
    if (err) return FAIL_INT(err);        \
    REAL(name);                           \
    return real_##name(fd, length);       \
  }
FTRUNCATE_VARIANT(ftruncate, off_t)
FTRUNCATE_VARIANT(ftruncate64, off64_t)

#define TRUNCATE_VARIANT(name, off_type)                              \
  int name(const char* path, off_type length) {                       \
    char abs[KFI_PATH_MAX];                                           \
    int err = path_counts(AT_FDCWD, path, abs) ? hit(#name, abs) : 0; \
    if (err) return FAIL_INT(err);                                    \
    REAL(name);                                                       \
    return real_##name(path, length);                                 \
  }
TRUNCATE_VARIANT(truncate, off_t)
TRUNCATE_VARIANT(truncate64, off64_t)

#define FALLOCATE_VARIANT(name, off_type)                        \
  int name(int fd, int mode, off_type offset, off_type length) { \
    int err = fd_check(#name, fd);                               \
    if (err) return FAIL_INT(err);                               \
    REAL(name);                                                  \
    return real_##name(fd, mode, offset, length);                \
  }
FALLOCATE_VARIANT(fallocate, off_t)
FALLOCATE_VARIANT(fallocate64, off64_t)

/* posix_fallocate reports its error as the result, not in errno. */
#define POSIX_FALLOCATE_VARIANT(name, off_type)        \
  int name(int fd, off_type offset, off_type length) { \
    int err = fd_check(#name, fd);                     \
    if (err) return err;                               \
    REAL(name);                                        \
    return real_##name(fd, offset, length);            \
  }
POSIX_FALLOCATE_VARIANT(posix_fallocate, off_t)
POSIX_FALLOCATE_VARIANT(posix_fallocate64, off64_t)

ssize_t copy_file_range(int in, off64_t* in_off, int out, off64_t* out_off, size_t n,
                        unsigned flags) {
  int err = fd_check("copy_file_range", out);
  if (err) return FAIL_INT(err);
  REAL(copy_file_range);
  return real_copy_file_range(in, in_off, out, out_off, n, flags);
}

#define SENDFILE_VARIANT(name, off_type)                      \
  ssize_t name(int out, int in, off_type* offset, size_t n) { \
    int err = fd_check(#name, out);                           \
    if (err) return FAIL_INT(err);                            \
    REAL(name);                                               \
    return real_##name(out, in, offset, n);                   \
  }
SENDFILE_VARIANT(sendfile, off_t)
SENDFILE_VARIANT(sendfile64, off64_t)

/* Flushes; a successful one feeds the power-loss model. sync_file_range
 * only starts writeback and promises nothing: not counted. */
#define FSYNC_VARIANT(name)        \
  int name(int fd) {               \
    char abs[KFI_PATH_MAX];        \
    if (!fd_counts(fd, abs)) {     \
      REAL(name);                  \
      return real_##name(fd);      \
    }                              \
    int err = hit(#name, abs);     \
    if (err) return FAIL_INT(err); \
    REAL(name);                    \
    int rc = real_##name(fd);      \
    if (rc == 0) {                 \
      int saved = errno;           \
      shadow_flushed(fd, abs);     \
      errno = saved;               \
    }                              \
    return rc;                     \
  }
FSYNC_VARIANT(fsync)
FSYNC_VARIANT(fdatasync)

/* Names: rename, link, unlink (and remove, which glibc does internally). */
static int two_path_check(const char* op, int dirfd1, const char* p1, int dirfd2, const char* p2) {
  char a1[KFI_PATH_MAX], a2[KFI_PATH_MAX];
  int c1 = path_counts(dirfd1, p1, a1);
  int c2 = path_counts(dirfd2, p2, a2);
  if (!c1 && !c2) return 0;
  char both[2 * KFI_PATH_MAX + 8];
  snprintf(both, sizeof both, "%s -> %s", c1 ? a1 : (p1 ? p1 : "-"), c2 ? a2 : (p2 ? p2 : "-"));
  return hit(op, both);
}

int rename(const char* from, const char* to) {
  int err = two_path_check("rename", AT_FDCWD, from, AT_FDCWD, to);
  if (err) return FAIL_INT(err);
  REAL(rename);
  return real_rename(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
  int err = two_path_check("renameat", fromfd, from, tofd, to);
  if (err) return FAIL_INT(err);
  REAL(renameat);
  return real_renameat(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
  int err = two_path_check("renameat2", fromfd, from, tofd, to);
  if (err) return FAIL_INT(err);
  REAL(renameat2);
  return real_renameat2(fromfd, from, tofd, to, flags);
}

int link(const char* from, const char* to) {
  int err = two_path_check("link", AT_FDCWD, from, AT_FDCWD, to);
  if (err) return FAIL_INT(err);
  REAL(link);
  return real_link(from, to);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
  int err = two_path_check("linkat", fromfd, from, tofd, to);
  if (err) return FAIL_INT(err);
  REAL(linkat);
  return real_linkat(fromfd, from, tofd, to, flags);
}

static int one_path_check(const char* op, int dirfd, const char* path) {
  char abs[KFI_PATH_MAX];
  if (!path_counts(dirfd, path, abs)) return 0;
  return hit(op, abs);
}

int unlink(const char* path) {
  int err = one_path_check("unlink", AT_FDCWD, path);
  if (err) return FAIL_INT(err);
  REAL(unlink);
  return real_unlink(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  int err = one_path_check("unlinkat", dirfd, path);
  if (err) return FAIL_INT(err);
  REAL(unlinkat);
  return real_unlinkat(dirfd, path, flags);
}

int remove(const char* path) {
  int err = one_path_check("remove", AT_FDCWD, path);
  if (err) return FAIL_INT(err);
  REAL(remove);
  return real_remove(path);
}

/* Stdio writes to files: libzip writes archives through these, and glibc
 * writes a stream's buffer internally. A failure follows the stdio
 * convention: the stream's error flag is set, errno tells why. */
static int stream_check(const char* op, FILE* fp) {
  char abs[KFI_PATH_MAX];
  if (!stream_counts(fp, abs)) return 0;
  int err = hit(op, abs);
  if (err) fp->_flags |= _IO_ERR_SEEN;
  return err;
}

#define FWRITE_VARIANT(name)                                    \
  size_t name(const void* p, size_t size, size_t n, FILE* fp) { \
    int err = stream_check("fwrite", fp);                       \
    if (err) return errno = err, (size_t)0;                     \
    REAL(name);                                                 \
    return real_##name(p, size, n, fp);                         \
  }
FWRITE_VARIANT(fwrite)
FWRITE_VARIANT(fwrite_unlocked)

#define FPUTS_VARIANT(name)              \
  int name(const char* s, FILE* fp) {    \
    int err = stream_check("fputs", fp); \
    if (err) return errno = err, EOF;    \
    REAL(name);                          \
    return real_##name(s, fp);           \
  }
FPUTS_VARIANT(fputs)
FPUTS_VARIANT(fputs_unlocked)

int _IO_putc(int c, FILE* fp);
#define FPUTC_VARIANT(name)            \
  int name(int c, FILE* fp) {          \
    int err = stream_check(#name, fp); \
    if (err) return errno = err, EOF;  \
    REAL(name);                        \
    return real_##name(c, fp);         \
  }
FPUTC_VARIANT(fputc)
FPUTC_VARIANT(fputc_unlocked)
FPUTC_VARIANT(putc)
FPUTC_VARIANT(putc_unlocked)
FPUTC_VARIANT(_IO_putc)

int vfprintf(FILE* fp, const char* format, va_list ap) {
  int err = stream_check("fprintf", fp);
  if (err) return errno = err, -1;
  REAL(vfprintf);
  return real_vfprintf(fp, format, ap);
}

int fprintf(FILE* fp, const char* format, ...) {
  int err = stream_check("fprintf", fp);
  if (err) return errno = err, -1;
  REAL(vfprintf);
  va_list ap;
  va_start(ap, format);
  int rc = real_vfprintf(fp, format, ap);
  va_end(ap);
  return rc;
}

int __vfprintf_chk(FILE* fp, int flag, const char* format, va_list ap);
int __vfprintf_chk(FILE* fp, int flag, const char* format, va_list ap) {
  int err = stream_check("fprintf", fp);
  if (err) return errno = err, -1;
  REAL(__vfprintf_chk);
  return real___vfprintf_chk(fp, flag, format, ap);
}

int __fprintf_chk(FILE* fp, int flag, const char* format, ...);
int __fprintf_chk(FILE* fp, int flag, const char* format, ...) {
  int err = stream_check("fprintf", fp);
  if (err) return errno = err, -1;
  REAL(__vfprintf_chk);
  va_list ap;
  va_start(ap, format);
  int rc = real___vfprintf_chk(fp, flag, format, ap);
  va_end(ap);
  return rc;
}

/* fflush(NULL) names no stream and is not counted. */
#define FFLUSH_VARIANT(name)                       \
  int name(FILE* fp) {                             \
    int err = fp ? stream_check("fflush", fp) : 0; \
    if (err) return errno = err, EOF;              \
    REAL(name);                                    \
    return real_##name(fp);                        \
  }
FFLUSH_VARIANT(fflush)
FFLUSH_VARIANT(fflush_unlocked)

/* A failed fclose loses what was buffered but still closes the stream. */
int fclose(FILE* fp) {
  int err = stream_check("fclose", fp);
  REAL(fclose);
  if (err) {
    __fpurge(fp);
    real_fclose(fp);
    errno = err;
    return EOF;
  }
  return real_fclose(fp);
}

/* Program starts: counted wherever the program lives. posix_spawn reports
 * its error as the result; the exec family in errno. */
static int start_check(const char* op, const char* program) {
  if (!active()) return 0;
  char abs[KFI_PATH_MAX];
  /* A bare name is looked up on PATH by the call itself: logged as given. */
  if (program == NULL || strchr(program, '/') == NULL ||
      absolute(AT_FDCWD, program, abs, sizeof abs) != 0) {
    snprintf(abs, sizeof abs, "%s", program ? program : "-");
  }
  return hit(op, abs);
}

#define SPAWN_VARIANT(name)                                                         \
  int name(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions, \
           const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) { \
    int err = start_check(#name, path);                                             \
    if (err) return err;                                                            \
    REAL(name);                                                                     \
    return real_##name(pid, path, actions, attr, argv, envp);                       \
  }
SPAWN_VARIANT(posix_spawn)
SPAWN_VARIANT(posix_spawnp)

int execve(const char* path, char* const argv[], char* const envp[]) {
  int err = start_check("execve", path);
  if (err) return FAIL_INT(err);
  REAL(execve);
  return real_execve(path, argv, envp);
}

int execv(const char* path, char* const argv[]) {
  int err = start_check("execv", path);
  if (err) return FAIL_INT(err);
  REAL(execv);
  return real_execv(path, argv);
}

int execvp(const char* file, char* const argv[]) {
  int err = start_check("execvp", file);
  if (err) return FAIL_INT(err);
  REAL(execvp);
  return real_execvp(file, argv);
}

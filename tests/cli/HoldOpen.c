/* Preloaded (LD_PRELOAD) into the command line by cli_collection.sh, so that
 * a run can be stopped while a chosen song is in hand and the songs after it
 * have not started, however fast or slow the machine is.
 *
 * The first time the process opens the file named by VORLA_HOLD_PATH (the
 * same file by device and inode, whatever the spelling of its path), this
 * creates the file VORLA_HOLD_MARK ("the run holds that song now") and waits
 * until it can read a byte, or the end, from the FIFO VORLA_HOLD_RELEASE;
 * then the open goes on. Every other call only passes through.
 *
 * Plain C that calls nothing but libc, so it can be preloaded into the
 * sanitized executables too: their runtime is linked into them statically,
 * and its own interceptors, where there are any, call on to these. */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*OpenFunction) (const char*, int, ...);
typedef int (*OpenAtFunction) (int, const char*, int, ...);
typedef FILE* (*FopenFunction) (const char*, const char*);

static int heldAlready;

static void* next (const char* name)
{
    return dlsym (RTLD_NEXT, name);
}

/* The mode argument exists only for flags that create a file. */
static int needsMode (int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static void holdIfChosen (int folder, const char* path)
{
    const char* chosen = getenv ("VORLA_HOLD_PATH");
    if (chosen == NULL || path == NULL || __atomic_load_n (&heldAlready, __ATOMIC_SEQ_CST))
        return;

    struct stat wanted, opened;
    if (stat (chosen, &wanted) != 0 || fstatat (folder, path, &opened, 0) != 0
        || wanted.st_dev != opened.st_dev || wanted.st_ino != opened.st_ino)
        return;
    if (__atomic_exchange_n (&heldAlready, 1, __ATOMIC_SEQ_CST))
        return;

    OpenFunction realOpen = (OpenFunction) next ("open");
    const char* mark = getenv ("VORLA_HOLD_MARK");
    const char* release = getenv ("VORLA_HOLD_RELEASE");
    if (realOpen == NULL || mark == NULL || release == NULL)
        return;

    const int marked = realOpen (mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (marked >= 0)
        close (marked);

    /* Opening a FIFO to read waits for its writer; a signal the run catches
     * may interrupt either wait, which then goes on. */
    int fd;
    while ((fd = realOpen (release, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR)
        ;
    if (fd >= 0)
    {
        char byte;
        while (read (fd, &byte, 1) < 0 && errno == EINTR)
            ;
        close (fd);
    }
}

#define MODE_ARGUMENT(flags, last)              \
    mode_t mode = 0;                            \
    if (needsMode (flags))                      \
    {                                           \
        va_list arguments;                      \
        va_start (arguments, last);             \
        mode = (mode_t) va_arg (arguments, int); \
        va_end (arguments);                     \
    }

#define PASS_OPEN(name)                                                   \
    int name (const char* path, int flags, ...)                           \
    {                                                                     \
        MODE_ARGUMENT (flags, flags)                                      \
        const int saved = errno;                                          \
        holdIfChosen (AT_FDCWD, path);                                    \
        errno = saved;                                                    \
        OpenFunction real = (OpenFunction) next (#name);                  \
        if (real == NULL)                                                 \
        {                                                                 \
            errno = ENOSYS;                                               \
            return -1;                                                    \
        }                                                                 \
        return real (path, flags, mode);                                  \
    }

#define PASS_OPENAT(name)                                                 \
    int name (int folder, const char* path, int flags, ...)               \
    {                                                                     \
        MODE_ARGUMENT (flags, flags)                                      \
        const int saved = errno;                                          \
        holdIfChosen (folder, path);                                      \
        errno = saved;                                                    \
        OpenAtFunction real = (OpenAtFunction) next (#name);              \
        if (real == NULL)                                                 \
        {                                                                 \
            errno = ENOSYS;                                               \
            return -1;                                                    \
        }                                                                 \
        return real (folder, path, flags, mode);                          \
    }

/* The checked forms a program built with _FORTIFY_SOURCE calls. */
#define PASS_OPEN_2(name)                                                 \
    int name (const char* path, int flags)                                \
    {                                                                     \
        const int saved = errno;                                          \
        holdIfChosen (AT_FDCWD, path);                                    \
        errno = saved;                                                    \
        int (*real) (const char*, int) = (int (*) (const char*, int)) next (#name); \
        if (real == NULL)                                                 \
        {                                                                 \
            errno = ENOSYS;                                               \
            return -1;                                                    \
        }                                                                 \
        return real (path, flags);                                        \
    }

#define PASS_OPENAT_2(name)                                               \
    int name (int folder, const char* path, int flags)                    \
    {                                                                     \
        const int saved = errno;                                          \
        holdIfChosen (folder, path);                                      \
        errno = saved;                                                    \
        int (*real) (int, const char*, int) = (int (*) (int, const char*, int)) next (#name); \
        if (real == NULL)                                                 \
        {                                                                 \
            errno = ENOSYS;                                               \
            return -1;                                                    \
        }                                                                 \
        return real (folder, path, flags);                                \
    }

#define PASS_FOPEN(name)                                                  \
    FILE* name (const char* path, const char* how)                        \
    {                                                                     \
        const int saved = errno;                                          \
        holdIfChosen (AT_FDCWD, path);                                    \
        errno = saved;                                                    \
        FopenFunction real = (FopenFunction) next (#name);                \
        if (real == NULL)                                                 \
        {                                                                 \
            errno = ENOSYS;                                               \
            return NULL;                                                  \
        }                                                                 \
        return real (path, how);                                          \
    }

PASS_OPEN (open)
PASS_OPEN (open64)
PASS_OPENAT (openat)
PASS_OPENAT (openat64)
PASS_OPEN_2 (__open_2)
PASS_OPEN_2 (__open64_2)
PASS_OPENAT_2 (__openat_2)
PASS_OPENAT_2 (__openat64_2)
PASS_FOPEN (fopen)
PASS_FOPEN (fopen64)

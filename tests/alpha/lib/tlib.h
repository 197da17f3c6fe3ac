/* The tiny C library of the freestanding Alpha test programs.
 *
 * Everything here goes straight to the Linux-on-Alpha system calls, whose
 * numbers and conventions for these calls are those of OSF/1: the call
 * number in v0, arguments in a0..a2, the result in v0 and a3 non-zero after
 * a failure (v0 then holds the error number). */
#ifndef TLIB_H
#define TLIB_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

typedef long ssize_t;
typedef long off_t;

/* System call numbers. */
#define SYS_exit 1
#define SYS_read 3
#define SYS_write 4
#define SYS_close 6
#define SYS_unlink 10
#define SYS_lseek 19
#define SYS_dup 41
#define SYS_pipe 42
#define SYS_open 45
#define SYS_getpagesize 64
#define SYS_fstat 91

/* Flags of open, in the Alpha encoding. */
#define O_RDONLY 0x0000
#define O_WRONLY 0x0001
#define O_RDWR 0x0002
#define O_NONBLOCK 0x0004
#define O_APPEND 0x0008
#define O_CREAT 0x0200
#define O_TRUNC 0x0400
#define O_EXCL 0x0800

#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

/* The error number of the last failed call (the raw number the system
 * answered; it is not portable between hosts, so programs should not print
 * it). Its symbol is tlib_errno, so that a program can link the cross
 * compiler's libm, whose errno is the C library's own. */
#define errno tlib_errno
extern long errno;

/* A raw system call: answers v0, or -1 after a failure (errno then holds
 * v0).  *second receives a4 (r20) when second is not null. */
long syscall3(long number, long a0, long a1, long a2, long *second);

void exit(int status) __attribute__((noreturn));
ssize_t read(int fd, void *buffer, size_t count);
ssize_t write(int fd, const void *buffer, size_t count);
int open(const char *name, int flags, int mode);
int close(int fd);
off_t lseek(int fd, off_t offset, int whence);
int unlink(const char *name);
int dup(int fd);
int pipe(int fds[2]);
int getpagesize(void);
/* The status record is not interpreted: its layout is the system's. */
int fstat(int fd, void *status);

/* Writes all of the buffer (looping over short writes); answers count, or -1. */
ssize_t write_all(int fd, const void *buffer, size_t count);

size_t strlen(const char *s);
char *strcpy(char *d, const char *s);
char *strncpy(char *d, const char *s, size_t n);
char *strcat(char *d, const char *s);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strchr(const char *s, int c);
void *memcpy(void *d, const void *s, size_t n);
void *memmove(void *d, const void *s, size_t n);
void *memset(void *d, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);

/* Formatted output: %d %i %u %x %X %o %c %s %p %% with flags '-', '0', '+',
 * ' ', a width and a precision (either may be '*'), the sizes l, ll, z, h,
 * and fixed-point doubles with %f (precision 0..17, exact to about 15
 * significant digits; |x| >= 2^63 prints as "<double 0x...>", NaN as "nan",
 * infinities as "inf"/"-inf"). */
int vsnprintf(char *buffer, size_t size, const char *format, va_list ap);
int snprintf(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int vdprintf(int fd, const char *format, va_list ap);
int dprintf(int fd, const char *format, ...) __attribute__((format(printf, 2, 3)));
int printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int puts(const char *s);
int putchar(int c);

/* Non-local jumps (setjmp.S): the callee-saved registers s0-s6, ra, sp, gp
 * and f2-f9 are saved and restored, never a signal mask. longjmp leaves by
 * `ret` to the instruction after setjmp's call, as the C library's own does;
 * setjmp then answers val, or 1 when val is 0. */
typedef long jmp_buf[18];
int setjmp(jmp_buf env) __attribute__((returns_twice));
void longjmp(jmp_buf env, int val) __attribute__((noreturn));

/* The bit pattern of a double, and back, without touching the FP unit. */
uint64_t double_bits(double d);
double bits_double(uint64_t bits);

/* A work multiplier from the program's first argument: its leading decimal
 * digits, at least 1; 1 without an argument. */
long scale_argument(int argc, char **argv);

#endif

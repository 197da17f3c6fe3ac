/* The tiny C library of the freestanding Alpha test programs. */
#include "tlib.h"

/* The string routines below are plain loops; never let the compiler turn
 * them back into calls of themselves. */
#pragma GCC optimize("no-tree-loop-distribute-patterns")

long errno;

/* ---- system calls ------------------------------------------------------ */

long syscall3(long number, long a0, long a1, long a2, long *second)
{
    /* Each variable is pinned to the register the call convention uses: the number in $0 (v0), the
       arguments in $16..$18 (a0..a2). $19 (a3) comes back as the failure flag and $20 (a4) as a
       second result. */
    register long v0 __asm__("$0") = number;
    register long r16 __asm__("$16") = a0;
    register long r17 __asm__("$17") = a1;
    register long r18 __asm__("$18") = a2;
    register long r19 __asm__("$19");
    register long r20 __asm__("$20");
    /* The clobber list names the other registers the kernel entry may change. "memory" stops the
       compiler from keeping values cached in registers across the call, because calls such as read
       and fstat write into caller memory. */
    __asm__ __volatile__("callsys"
                         : "+r"(v0), "+r"(r16), "+r"(r17), "+r"(r18), "=r"(r19), "=r"(r20)
                         :
                         : "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$21", "$22",
                           "$23", "$24", "$25", "$27", "$28", "memory");
    /* a4 is handed back whether the call failed or not; only pipe asks for it. */
    if (second)
        *second = r20;
    /* On failure v0 holds the error number rather than a result, so it goes into errno and every
       wrapper sees -1. */
    if (r19 != 0) {
        errno = v0;
        return -1;
    }
    return v0;
}

void exit(int status)
{
    /* The loop keeps the noreturn promise even if the exit call itself comes back. */
    for (;;)
        syscall3(SYS_exit, status, 0, 0, 0);
}

ssize_t read(int fd, void *buffer, size_t count)
{
    /* Pointers and sizes travel as plain longs in the argument registers. */
    return syscall3(SYS_read, fd, (long)buffer, (long)count, 0);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    return syscall3(SYS_write, fd, (long)buffer, (long)count, 0);
}

int open(const char *name, int flags, int mode)
{
    return (int)syscall3(SYS_open, (long)name, flags, mode, 0);
}

int close(int fd)
{
    return (int)syscall3(SYS_close, fd, 0, 0, 0);
}

off_t lseek(int fd, off_t offset, int whence)
{
    return syscall3(SYS_lseek, fd, offset, whence, 0);
}

int unlink(const char *name)
{
    return (int)syscall3(SYS_unlink, (long)name, 0, 0, 0);
}

int dup(int fd)
{
    return (int)syscall3(SYS_dup, fd, 0, 0, 0);
}

int pipe(int fds[2])
{
    /* Two conventions exist for the answer: the descriptors in v0 and a4,
     * or written into the pair at a0 (v0 then 0).  Accept both. */
    long second = -1;
    /* Both slots are preset to -1 so that the code can tell afterwards whether the kernel wrote
       the pair itself. */
    fds[0] = -1;
    fds[1] = -1;
    long r = syscall3(SYS_pipe, (long)fds, 0, 0, &second);
    if (r < 0)
        return -1;
    /* If the pair is untouched, the descriptors came back in registers. For example, v0 = 3 and a4
       = 4 give fds {3, 4}. */
    if (fds[0] == -1 && fds[1] == -1) {
        fds[0] = (int)r;
        fds[1] = (int)second;
    }
    return 0;
}

int getpagesize(void)
{
    return (int)syscall3(SYS_getpagesize, 0, 0, 0, 0);
}

int fstat(int fd, void *status)
{
    return (int)syscall3(SYS_fstat, fd, (long)status, 0, 0);
}

ssize_t write_all(int fd, const void *buffer, size_t count)
{
    const char *p = buffer;
    size_t done = 0;
    /* The loop repeats until every byte has gone, resuming after a short write. A zero return
       counts as failure, since retrying it could loop forever. */
    while (done < count) {
        ssize_t n = write(fd, p + done, count - done);
        if (n <= 0)
            return -1;
        done += (size_t)n;
    }
    /* Success answers the full count, so a caller can compare it with what it asked to write. */
    return (ssize_t)count;
}

/* ---- strings and memory -------------------------------------------------- */

size_t strlen(const char *s)
{
    const char *p = s;
    while (*p)
        p++;
    return (size_t)(p - s);
}

char *strcpy(char *d, const char *s)
{
    char *r = d;
    while ((*d++ = *s++) != 0)
        ;
    return r;
}

char *strncpy(char *d, const char *s, size_t n)
{
    size_t i = 0;
    for (; i < n && s[i]; i++)
        d[i] = s[i];
    /* The rest of d is padded with zeros. When s has n or more characters, d gets no terminator. */
    for (; i < n; i++)
        d[i] = 0;
    return d;
}

char *strcat(char *d, const char *s)
{
    strcpy(d + strlen(d), s);
    return d;
}

int strcmp(const char *a, const char *b)
{
    const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
    /* Bytes are compared as unsigned, so characters above 127 sort after ASCII ones. */
    while (*x && *x == *y) {
        x++;
        y++;
    }
    return (int)*x - (int)*y;
}

int strncmp(const char *a, const char *b, size_t n)
{
    const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
    for (; n; n--, x++, y++) {
        if (*x != *y)
            return (int)*x - (int)*y;
        if (!*x)
            return 0;
    }
    return 0;
}

char *strchr(const char *s, int c)
{
    for (;; s++) {
        /* The match is tested before the end, so strchr(s, 0) answers a pointer to the terminator. */
        if (*s == (char)c)
            return (char *)s;
        if (!*s)
            return 0;
    }
}

void *memcpy(void *d, const void *s, size_t n)
{
    unsigned char *x = d;
    const unsigned char *y = s;
    while (n--)
        *x++ = *y++;
    return d;
}

void *memmove(void *d, const void *s, size_t n)
{
    unsigned char *x = d;
    const unsigned char *y = s;
    /* The copy direction is chosen so overlapping ranges come out right. With d below s, copying
       forwards reads each byte before it is overwritten; otherwise the copy runs backwards from
       the end. */
    if (x < y) {
        while (n--)
            *x++ = *y++;
    } else {
        while (n--)
            x[n] = y[n];
    }
    return d;
}

void *memset(void *d, int c, size_t n)
{
    unsigned char *x = d;
    while (n--)
        *x++ = (unsigned char)c;
    return d;
}

int memcmp(const void *a, const void *b, size_t n)
{
    const unsigned char *x = a, *y = b;
    for (; n; n--, x++, y++)
        if (*x != *y)
            return (int)*x - (int)*y;
    return 0;
}

long scale_argument(int argc, char **argv)
{
    long scale = 0;
    /* Only the leading digits count: "12x" gives 12, and "" or "x" gives 0, which becomes 1. */
    if (argc > 1 && argv[1])
        for (const char *p = argv[1]; *p >= '0' && *p <= '9'; p++)
            scale = scale * 10 + (*p - '0');
    return scale < 1 ? 1 : scale;
}

uint64_t double_bits(double d)
{
    /* The union reinterprets the bytes with no floating-point conversion, so NaN payloads and the
       sign of zero pass through unchanged. */
    union { double d; uint64_t u; } v;
    v.d = d;
    return v.u;
}

double bits_double(uint64_t bits)
{
    union { double d; uint64_t u; } v;
    v.u = bits;
    return v.d;
}

/* ---- formatted output ---------------------------------------------------- */

/* Where formatted characters go: a caller's buffer (fd < 0), or a chunk
 * that is written to fd whenever it fills. */
struct sink {
    /* In file mode this is a chunk to fill and flush; in buffer mode it is the caller's memory. */
    char *buffer;
    size_t capacity;
    /* length is the count of characters held in buffer right now. */
    size_t length;
    /* total counts every character produced, including those flushed or dropped. vsnprintf answers
       it as the length the output needed. */
    size_t total;
    int fd;
    /* failed is set once any flush fails, and it stays set. */
    int failed;
};

static void sink_flush(struct sink *s)
{
    /* Buffer mode (fd < 0) never flushes. length is reset even after a failed write, so formatting
       can go on. */
    if (s->fd >= 0 && s->length) {
        if (write_all(s->fd, s->buffer, s->length) < 0)
            s->failed = 1;
        s->length = 0;
    }
}

static void sink_put(struct sink *s, char c)
{
    s->total++;
    if (s->fd >= 0) {
        /* A full chunk is flushed before the new character goes in, so the chunk never overflows. */
        if (s->length == s->capacity)
            sink_flush(s);
        s->buffer[s->length++] = c;
    } else if (s->length + 1 < s->capacity) {
        s->buffer[s->length++] = c;
    }
}

static void sink_repeat(struct sink *s, char c, int n)
{
    /* A zero or negative count writes nothing, so a negative pad from emit_field is harmless. */
    while (n-- > 0)
        sink_put(s, c);
}

static void sink_string(struct sink *s, const char *p, int n)
{
    while (n-- > 0)
        sink_put(s, *p++);
}

struct conversion {
    int left, zero, plus, space, alt;
    int width;
    /* left, zero, plus, space and alt are the '-', '0', '+', ' ' and '#' flags. */
    int precision; /* -1: none */
};

/* Lays out prefix (sign, "0x") and body in the field width. */
static void emit_field(struct sink *s, const struct conversion *sp, const char *prefix, int prefixLength,
                       const char *body, int bodyLength, int zeroAllowed)
{
    /* pad is negative when the contents are wider than the field, and then nothing is padded. */
    int pad = sp->width - prefixLength - bodyLength;
    if (sp->left) {
        sink_string(s, prefix, prefixLength);
        sink_string(s, body, bodyLength);
        sink_repeat(s, ' ', pad);
    } else if (sp->zero && zeroAllowed) {
        sink_string(s, prefix, prefixLength);
        sink_repeat(s, '0', pad);
        sink_string(s, body, bodyLength);
    } else {
        sink_repeat(s, ' ', pad);
        sink_string(s, prefix, prefixLength);
        sink_string(s, body, bodyLength);
    }
}

static int sign_prefix(const struct conversion *sp, int negative, char *prefix)
{
    if (negative) {
        prefix[0] = '-';
        return 1;
    }
    if (sp->plus) {
        prefix[0] = '+';
        return 1;
    }
    if (sp->space) {
        prefix[0] = ' ';
        return 1;
    }
    return 0;
}

static void emit_integer(struct sink *s, const struct conversion *sp, uint64_t value, int negative,
                         unsigned base, int upper, int pointer)
{
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[72];
    int n = 0;
    uint64_t v = value;
    /* Digits are filled from the end of text backwards. A value of 0 produces none here. */
    while (v) {
        text[sizeof text - 1 - n++] = digits[v % base];
        v /= base;
    }
    /* Precision sets the minimum digit count, so 0 with no precision still prints "0", while
       "%.0d" of 0 prints an empty body. */
    int minimum = sp->precision < 0 ? 1 : sp->precision;
    /* The cap of 64 keeps the zero fill inside the 72-byte text. */
    if (minimum > 64)
        minimum = 64;
    while (n < minimum)
        text[sizeof text - 1 - n++] = '0';
    char prefix[3];
    int p = sign_prefix(sp, negative, prefix);
    /* "0x" is added only for a nonzero value, except for %p, which always gets it. */
    if ((pointer || sp->alt) && base == 16 && (value || pointer)) {
        prefix[p++] = '0';
        prefix[p++] = upper ? 'X' : 'x';
    }
    /* The octal '#' form gets a leading zero unless the first digit is already '0'. text[sizeof
       text - n] is that leading digit. */
    if (sp->alt && base == 8 && (n == 0 || text[sizeof text - n] != '0'))
        text[sizeof text - 1 - n++] = '0';
    /* The '0' flag counts only when no precision is given. */
    emit_field(s, sp, prefix, p, text + sizeof text - n, n, sp->precision < 0);
}

static void emit_double(struct sink *s, const struct conversion *sp, double d)
{
    uint64_t bits = double_bits(d);
    /* The sign and the exponent are read from the bit pattern. */
    int negative = (int)(bits >> 63);
    unsigned exponent = (unsigned)(bits >> 52) & 0x7ff;
    char prefix[2];
    int p;
    /* An all-ones exponent means NaN (nonzero fraction) or infinity, and these are padded with
       spaces only. */
    if (exponent == 0x7ff) {
        struct conversion plain = *sp;
        plain.zero = 0;
        if (bits & 0xfffffffffffffULL) {
            emit_field(s, &plain, "", 0, "nan", 3, 0);
        } else {
            p = sign_prefix(sp, negative, prefix);
            emit_field(s, &plain, prefix, p, "inf", 3, 0);
        }
        return;
    }
    /* 2^63: beyond it the integer part does not fit; show the bits. */
    if (exponent >= 1023 + 63) {
        char text[40];
        int n = snprintf(text, sizeof text, "<double 0x%016lx>", (unsigned long)bits);
        struct conversion plain = *sp;
        plain.zero = 0;
        emit_field(s, &plain, "", 0, text, n, 0);
        return;
    }
    /* The default precision is 6. The cap of 17 keeps 10^precision within 64 bits. */
    int precision = sp->precision < 0 ? 6 : sp->precision;
    if (precision > 17)
        precision = 17;
    /* Clearing the sign bit gives the magnitude, so the sign is handled once by sign_prefix. */
    double a = bits_double(bits & ~(1ULL << 63));
    uint64_t whole = (uint64_t)(int64_t)a;
    double fraction = a - (double)(int64_t)whole;
    uint64_t scale = 1;
    for (int i = 0; i < precision; i++)
        scale *= 10;
    /* The fraction is scaled to an integer q of precision digits, and rest is what remains below
       one unit. For 1.25 with precision 1, q = 2 and rest = 0.5. */
    double scaled = fraction * (double)(int64_t)scale;
    uint64_t q = (uint64_t)(int64_t)scaled;
    double rest = scaled - (double)(int64_t)q;
    /* Exact halves round to even. 1.25 stays "1.2", while 0.75 (q = 7, odd) becomes "0.8". */
    if (rest > 0.5 || (rest == 0.5 && (q & 1)) || (precision == 0 && rest == 0.5 && (whole & 1)))
        q++;
    /* With no fraction digits the rounding goes into whole, with ties on whole's parity: 2.5 gives
       "2" and 3.5 gives "4". */
    if (precision == 0) {
        whole += q;
        q = 0;
    } else if (q >= scale) {
        q -= scale;
        whole++;
    }
    char text[48];
    int n = 0;
    char tmp[24];
    int t = 0;
    /* The do-while emits "0" for a zero integer part. tmp holds the digits reversed. */
    do {
        tmp[t++] = (char)('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (t)
        text[n++] = tmp[--t];
    /* '#' keeps the point even at precision 0. */
    if (precision > 0 || sp->alt)
        text[n++] = '.';
    /* The fraction digits are filled right to left, so leading zeros stay: q = 5 with precision 3
       gives "005". */
    for (int i = precision - 1; i >= 0; i--) {
        text[n + i] = (char)('0' + q % 10);
        q /= 10;
    }
    n += precision;
    p = sign_prefix(sp, negative, prefix);
    emit_field(s, sp, prefix, p, text, n, 1);
}

static void format(struct sink *s, const char *f, va_list ap)
{
    for (; *f; f++) {
        if (*f != '%') {
            sink_put(s, *f);
            continue;
        }
        /* Every field starts cleared, and precision -1 means none was given. */
        struct conversion sp = {0, 0, 0, 0, 0, 0, -1};
        /* The flag loop looks ahead at f[1] and leaves f on the last flag read. The step after it
           moves onto the width. */
        for (;; f++) {
            char c = f[1];
            if (c == '-')
                sp.left = 1;
            else if (c == '0')
                sp.zero = 1;
            else if (c == '+')
                sp.plus = 1;
            else if (c == ' ')
                sp.space = 1;
            else if (c == '#')
                sp.alt = 1;
            else
                break;
        }
        f++;
        if (*f == '*') {
            sp.width = va_arg(ap, int);
            /* A negative '*' width means left-justify with its magnitude, as in C printf. */
            if (sp.width < 0) {
                sp.left = 1;
                sp.width = -sp.width;
            }
            f++;
        } else {
            while (*f >= '0' && *f <= '9')
                sp.width = sp.width * 10 + (*f++ - '0');
        }
        if (*f == '.') {
            f++;
            sp.precision = 0;
            if (*f == '*') {
                sp.precision = va_arg(ap, int);
                /* A negative '*' precision counts as none. */
                if (sp.precision < 0)
                    sp.precision = -1;
                f++;
            } else {
                while (*f >= '0' && *f <= '9')
                    sp.precision = sp.precision * 10 + (*f++ - '0');
            }
        }
        int size = 0; /* -1 short, 0 int, 1 long */
        /* Any run of these letters is accepted, so "ll" acts like "l". */
        for (;; f++) {
            if (*f == 'l' || *f == 'z' || *f == 'j' || *f == 't')
                size = 1;
            else if (*f == 'h')
                size = -1;
            else
                break;
        }
        char c = *f;
        /* A '%' at the very end of the format ends the output. */
        if (!c)
            break;
        switch (c) {
        case 'd':
        case 'i': {
            int64_t v = size > 0 ? va_arg(ap, long) : va_arg(ap, int);
            /* For 'h', the int argument is narrowed to short. */
            if (size < 0)
                v = (short)v;
            /* The magnitude is taken in unsigned arithmetic, so the most negative value becomes
               2^63 without overflowing. */
            emit_integer(s, &sp, v < 0 ? -(uint64_t)v : (uint64_t)v, v < 0, 10, 0, 0);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64_t v = size > 0 ? va_arg(ap, unsigned long) : va_arg(ap, unsigned int);
            if (size < 0)
                v = (unsigned short)v;
            unsigned base = c == 'u' ? 10 : c == 'o' ? 8 : 16;
            emit_integer(s, &sp, v, 0, base, c == 'X', 0);
            break;
        }
        case 'p': {
            void *v = va_arg(ap, void *);
            emit_integer(s, &sp, (uint64_t)v, 0, 16, 0, 1);
            break;
        }
        case 'c': {
            char ch = (char)va_arg(ap, int);
            /* A character is padded with spaces only. */
            sp.zero = 0;
            emit_field(s, &sp, "", 0, &ch, 1, 0);
            break;
        }
        case 's': {
            const char *str = va_arg(ap, const char *);
            if (!str)
                str = "(null)";
            int n = 0;
            /* With a precision, no more than that many bytes are read, so the string need not be
               terminated inside that limit. */
            while (str[n] && (sp.precision < 0 || n < sp.precision))
                n++;
            emit_field(s, &sp, "", 0, str, n, 0);
            break;
        }
        case 'f':
        case 'F':
            emit_double(s, &sp, va_arg(ap, double));
            break;
        case '%':
            sink_put(s, '%');
            break;
        default:
            /* Unknown conversions are shown as written. */
            sink_put(s, '%');
            sink_put(s, c);
            break;
        }
    }
}

int vsnprintf(char *buffer, size_t size, const char *f, va_list ap)
{
    /* fd -1 selects buffer mode. */
    struct sink s = {buffer, size, 0, 0, -1, 0};
    format(&s, f, ap);
    /* s.length is always below size, so the terminator fits. With size 0 nothing is written at
       all. */
    if (size)
        buffer[s.length] = 0;
    return (int)s.total;
}

int snprintf(char *buffer, size_t size, const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    int n = vsnprintf(buffer, size, f, ap);
    va_end(ap);
    return n;
}

int vdprintf(int fd, const char *f, va_list ap)
{
    char chunk[512];
    /* Output is gathered in a 512-byte stack chunk and written whenever the chunk fills. */
    struct sink s = {chunk, sizeof chunk, 0, 0, fd, 0};
    format(&s, f, ap);
    /* The final flush sends the last partial chunk. A failure in any flush makes the answer -1. */
    sink_flush(&s);
    return s.failed ? -1 : (int)s.total;
}

int dprintf(int fd, const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    int n = vdprintf(fd, f, ap);
    va_end(ap);
    return n;
}

int printf(const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    int n = vdprintf(1, f, ap);
    va_end(ap);
    return n;
}

int puts(const char *s)
{
    /* On success the answer is 1, not the count of characters written. */
    return printf("%s\n", s) < 0 ? -1 : 1;
}

int putchar(int c)
{
    unsigned char ch = (unsigned char)c;
    /* The byte is written directly, with no chunk buffering. */
    return write_all(1, &ch, 1) < 0 ? -1 : ch;
}

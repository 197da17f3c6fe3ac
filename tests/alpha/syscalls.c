/* File and descriptor system calls on files of the current directory.
 * Descriptor numbers and error numbers differ between hosts and are never
 * printed; only whether a call succeeded, and what it moved. */
#include "tlib.h"

static int failures;

/* Always prints the value and marks it only when it differs from want. */
static void report(const char *what, long got, long want)
{
    printf("%s: %ld%s\n", what, got, got == want ? "" : "  <-- unexpected");
    if (got != want)
        failures++;
}

/* For results whose exact value varies by host, such as descriptor numbers; prints only yes or no. */
static void report_ok(const char *what, int ok)
{
    printf("%s: %s\n", what, ok ? "yes" : "no  <-- unexpected");
    if (!ok)
        failures++;
}

static const char *file_a = "alpha_syscalls_a.tmp";
static const char *file_b = "alpha_syscalls_b.tmp";

/* pattern is exactly the 100 + 10000 bytes written; back is larger so the read loop can ask for
   more than the file holds. */
unsigned char pattern[10100];
unsigned char back[12000];
/* fstat's result is checked only against 0; the record itself is never read. */
long status[64]; /* room for any layout of the status record */

int main(void)
{
    /* Leftovers of an interrupted run. */
    unlink(file_a);
    /* Results ignored: the files normally do not exist, and removing file_b lets the exclusive
       creation below succeed. */
    unlink(file_b);

    report("getpagesize", getpagesize(), 8192);

    for (int i = 0; i < (int)sizeof pattern; i++)
        pattern[i] = (unsigned char)(i * 7 + i / 256);

    int fd = open(file_a, O_CREAT | O_TRUNC | O_WRONLY, 0644);
    /* Descriptors 0 to 2 are the standard streams, so a new one must be above 2. */
    report_ok("open for writing", fd > 2);
    report("write 100", write(fd, pattern, 100), 100);
    report("write 0", write(fd, pattern, 0), 0);
    report("write_all 10000", write_all(fd, pattern + 100, 10000), 10000);
    /* 10100 shows that both the 100-byte and the 10000-byte writes moved the offset. */
    report("lseek cur", lseek(fd, 0, SEEK_CUR), 10100);
    report("fstat", fstat(fd, status), 0);
    report("read from write-only fails", read(fd, back, 10) < 0, 1);
    report("close", close(fd), 0);
    report("close again fails", close(fd) < 0, 1);

    fd = open(file_a, O_RDONLY, 0);
    report_ok("open for reading", fd > 2);
    report("read 0", read(fd, back, 0), 0);
    report("read 16", read(fd, back, 16), 16);
    report("read matches", memcmp(back, pattern, 16), 0);
    long total = 16;
    for (;;) {
        /* A read may return fewer bytes than asked, so the loop sums until read returns 0 or
           fails. */
        long n = read(fd, back + total, sizeof back - total);
        if (n <= 0) {
            report("read end", n, 0);
            break;
        }
        total += n;
    }
    report("read total", total, 10100);
    report("content", memcmp(back, pattern, sizeof pattern), 0);
    report("read at end", read(fd, back, 10), 0);
    report("write to read-only fails", write(fd, pattern, 4) < 0, 1);

    report("lseek set", lseek(fd, 5000, SEEK_SET), 5000);
    memset(back, 0, 16);
    report("read after seek", read(fd, back, 10), 10);
    report("seek content", memcmp(back, pattern + 5000, 10), 0);
    /* From 5010 after the 10-byte read back to 5000. */
    report("lseek cur back", lseek(fd, -10, SEEK_CUR), 5000);
    report("lseek end", lseek(fd, 0, SEEK_END), 10100);
    report("lseek end-100", lseek(fd, -100, SEEK_END), 10000);
    /* The failed seek must leave the offset at 10000, which the twin's offset check below relies
       on. */
    report("lseek before start fails", lseek(fd, -1, SEEK_SET) < 0, 1);

    /* A duplicate shares the offset. */
    int twin = dup(fd);
    report_ok("dup", twin > 2 && twin != fd);
    report("twin offset", lseek(twin, 0, SEEK_CUR), 10000);
    report("read twin", read(twin, back, 50), 50);
    report("twin content", memcmp(back, pattern + 10000, 50), 0);
    /* The 50 bytes read through the twin moved the original's offset too, from 10000 to 10050. */
    report("original offset moved", lseek(fd, 0, SEEK_CUR), 10050);
    report("close original", close(fd), 0);
    /* Only 50 bytes remain before the end of the 10100-byte file. */
    report("twin still reads", read(twin, back, 100), 50);
    report("close twin", close(twin), 0);
    report("dup of closed fails", dup(twin) < 0, 1);

    /* Appending. */
    fd = open(file_a, O_WRONLY | O_APPEND, 0);
    report_ok("open append", fd > 2);
    /* With O_APPEND the seek to 0 succeeds, but the write still lands at the end, making 10104
       bytes. */
    report("lseek start", lseek(fd, 0, SEEK_SET), 0);
    report("append", write(fd, "tail", 4), 4);
    report("size after append", lseek(fd, 0, SEEK_END), 10104);
    close(fd);
    fd = open(file_a, O_RDONLY, 0);
    lseek(fd, -4, SEEK_END);
    /* Zeroing first gives the 4-byte tail a terminator, since the 8-byte read returns only 4. */
    memset(back, 0, 8);
    read(fd, back, 8);
    printf("tail: [%s]\n", (char *)back);
    report("tail", strcmp((char *)back, "tail"), 0);
    close(fd);

    /* Read and write on one descriptor; exclusive creation. */
    fd = open(file_b, O_RDWR | O_CREAT | O_EXCL, 0600);
    report_ok("create exclusive", fd > 2);
    report("second exclusive fails", open(file_b, O_RDWR | O_CREAT | O_EXCL, 0600) < 0, 1);
    report("write rw", write(fd, "hello, world\n", 13), 13);
    /* Offset 7 follows "hello, ", so the next write replaces "world" with "Alpha". */
    report("rewind", lseek(fd, 7, SEEK_SET), 7);
    report("overwrite", write(fd, "Alpha", 5), 5);
    lseek(fd, 0, SEEK_SET);
    memset(back, 0, 20);
    /* Asks for 20 bytes and gets the 13 the file holds. */
    report("read rw", read(fd, back, 20), 13);
    printf("rw: [%.12s]\n", (char *)back);
    report("rw content", strcmp((char *)back, "hello, Alpha\n"), 0);
    close(fd);
    fd = open(file_b, O_WRONLY | O_TRUNC, 0);
    report("truncated size", lseek(fd, 0, SEEK_END), 0);
    close(fd);

    /* Pipes. */
    int fds[2];
    report("pipe", pipe(fds), 0);
    report_ok("pipe descriptors", fds[0] > 2 && fds[1] > 2 && fds[0] != fds[1]);
    report("pipe write", write(fds[1], "ping pong", 9), 9);
    memset(back, 0, 16);
    report("pipe read", read(fds[0], back, 4), 4);
    /* Only 5 of the 9 bytes written remain after the first read. */
    report("pipe read rest", read(fds[0], back + 4, 16), 5);
    printf("pipe: [%s]\n", (char *)back);
    report("pipe lseek fails", lseek(fds[0], 0, SEEK_SET) < 0, 1);
    report("fstat pipe", fstat(fds[0], status), 0);
    /* The duplicate is a second write end; once both are closed, the read end returns the "!" and
       then 0 for end of file. */
    int w2 = dup(fds[1]);
    report("write through dup", write(w2, "!", 1), 1);
    close(w2);
    report("close write end", close(fds[1]), 0);
    report("pipe read one", read(fds[0], back, 16), 1);
    report("pipe at end", read(fds[0], back, 16), 0);
    report("close read end", close(fds[0]), 0);

    /* Writes straight to standard output mix with formatted output. */
    write(1, "direct write\n", 13);
    report("fstat stdout", fstat(1, status), 0);

    /* Missing files. */
    report("open missing fails", open("alpha_syscalls_missing.tmp", O_RDONLY, 0) < 0, 1);
    report("unlink a", unlink(file_a), 0);
    report("unlink b", unlink(file_b), 0);
    /* The name is gone, though the descriptors were closed earlier anyway. */
    report("open unlinked fails", open(file_a, O_RDONLY, 0) < 0, 1);
    report("unlink again fails", unlink(file_a) < 0, 1);
    report("read bad descriptor fails", read(-1, back, 1) < 0, 1);

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}

/* write, read, lseek, dup, dup2 (as the source), fcntl F_DUPFD and close
 * on each of descriptors 3 to 20, none of which the program opens: one
 * line a descriptor saying what each call answered (EBADF, ok, or another
 * error). A copy that dup, dup2 or F_DUPFD made is written through and
 * closed, so that a mark shows where it landed. With an argument it makes
 * no call and prints only "done". */
#include "tlib.h"

#define EBADF 9
#define SYS_dup2 90
#define SYS_fcntl 92
#define F_DUPFD 0

static const char *answer(long r)
{
    static char text[32];
    if (r >= 0) return "ok";
    if (errno == EBADF) return "EBADF";
    snprintf(text, sizeof text, "error %ld", errno);
    return text;
}

/* The copy r (when made) gets the mark and is closed again. */
static const char *copy(long r, const char *mark)
{
    const char *a = answer(r);
    if (r >= 0) {
        write(r, mark, strlen(mark));
        close(r);
    }
    return a;
}

int main(int argc, char **argv, char **envp)
{
    char buffer[8];
    int k;
    (void)argv;
    (void)envp;
    for (k = 3; k <= 20 && argc < 2; k++) {
        printf("%d: write %s", k, answer(write(k, "WMARK\n", 6)));
        printf(", read %s", answer(read(k, buffer, sizeof buffer)));
        printf(", lseek %s", answer(lseek(k, 0, SEEK_CUR)));
        printf(", dup %s", copy(dup(k), "DUPMARK\n"));
        printf(", dup2 %s", copy(syscall3(SYS_dup2, k, 30, 0, 0), "DUP2MARK\n"));
        printf(", F_DUPFD %s", copy(syscall3(SYS_fcntl, k, F_DUPFD, 30, 0), "FCNTLMARK\n"));
        printf(", close %s\n", answer(close(k)));
    }
    printf("done\n");
    return 0;
}

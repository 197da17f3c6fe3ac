/* What a program finds at start: its arguments, its environment and its
 * standard input. The test runs it as "alpha_startup one 'two words' 3" with
 * ALPHA_TEST_VAR=alpha-value in the environment and standard input empty. */
#include "tlib.h"

static int failures;

static void check(const char *what, long got, long want)
{
    if (got != want) {
        printf("FAILED %s: %ld, want %ld\n", what, got, want);
        failures++;
    }
}

/* Keeps main's frame away from the initial stack block. */
__attribute__((noinline)) static long stack_probe(int depth)
{
    volatile long frame[64];
    frame[0] = depth;
    frame[63] = depth * 2;
    return depth ? stack_probe(depth - 1) + frame[0] + frame[63] : 0;
}

int main(int argc, char **argv, char **envp)
{
    printf("argc %d\n", argc);
    check("argc", argc, 4);
    printf("argv[0] %s\n", argv[0] && strlen(argv[0]) > 0 ? "present" : "missing");
    for (int i = 1; i < argc; i++)
        printf("argv[%d] [%s] length %lu\n", i, argv[i], strlen(argv[i]));
    check("argv ends", argv[argc] == 0, 1);
    check("envp follows argv", envp == argv + argc + 1, 1);

    long count = 0;
    const char *value = 0;
    for (char **e = envp; *e; e++) {
        count++;
        if (strncmp(*e, "ALPHA_TEST_VAR=", 15) == 0)
            value = *e + 15;
    }
    check("environment not empty", count > 0, 1);
    printf("ALPHA_TEST_VAR %s\n", value ? value : "(missing)");
    check("ALPHA_TEST_VAR", value && strcmp(value, "alpha-value") == 0, 1);

    /* The strings are writable. */
    if (argc > 1) {
        argv[1][0] = 'O';
        printf("changed [%s]\n", argv[1]);
    }

    char buf[16];
    check("stdin at end", read(0, buf, sizeof buf), 0);
    check("stack", stack_probe(100), 15150);

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}

/* The runtime itself: start-up, formatted output and exit. Every formatted
 * case is checked against its known text, so a fault in the library shows
 * even where the oracle and the engine would agree. */
#include "tlib.h"

static int failures;

/* Also prints matching strings, so the output shows every formatted result. */
static void expect(const char *got, const char *want)
{
    if (strcmp(got, want) != 0) {
        printf("FAILED: got [%s] want [%s]\n", got, want);
        failures++;
    } else {
        printf("ok [%s]\n", got);
    }
}

/* Formats into a 128-byte local buffer and compares it with want; do-while(0) makes the macro one
   statement. */
#define CASE(want, ...)                                \
    do {                                               \
        char b_[128];                                  \
        snprintf(b_, sizeof b_, __VA_ARGS__);          \
        expect(b_, want);                              \
    } while (0)

int main(int argc, char **argv, char **envp)
{
    (void)envp;
    puts("hello from the Alpha side");
    /* Prints only whether argv[0] is non-empty, not its text, which depends on how the program is
       started. */
    printf("argv[0] is %s\n", argc > 0 && argv[0] && argv[0][0] ? "set" : "missing");

    CASE("42", "%d", 42);
    CASE("-42", "%d", -42);
    CASE("[   42]", "[%5d]", 42);
    CASE("[42   ]", "[%-5d]", 42);
    CASE("[-0042]", "[%05d]", -42);
    CASE("[+7]", "[%+d]", 7);
    CASE("[ 7]", "[% d]", 7);
    CASE("[  007]", "[%5.3d]", 7);
    CASE("[   ab]", "[%*x]", 5, 0xab);
    CASE("-2147483648", "%d", (int)0x80000000u);
    CASE("3000000000", "%u", 3000000000u);
    CASE("4294967295", "%u", 0xffffffffu);
    CASE("beef BEEF", "%x %X", 0xbeef, 0xBEEF);
    CASE("0x1f 0", "%#x %#x", 0x1f, 0);
    CASE("017", "%#o", 15);
    CASE("[] [0]", "[%.0d] [%#.0o]", 0, 0);
    CASE("123456789abcdef0", "%lx", 0x123456789abcdef0UL);
    CASE("00000000000000ff", "%016lx", 0xffUL);
    CASE("-9223372036854775808", "%ld", (long)0x8000000000000000UL);
    CASE("9223372036854775807", "%ld", 0x7fffffffffffffffL);
    CASE("18446744073709551615", "%lu", 0xffffffffffffffffUL);
    CASE("-1", "%hd", 0xffff);
    CASE("65535", "%hu", -1);
    CASE("abc", "%s", "abc");
    CASE("[  abc]", "[%5s]", "abc");
    CASE("[abc  ]", "[%-5s]", "abc");
    CASE("[ab]", "[%.2s]", "abc");
    /* A volatile pointer hides the null from the compiler, so the library itself must format it. */
    const char *volatile none = 0;
    CASE("(null)", "%s", none);
    CASE("Z|", "%c|", 'Z');
    CASE("[  Z]", "[%3c]", 'Z');
    CASE("0x1000", "%p", (void *)0x1000);
    CASE("100%", "%d%%", 100);
    CASE("3.141590", "%f", 3.14159);
    CASE("-2.500", "%.3f", -2.5);
    /* With this one and the next, ties round to even: 2.5 gives 2, 3.5 gives 4. */
    CASE("2", "%.0f", 2.5);
    CASE("4", "%.0f", 3.5);
    CASE("0.000000", "%f", 0.0);
    CASE("-0.000000", "%f", bits_double(0x8000000000000000UL));
    CASE("10000000000.000000", "%f", 1e10);
    CASE("0.100", "%.3f", 0.1);
    CASE("1.000", "%.3f", 0.9996);
    CASE("[   1.50]", "[%7.2f]", 1.5);
    CASE("[-001.50]", "[%07.2f]", -1.5);
    CASE("inf -inf nan", "%f %f %f", bits_double(0x7ff0000000000000UL),
         bits_double(0xfff0000000000000UL), bits_double(0x7ff8000000000000UL));
    /* Expected text is a tagged form with the raw bits, not digits. */
    CASE("<double 0x43e0000000000000>", "%f", bits_double(0x43e0000000000000UL));

    char small[6];
    /* snprintf returns the full length, 9, while storing only five digits and the terminator in
       the six-byte buffer. */
    int n = snprintf(small, sizeof small, "%d", 123456789);
    printf("truncated [%s] of %d\n", small, n);
    if (n != 9 || strcmp(small, "12345") != 0)
        failures++;

    /* A line longer than the output chunk goes out whole. */
    char big[1500];
    for (int i = 0; i < 1499; i++)
        big[i] = (char)('a' + i % 26);
    big[1499] = 0;
    /* printf returns 1500: the 1499 letters plus the newline. */
    n = printf("%s\n", big);
    printf("long line of %d\n", n);

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}

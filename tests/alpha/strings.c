/* Byte and string handling: without byte instructions every char, short
 * and unaligned access becomes an ldq_u/ext/ins/msk sequence. */
#include "tlib.h"

static int failures;

static void check(const char *what, long got, long want)
{
    if (got != want) {
        printf("FAILED %s: %ld, want %ld\n", what, got, want);
        failures++;
    }
}

/* XORs each byte into h and multiplies, so every byte of the buffer, including fill bytes beyond a
   string, affects the result. */
static uint32_t hash_bytes(const unsigned char *p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

static void dump(const char *label, const unsigned char *p, size_t n)
{
    printf("%s", label);
    for (size_t i = 0; i < n; i++)
        printf("%s%02x", i % 8 ? "" : " ", p[i]);
    printf("\n");
}

/* Packed, so no padding: the fields start at offsets 0, 1, 3, 7, 15, 16 and 18, 22 bytes in all,
   and most are unaligned. */
struct __attribute__((packed)) record {
    char tag;
    uint16_t half;
    uint32_t word;
    uint64_t quad;
    signed char small;
    int16_t shalf;
    int32_t sword;
};

static char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }
static char rot13(char c)
{
    if (c >= 'a' && c <= 'z')
        return (char)('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z')
        return (char)('A' + (c - 'A' + 13) % 26);
    return c;
}

static void reverse(char *s)
{
    size_t n = strlen(s);
    /* Swaps from both ends toward the middle; an odd-length string keeps its middle byte, and an
       empty one is left alone. */
    for (size_t i = 0; i < n / 2; i++) {
        char t = s[i];
        s[i] = s[n - 1 - i];
        s[n - 1 - i] = t;
    }
}

static long parse(const char *s)
{
    long sign = 1, v = 0;
    while (*s == ' ')
        s++;
    if (*s == '-') {
        sign = -1;
        s++;
    }
    while (*s >= '0' && *s <= '9')
        v = v * 10 + (*s++ - '0');
    return sign * v;
}

/* Larger than any copy reaches (offset 7 plus 24 bytes), so the 0xee fill around each copy is
   hashed too and shows stray writes. */
unsigned char area[96];
unsigned char source[64];

int main(void)
{
    const char *text = "The quick brown fox jumps over the lazy dog";
    char buf[128];

    check("strlen", (long)strlen(text), 43);
    check("strlen empty", (long)strlen(""), 0);

    /* Strings at every alignment. */
    for (int off = 0; off < 8; off++) {
        /* The '#' fill and the hash over all of buf catch any write past the terminator. */
        memset(buf, '#', sizeof buf);
        /* Source and destination share the offset, so each pass tests one alignment for both. */
        strcpy(buf + off, text + off);
        printf("off %d len %lu cmp %d [%s]\n", off, strlen(buf + off),
               strcmp(buf + off, text + off), buf + off);
        strcat(buf + off, "!?");
        printf("  cat [%s] %08x\n", buf + off, hash_bytes((unsigned char *)buf, sizeof buf));
    }
    printf("cmp %d %d %d %d\n", strcmp("abc", "abd") < 0, strcmp("abd", "abc") > 0,
           strcmp("ab", "abc") < 0, strcmp("\x80", "\x7f") > 0);
    printf("ncmp %d %d\n", strncmp("abcdef", "abcxyz", 3), strncmp("abcdef", "abcxyz", 4) < 0);
    printf("chr %ld %d\n", strchr(text, 'q') - text, strchr(text, '@') == 0);

    /* Character arithmetic. */
    strcpy(buf, text);
    for (char *p = buf; *p; p++)
        *p = upper(*p);
    printf("upper [%s]\n", buf);
    for (char *p = buf; *p; p++)
        *p = rot13(*p);
    printf("rot13 [%s]\n", buf);
    reverse(buf);
    printf("reverse [%s]\n", buf);
    int letters[26] = {0};
    for (const char *p = text; *p; p++)
        if (upper(*p) >= 'A' && upper(*p) <= 'Z')
            letters[upper(*p) - 'A']++;
    printf("counts");
    for (int i = 0; i < 26; i++)
        printf(" %d", letters[i]);
    printf("\n");

    /* Signed and unsigned bytes. */
    for (int i = 0; i < 64; i++)
        source[i] = (unsigned char)(i * 37 + 11);
    long ssum = 0, usum = 0;
    for (int i = 0; i < 64; i++) {
        /* Bytes of 128 and above count as negative here: source[5] is 196, read as -60. */
        ssum += (signed char)source[i];
        usum += source[i];
    }
    printf("bytes signed %ld unsigned %ld\n", ssum, usum);
    check("signed char", (signed char)source[5], (signed char)(5 * 37 + 11));

    /* Unaligned copies: every source and destination offset, several sizes. */
    uint32_t all = 0;
    for (int s = 0; s < 8; s++)
        for (int d = 0; d < 8; d++)
            for (int n = 0; n <= 24; n += 3) {
                memset(area, 0xee, sizeof area);
                memcpy(area + d, source + s, (size_t)n);
                /* Multiplying by 33 before adding makes the combined value depend on the order of
                   the copies. */
                all = all * 33 + hash_bytes(area, sizeof area);
                if (memcmp(area + d, source + s, (size_t)n) != 0)
                    failures++;
            }
    printf("copies %08x\n", all);
    memset(area, 0, sizeof area);
    memcpy(area + 3, source, 40);
    /* Overlapping with the destination above the source: the bytes must arrive as they were before
       the move. */
    memmove(area + 5, area + 3, 40);
    dump("moved up", area, 48);
    /* Overlapping the other way, destination below the source. */
    memmove(area + 1, area + 9, 30);
    dump("moved down", area, 48);
    memset(area + 7, 0x5a, 13);
    dump("set", area, 24);

    /* Unaligned fields of every width. */
    struct record r[3];
    /* Zeroes the whole array before the field stores, so the dump shows only what those stores
       wrote. */
    memset(r, 0, sizeof r);
    for (int i = 0; i < 3; i++) {
        r[i].tag = (char)('a' + i);
        r[i].half = (uint16_t)(0xfedc + i);
        r[i].word = 0x89abcdefu + (uint32_t)i;
        r[i].quad = 0x0123456789abcdefULL * (uint64_t)(i + 1);
        r[i].small = (signed char)(-100 - i);
        r[i].shalf = (int16_t)(-30000 - i);
        r[i].sword = -2000000000 - i;
    }
    dump("records", (unsigned char *)r, sizeof r);
    for (int i = 0; i < 3; i++)
        printf("record %c %04x %08x %016lx %d %d %d\n", r[i].tag, r[i].half, r[i].word,
               r[i].quad, r[i].small, r[i].shalf, r[i].sword);
    check("packed size", (long)sizeof(struct record), 22);

    /* 16-bit arithmetic wraps; 16-bit stores leave their neighbours alone. */
    uint16_t halves[9];
    for (int i = 0; i < 9; i++)
        halves[i] = (uint16_t)(i * 0x3001);
    /* Each entry uses its already updated predecessor; halves[8] is never rewritten, so a store
       that spills into its neighbour shows in the dump. */
    for (int i = 1; i < 8; i++)
        halves[i] = (uint16_t)(halves[i] * 7 + halves[i - 1]);
    dump("halves", (unsigned char *)halves, sizeof halves);

    /* Numbers to text and back. */
    long numbers[] = {0, 7, -7, 123456789, -987654321, 2147483647, -2147483647 - 1};
    for (unsigned i = 0; i < sizeof numbers / sizeof numbers[0]; i++) {
        /* The two leading spaces test parse's space skipping. */
        snprintf(buf, sizeof buf, "  %ld", numbers[i]);
        long back = parse(buf);
        printf("number [%s] -> %ld\n", buf, back);
        check("round trip", back, numbers[i]);
    }

    /* Byte swapping by shifts and masks. */
    uint64_t q = 0x0102030405060708ULL, swapped = 0;
    for (int i = 0; i < 8; i++)
        swapped |= ((q >> (8 * i)) & 0xff) << (56 - 8 * i);
    printf("swap %016lx\n", swapped);
    check("swap", (long)swapped, 0x0807060504030201L);

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}

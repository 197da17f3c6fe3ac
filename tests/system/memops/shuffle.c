// Fields of every width copied from one place of a record to another by
// shuffle, which glider runs as a dataflow function of loads and stores;
// main fills the records, calls shuffle and prints every field (floating
// values as their bit patterns). The output must equal the all-Alpha run.
#include "tlib.h"

struct rec {
  int l;             // 0
  unsigned char b;   // 4
  unsigned char b1;  // 5
  unsigned short w;  // 6
  float s;           // 8
  int l2;            // 12
  long q;            // 16
  unsigned short w2; // 24
  unsigned char b2;  // 26
  unsigned char b3;  // 27
  float s2;          // 28
  long q2;           // 32
  double t;          // 40
  double t2;         // 48
};

union fbits { float f; unsigned int u; };
union dbits { double d; unsigned long u; };

struct rec recs[4];

__attribute__((noinline, noclone)) void shuffle(struct rec *r) {
  r->q = r->l;
  r->w2 = r->b;
  r->b2 = r->w;
  r->s2 = r->s;
  r->l2 = r->q2;
  r->t2 = r->t;
}

static unsigned int fb(float f) { union fbits x; x.f = f; return x.u; }
static unsigned long db(double d) { union dbits x; x.d = d; return x.u; }

int main(void) {
  static const int ls[4] = {-1, 0x7fffffff, -2147483647 - 1, 12345};
  static const long qs[4] = {0x123456789abcdef0L, -1L, 0x80000000L, 0x7fffffffL};
  syscall3(115, 0, 0, 0, 0);
  for (int k = 0; k < 4; k++) {
    struct rec *r = &recs[k];
    r->l = ls[k];
    r->b = (unsigned char)(0xf0 + k * 5);
    r->w = (unsigned short)(0xfedc - k * 0x1111);
    r->s = 1.5f * (float)(k - 2);
    r->q2 = qs[k];
    r->t = 3.25 * (double)(k - 1);
    r->q = r->l2 = r->w2 = r->b2 = 0x55;
    r->s2 = r->t2 = 0;
    shuffle(r);
  }
  for (int k = 0; k < 4; k++) {
    struct rec *r = &recs[k];
    printf("rec %d: q=%ld w2=%u b2=%u s2=%08x l2=%d t2=%016lx | l=%d b=%u w=%u s=%08x q2=%ld t=%016lx\n", k, r->q,
           (unsigned)r->w2, (unsigned)r->b2, fb(r->s2), r->l2, db(r->t2), r->l, (unsigned)r->b, (unsigned)r->w,
           fb(r->s), r->q2, db(r->t));
  }
  return 0;
}

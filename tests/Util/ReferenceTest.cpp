/*
 * Tests intrusive reference counting: a class deriving from RefCount::RefCounter gets its handle
 * types through REFCOUNT_TYPES, and each handle adds one hold on the object. Counted reports its
 * destruction through an int it points to, so tests see when the last release deletes it and how
 * often. Further tests cover ordering, conversions and downcasts, streaming, and classes that take
 * over their objects' end through LastReferenceDropped.
 */
#include "Util/Reference.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Counted : public RefCount::RefCounter {
  REFCOUNT_TYPES(Counted);
  // The int must outlive the object, since the destructor increments it.
  explicit Counted(int* deletions) : deletions(deletions) {}
  ~Counted() override { (*deletions)++; }
  int* deletions;
  // A hold on the next object, so that releasing one object can release a whole chain.
  Ref next;  // for chains
};

struct Derived : public Counted {
  explicit Derived(int* d) : Counted(d) {}
};

struct Other : public RefCount::RefCounter {};

TEST(Reference, CopiesCountAndLastReleaseDeletesOnce) {
  int deletions = 0;
  Counted* c = new Counted(&deletions);
  {
    Counted::Ref a(c);
    // A handle made from a raw pointer takes the first hold; the raw pointer holds none.
    EXPECT_EQ(c->RefCountValue(), 1);
    {
      Counted::Ref b = a;
      EXPECT_EQ(c->RefCountValue(), 2);
    }
    EXPECT_EQ(c->RefCountValue(), 1);
    EXPECT_EQ(deletions, 0);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(Reference, SelfAndSameObjectAssignmentKeepTheCount) {
  int deletions = 0;
  Counted::Ref a(new Counted(&deletions));
  Counted::Ref b = a;
  Counted::Ref& alias = a;
  a = alias;
  a = b;
  // Neither self-assignment nor assigning a handle to the same object changes the count of 2.
  EXPECT_EQ(a->RefCountValue(), 2);
  EXPECT_EQ(deletions, 0);
}

TEST(Reference, NullHandlesDoNothing) {
  Counted::Ref n(nullptr);
  Counted::Ref m;
  n = m;
  EXPECT_TRUE(n.isNull());
  EXPECT_FALSE(n.isValid());
  // Default and nullptr handles equal REF_NULL, and assigning one to another touches no object.
  EXPECT_TRUE(n == Counted::Ref::REF_NULL);
}

TEST(Reference, AssignmentDeletesTheOldObjectOnce) {
  int oldDeleted = 0, newDeleted = 0;
  Counted::Ref a(new Counted(&oldDeleted));
  Counted* fresh = new Counted(&newDeleted);
  a = Counted::Ref(fresh);
  EXPECT_EQ(oldDeleted, 1);
  EXPECT_EQ(newDeleted, 0);
  EXPECT_EQ(fresh->RefCountValue(), 1);
}

// The handle being assigned from lives inside the object that the assignment
// releases: the new object must be taken first, or it is freed with the old.
TEST(Reference, AssigningFromAHandleHeldByTheOldObjectIsSafe) {
  int headDeleted = 0, tailDeleted = 0;
  Counted::Ref head(new Counted(&headDeleted));
  head->next = Counted::Ref(new Counted(&tailDeleted));
  head = head->next;  // the only hold on the old head goes
  EXPECT_EQ(headDeleted, 1);
  EXPECT_EQ(tailDeleted, 0);
  ASSERT_TRUE(head.isValid());
  // For a moment the tail was held twice, by head and by the old head's next; deleting the old
  // head brought it back to 1.
  EXPECT_EQ(head->RefCountValue(), 1);
  head = Counted::Ref();
  EXPECT_EQ(tailDeleted, 1);
}

TEST(Reference, ChainIsFreedByOneRelease) {
  int deletions = 0;
  Counted::Ref first(new Counted(&deletions));
  Counted::Ref cur = first;
  for (int i = 0; i < 4; i++) {
    cur->next = Counted::Ref(new Counted(&deletions));
    cur = cur->next;
  }
  // cur holds the last object, so it is released first; releasing first then deletes all five in
  // turn through next.
  cur = Counted::Ref();
  first = Counted::Ref();
  EXPECT_EQ(deletions, 5);
}

TEST(Reference, OrderedSetRunsFromHighestAddressNullLast) {
  int d = 0;
  std::vector<Counted*> objs;
  for (int i = 0; i < 3; i++) objs.push_back(new Counted(&d));
  std::set<Counted::Ref> s;
  for (Counted* o : objs) s.insert(Counted::Ref(o));
  s.insert(Counted::Ref());
  std::vector<uintptr_t> seen;
  for (const Counted::Ref& r : s) seen.push_back(reinterpret_cast<uintptr_t>(r.get()));
  ASSERT_EQ(seen.size(), 4u);
  // The set orders handles by descending address, with the null handle last.
  EXPECT_GT(seen[0], seen[1]);
  EXPECT_GT(seen[1], seen[2]);
  EXPECT_EQ(seen[3], 0u);
}

TEST(Reference, ConversionsAndDowncasts) {
  int d = 0;
  Derived::Ref der(new Derived(&d));
  RefCount::Reference<Counted> base = der;
  RefCount::Reference<const Counted> cbase = base;
  // der, base and cbase each hold the object, so the count is 3; the downcast's handle makes it 4.
  EXPECT_EQ(der->RefCountValue(), 3);
  RefCount::Reference<const Derived> back = cbase.downcast_or_abort<Derived>();
  EXPECT_EQ(back.get(), der.get());
  EXPECT_EQ(der->RefCountValue(), 4);
  RefCount::Reference<Derived> fast = base.static_downcast<Derived>();
  EXPECT_EQ(fast.get(), der.get());
}

TEST(Reference, FailedDowncastPrintsTypeAndThrowsBadCast) {
  int d = 0;
  Counted::Ref c(new Counted(&d));
  testing::internal::CaptureStderr();
  EXPECT_THROW(c.downcast_or_abort<Derived>(), std::bad_cast);
  std::string text = testing::internal::GetCapturedStderr();
  // The message must start the text and name the object's dynamic type.
  EXPECT_EQ(text.rfind("Bad Cast.  Type is ", 0), 0u) << text;
  EXPECT_NE(text.find("Counted"), std::string::npos);
  Counted::Ref none;
  // A null handle has no object to take the type of, so it throws std::bad_typeid instead.
  EXPECT_THROW(none.downcast_or_abort<Derived>(), std::bad_typeid);
}

TEST(Reference, StreamWritesAnAddress) {
  int d = 0;
  Counted* c = new Counted(&d);
  Counted::Ref r(c);
  std::ostringstream os, expect;
  os << r;
  // A handle prints the same way as its raw pointer cast to const void*.
  expect << static_cast<const void*>(c);
  EXPECT_EQ(os.str(), expect.str());
}

// A class that takes over the end of its objects: the last handle hands the
// object to LastReferenceDropped, which here keeps it instead of deleting.
struct Recycled : public RefCount::RefCounter {
  REFCOUNT_TYPES(Recycled);
  // Objects handed to LastReferenceDropped; r and k below live on the stack, so they must be taken
  // over, not deleted.
  static std::vector<const Recycled*> dropped;
  static void LastReferenceDropped(const Recycled* r) { dropped.push_back(r); }
};
std::vector<const Recycled*> Recycled::dropped;
struct RecycledKind : public Recycled {};

TEST(Reference, LastHandleHandsTheObjectToItsClassWhenTheClassAsks) {
  Recycled::dropped.clear();
  Recycled r;
  RecycledKind k;
  {
    Recycled::Ref a(&r);
    Recycled::ConstRef b(&r);
    a = Recycled::Ref();
    EXPECT_TRUE(Recycled::dropped.empty());  // b still holds it
  }
  {
    // RecycledKind declares no LastReferenceDropped of its own, so the base's is used.
    RefCount::Reference<RecycledKind> d(&k);  // found through the base
    Recycled::Ref e(&k);
    d = RefCount::Reference<RecycledKind>();
    EXPECT_EQ(Recycled::dropped.size(), 1u);  // e still holds it
  }
  ASSERT_EQ(Recycled::dropped.size(), 2u);
  EXPECT_EQ(Recycled::dropped[0], &r);
  EXPECT_EQ(Recycled::dropped[1], &k);
  // The count stays at 0 after the object is handed over.
  EXPECT_EQ(r.RefCountValue(), 0);
  // Handed out again, it counts afresh.
  { Recycled::Ref again(&r); EXPECT_EQ(r.RefCountValue(), 1); }
  // Releasing it again hands it over a second time, making three entries.
  EXPECT_EQ(Recycled::dropped.size(), 3u);
}

TEST(ReferenceDeathTest, ReleasingBelowZeroAsserts) {
  struct Loose : RefCount::RefCounter {};
  Loose l;
  // Releasing an object that nobody holds must abort on this assertion.
  EXPECT_DEATH(l.decr_ref_count(), "Assertion `ref_count > 0' failed");
}

}  // namespace

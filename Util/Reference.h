#pragma once
// Intrusive reference counting. A counted object carries its count in its
// RefCount::RefCounter part; owners hold it through RefCount::Reference<T>
// handles, and the last handle to let go deletes it through its virtual
// destructor. Single-threaded: the count is a plain integer.
//
// A class (or a base of it) may take over the end of its objects by
// declaring `static void LastReferenceDropped(const Cls*)`: the last handle
// then calls it instead of deleting the object (to keep it for reuse, say).

#include <cstdint>
#include <iostream>
#include <type_traits>
#include <typeinfo>

#include "Util/Assert.h"

namespace RefCount {

typedef int32_t ref_count_t;

class RefCounter {
 public:
  virtual ~RefCounter() {}

  ref_count_t incr_ref_count() const {
    TRELLIS_ASSERT(ref_count >= 0);
    return ++ref_count;
  }
  ref_count_t decr_ref_count() const {
    TRELLIS_ASSERT(ref_count > 0);
    return --ref_count;
  }
  // A handle's release: true when it was the last one. Releasing below zero
  // fails as decr_ref_count's check does; the usual path takes one branch.
  bool drop_ref() const {
    const ref_count_t n = --ref_count;
    if (n > 0) [[likely]]
      return false;
    if (n < 0) TrellisAssertFail("ref_count > 0", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    return true;
  }
  // The current count (for diagnostics and tests).
  ref_count_t RefCountValue() const { return ref_count; }

 protected:
  RefCounter() : ref_count(0) {}
  // A copy is a new object: its count starts afresh.
  RefCounter(const RefCounter&) : ref_count(0) {}
  RefCounter& operator=(const RefCounter&) { return *this; }

 private:
  mutable ref_count_t ref_count;
};

template <class T>
class Reference {
  template <class U>
  friend class Reference;

  // U with T's constness carried over, so that a handle to a constant object
  // never converts into a handle to a mutable one.
  template <class U>
  using Carried = std::conditional_t<std::is_const_v<T>, const U, U>;

 public:
  typedef T element_type;
  static const Reference REF_NULL;

  Reference() : objptr(nullptr) {}
  Reference(T* p) : objptr(p) { incr(); }
  Reference(const Reference& r) : objptr(r.objptr) { incr(); }
  Reference(Reference&& r) noexcept : objptr(r.objptr) { r.objptr = nullptr; }
  // Takes over a handle of a derived class (or of the same class made
  // const) without touching the count.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<T, U>>>
  Reference(Reference<U>&& r) noexcept : objptr(r.objptr) {
    r.objptr = nullptr;
  }
  ~Reference() { decr(); }

  // The new object is taken before the old one is released, so assigning
  // from a handle that the old object itself holds is safe.
  Reference& operator=(const Reference& other) {
    if (other.objptr != objptr) {
      T* old = objptr;
      objptr = other.objptr;
      incr();
      Release(old);
    }
    return *this;
  }
  Reference& operator=(Reference&& other) noexcept {
    if (this != &other) {
      T* old = objptr;
      objptr = other.objptr;
      other.objptr = nullptr;
      Release(old);
    }
    return *this;
  }

  bool operator==(const Reference& o) const { return objptr == o.objptr; }
  bool operator!=(const Reference& o) const { return objptr != o.objptr; }
  bool operator==(const T* p) const { return objptr == p; }
  bool operator!=(const T* p) const { return objptr != p; }
  // Descending by address: true when other's object lies lower than this
  // one's; a null handle sorts after every other.
  bool operator<(const Reference& other) const {
    return reinterpret_cast<uintptr_t>(other.objptr) < reinterpret_cast<uintptr_t>(objptr);
  }

  T* operator->() const { return objptr; }
  T& operator*() const { return *objptr; }
  T* get() const { return objptr; }

  bool isNull() const { return objptr == nullptr; }
  bool isValid() const { return objptr != nullptr; }

  // To a handle of a base class, or of the same class made const.
  template <class U, class = std::enable_if_t<std::is_convertible_v<T*, U*> && !std::is_same_v<T, U>>>
  operator Reference<U>() const {
    return Reference<U>(static_cast<U*>(objptr));
  }

  // Unchecked conversion, for callers that have told the kind already.
  template <class U>
  Reference<Carried<U>> static_downcast() const {
    return Reference<Carried<U>>(static_cast<Carried<U>*>(objptr));
  }

  // Checked conversion: a failed conversion prints the object's type and
  // ends the run by an uncaught bad_cast; a null handle raises bad_typeid.
  template <class U>
  Reference<Carried<U>> downcast_or_abort() const {
    if (objptr == nullptr) throw std::bad_typeid();
    // The common case first: the object is exactly of the asked class, which
    // a comparison of the type identities tells without the full search.
    if constexpr (requires(T* q) { static_cast<Carried<U>*>(q); }) {
      if (typeid(*objptr) == typeid(U)) return Reference<Carried<U>>(static_cast<Carried<U>*>(objptr));
    }
    Carried<U>* p = dynamic_cast<Carried<U>*>(objptr);
    if (p == nullptr) {
      std::cerr << "Bad Cast.  Type is " << typeid(*objptr).name() << std::endl;
      throw std::bad_cast();
    }
    return Reference<Carried<U>>(p);
  }

 private:
  // Out of line: the compiler cannot see through the count, and a deletion
  // it can see makes it warn about every later use of the pointer.
  [[gnu::noinline]] static void Destroy(T* p) {
    static_assert(sizeof(T) > 0, "deleting an incomplete type");
    if constexpr (requires { std::remove_const_t<T>::LastReferenceDropped(p); })
      std::remove_const_t<T>::LastReferenceDropped(p);
    else
      delete p;
  }
  static void Release(T* p) {
    if (p != nullptr && p->drop_ref()) Destroy(p);
  }
  void incr() {
    if (objptr != nullptr) objptr->incr_ref_count();
  }
  void decr() {
    if (objptr != nullptr) {
      T* p = objptr;
      if (p->drop_ref()) {
        objptr = nullptr;
        Destroy(p);
      }
    }
  }

  T* objptr;
};

template <class T>
const Reference<T> Reference<T>::REF_NULL = Reference<T>();

template <class T>
std::ostream& operator<<(std::ostream& os, const Reference<T>& r) {
  return os << static_cast<const void*>(r.get());
}

}  // namespace RefCount

// The four type names every counted class declares inside itself.
#define REFCOUNT_TYPES(Cls)                   \
  typedef RefCount::Reference<Cls> Ref;       \
  typedef RefCount::Reference<const Cls> ConstRef; \
  typedef Cls* Ptr;                           \
  typedef const Cls* ConstPtr

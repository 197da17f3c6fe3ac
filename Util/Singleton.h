#pragma once
// The one object of type T in the program: a function-local static built on
// the first call (static initialisation included) and destroyed at exit.
// With T a pointer type the object is a pointer that starts null.

template <class T>
class Singleton {
 public:
  static T& Instance() {
    static T instance{};
    return instance;
  }
};

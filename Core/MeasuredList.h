#pragma once
// A list that keeps its own length, so that its size is read in constant
// time whatever the standard library does.
#include <cstddef>
#include <list>

template <typename T>
class MeasuredList {
 public:
  typedef std::list<T> ListType;
  typedef typename ListType::iterator iterator;
  typedef typename ListType::const_iterator const_iterator;
  typedef typename ListType::reference reference;
  typedef typename ListType::const_reference const_reference;
  typedef T value_type;
  typedef std::size_t size_type;

  MeasuredList() : list_(), size_(0) {}

  iterator begin() { return list_.begin(); }
  iterator end() { return list_.end(); }
  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }
  reference front() { return list_.front(); }
  reference back() { return list_.back(); }
  const_reference front() const { return list_.front(); }
  const_reference back() const { return list_.back(); }

  void push_front(const T& v) {
    list_.push_front(v);
    ++size_;
  }
  void push_back(const T& v) {
    list_.push_back(v);
    ++size_;
  }
  void pop_front() {
    list_.pop_front();
    --size_;
  }
  void pop_back() {
    list_.pop_back();
    --size_;
  }
  iterator insert(iterator pos, const T& v) {
    ++size_;
    return list_.insert(pos, v);
  }
  iterator erase(iterator pos) {
    --size_;
    return list_.erase(pos);
  }
  void clear() {
    list_.clear();
    size_ = 0;
  }
  bool empty() const { return size_ == 0; }
  size_type size() const { return size_; }

  // Moves every element of other before pos.
  void splice(iterator pos, ListType& other) {
    size_ += other.size();
    list_.splice(pos, other);
  }
  void splice(iterator pos, MeasuredList& other) {
    size_ += other.size_;
    list_.splice(pos, other.list_);
    other.size_ = 0;
  }

  // Adjust the kept length by hand after working on the list directly.
  void Bigger(size_type n) { size_ += n; }
  void Smaller(size_type n) { size_ -= n; }  // no caller in the tree

  ListType& List() { return list_; }
  const ListType& List() const { return list_; }

 private:
  ListType list_;
  size_type size_;
};

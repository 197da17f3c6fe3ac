#pragma once
// A fixed number of message buffers handed out and taken back. The buffers in
// use are kept in the order they were written; their addresses stay put until
// they are released.
#include <cstddef>
#include <list>
#include <utility>

#include "Core/MessageBuffer.h"

class Component;

class MessageBufferPool {
 public:
  typedef std::list<MessageBuffer> MessageBufferList;
  typedef MessageBufferList::iterator BusyBufferIterator;
  typedef MessageBufferList::const_iterator ConstBusyBufferIterator;

  explicit MessageBufferPool(std::size_t poolCapacity) : _numFreeBuffers(poolCapacity) {}
  MessageBufferPool(const MessageBufferPool&) = delete;
  MessageBufferPool& operator=(const MessageBufferPool&) = delete;

  std::size_t NumFreeBuffers() const { return _numFreeBuffers; }
  bool HasFreeBuffer() const { return _numFreeBuffers != 0; }
  bool HasBusyBuffer() const { return !_activeList.empty(); }

  BusyBufferIterator BusyBufferBegin() { return _activeList.begin(); }
  BusyBufferIterator BusyBufferEnd() { return _activeList.end(); }
  ConstBusyBufferIterator BusyBufferBegin() const { return _activeList.begin(); }
  ConstBusyBufferIterator BusyBufferEnd() const { return _activeList.end(); }

  // Takes a free buffer for m (which must not be a buffered message); the end
  // position when none is free.
  BusyBufferIterator Write(const MessageConstRef& m, Component* target) {
    if (_numFreeBuffers == 0) return _activeList.end();
    --_numFreeBuffers;
    _activeList.emplace_back(m, target);
    return std::prev(_activeList.end());
  }
  BusyBufferIterator Write(const std::pair<MessageConstRef, Component*>& mt) { return Write(mt.first, mt.second); }

  // Gives the buffer back (dropping its message); the position of the next
  // buffer in use.
  BusyBufferIterator Release(BusyBufferIterator it) {
    ++_numFreeBuffers;
    return _activeList.erase(it);
  }

 private:
  std::size_t _numFreeBuffers;
  MessageBufferList _activeList;
};

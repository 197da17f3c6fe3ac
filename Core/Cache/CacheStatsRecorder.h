#pragma once
// Receives every finished read and write of the caches it is installed on
// (Cache::SetRecorder); invalidations are not reported.
#include "Core/Cache/CacheCallback.h"

class CacheStatsRecorder {
 public:
  virtual ~CacheStatsRecorder() {}
  virtual void RecordReadTransaction(const CacheTransactionConstRef& transaction) = 0;
  virtual void RecordWriteTransaction(const CacheTransactionConstRef& transaction) = 0;
};

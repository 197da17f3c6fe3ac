// Shared helpers of the cache model tests.
#include "CacheTestSupport.h"

#pragma once
// Shared helpers of the cache model tests: filled in as the tests need them.

// The heap a benchmark takes through operator new, counted byte by byte so that
// it can print its peak. Linking counting_heap.cpp replaces the program's
// global operator new and delete; memory that C libraries take with malloc
// (SQLite's page cache, for one) is not counted. Included by benchmarks only.
#pragma once

#include <cstddef>

namespace zt::bench {

// Bytes held now.
std::size_t heap_in_use();

// Starts a new peak at what is held now.
void mark_heap();

// The most held at any moment since mark_heap(), above what was held then.
std::size_t heap_peak_since_mark();

}  // namespace zt::bench

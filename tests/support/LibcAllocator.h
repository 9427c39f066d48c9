// The C library's own allocator entry points (glibc exports them under these names), for
// programs that replace malloc and its relatives with counting wrappers: the wrappers forward
// here, so nothing is allocated twice and no wrapper calls itself.
#pragma once

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

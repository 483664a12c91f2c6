// SPDX-License-Identifier: MIT
// Owned memory blocks over two allocators: the process heap, and the shell's
// task allocator for the item-id lists the shell hands out. Every step checks
// itself and reports a failure to the assertion logger.
#pragma once

#include <cstddef>

#include "Include/Services/Win/AssertionChecks.h"
#include "platform/Platform.h"

// Couples an owning typed pointer with a policy object that allocates and frees the bytes behind
// it, so that a block returns to the allocator it came from. Create and AttachRaw first release
// the held block and then take the new one; the destructor releases the last. The memory is raw
// storage: no constructor or destructor of T runs. A failed check is reported and execution goes
// on, so callers must test the answers of Create and AttachRaw.
class MemoryPolicyMalloc {
 public:
  void* Allocate(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
  bool Deallocate(void* memory) { return HeapFree(GetProcessHeap(), 0, memory) != FALSE; }
};

class MemoryPolicyIMalloc {
 public:
  MemoryPolicyIMalloc() : m_allocator(nullptr) {
    IMalloc* shell_malloc = nullptr;
    CheckErrorCode(::SHGetMalloc(&shell_malloc), "::SHGetMalloc( &shell_malloc )", ASSERTION_SITE);
    // After a failed lookup this stays null, and then Allocate answers null and Deallocate answers
    // false.
    m_allocator = shell_malloc;
  }
  ~MemoryPolicyIMalloc() {
    if (m_allocator != nullptr) m_allocator->Release();
  }
  MemoryPolicyIMalloc(const MemoryPolicyIMalloc&) = delete;
  MemoryPolicyIMalloc& operator=(const MemoryPolicyIMalloc&) = delete;

  void* Allocate(size_t bytes) { return m_allocator != nullptr ? m_allocator->Alloc(bytes) : nullptr; }
  bool Deallocate(void* memory) {
    if (m_allocator == nullptr) return false;
    // Free returns nothing, so true means only that the block was handed over.
    m_allocator->Free(memory);
    return true;
  }

 private:
  IMalloc* m_allocator;
};

template <class Policy, class T>
class MemoryChunk {
 public:
  MemoryChunk() : m_pointer(nullptr) {}
  ~MemoryChunk() { Destroy(); }
  MemoryChunk(const MemoryChunk&) = delete;
  MemoryChunk& operator=(const MemoryChunk&) = delete;

  bool IsValid() const { return m_pointer != nullptr; }

  bool Destroy() {
    if (m_pointer != nullptr) {
      void* raw_pointer = m_pointer;
      CheckCondition(m_policy.Deallocate(raw_pointer), "Deallocate( raw_pointer )", ASSERTION_SITE);
    }
    // The pointer is cleared even if the release failed, so a later Destroy or the destructor does
    // not free the same block again.
    m_pointer = nullptr;
    CheckCondition(!IsValid(), "!IsValid()", ASSERTION_SITE);
    return true;
  }

  bool Create(unsigned int count) {
    CheckCondition(Destroy(), "Destroy()", ASSERTION_SITE);
    // Neither policy clears the bytes, so the caller must fill them before reading.
    m_pointer = static_cast<T*>(m_policy.Allocate(static_cast<size_t>(count) * sizeof(T)));
    return CheckCondition(IsValid(), "IsValid()", ASSERTION_SITE);
  }

  // The block must come from the allocator that Policy frees with, and must not be the one already
  // held, which is released first. Null empties the chunk and answers false.
  bool AttachRaw(void* raw) {
    CheckCondition(Destroy(), "Destroy()", ASSERTION_SITE);
    m_pointer = static_cast<T*>(raw);
    return CheckCondition(IsValid(), "IsValid()", ASSERTION_SITE);
  }

  T* Get() const { return m_pointer; }
  operator T*() const { return m_pointer; }

 private:
  Policy m_policy;
  T* m_pointer;
};

// SPDX-License-Identifier: MIT
// A growable array of heap copies of profile file names.
#include "colour_management/MonitorProfilesList.h"

#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"
#include "colour_management/HeapObject.h"

namespace {
constexpr uint32_t kReservedNames = 50;
}  // namespace

CMonitorProfilesList::CMonitorProfilesList() {
  names_ = static_cast<char**>(HeapAlloc(GetProcessHeap(), 0, kReservedNames * sizeof(char*)));
  if (names_ != nullptr) capacity_ = kReservedNames;
}

CMonitorProfilesList::~CMonitorProfilesList() {
  for (uint32_t i = 0; i < count_; ++i) HeapFree(GetProcessHeap(), 0, names_[i]);
  if (names_ != nullptr) HeapFree(GetProcessHeap(), 0, names_);
}

CMonitorProfilesList* CMonitorProfilesList::createList() {
  CMonitorProfilesList* list = NewOnHeap<CMonitorProfilesList>();
  if (list != nullptr && !list->isReady()) {
    DeleteOnHeap(list);
    return nullptr;
  }
  return list;
}

const char* CMonitorProfilesList::getProfileName(uint32_t index) {
  return index < count_ ? names_[index] : nullptr;
}

int32_t CMonitorProfilesList::getCount() { return static_cast<int32_t>(count_); }

void CMonitorProfilesList::release() { DeleteOnHeap(this); }

bool CMonitorProfilesList::grow() {
  if (capacity_ > 0x7FFFFFFFu / sizeof(char*) / 2) return false;
  const uint32_t capacity = capacity_ * 2;
  void* grown = HeapReAlloc(GetProcessHeap(), 0, names_, capacity * sizeof(char*));
  if (grown == nullptr) return false;
  names_ = static_cast<char**>(grown);
  capacity_ = capacity;
  return true;
}

bool CMonitorProfilesList::push(const char* name) {
  if (name == nullptr) {
    ModuleLogger()->PrintLine("CMonitorProfilesList::push: bad item to append!");
    return false;
  }
  const size_t bytes = strlen(name) + 1;
  char* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (copy == nullptr || (count_ == capacity_ && !grow())) {
    if (copy != nullptr) HeapFree(GetProcessHeap(), 0, copy);
    ModuleLogger()->PrintLine("CMonitorProfilesList::push: No mem!");
    return false;
  }
  memcpy(copy, name, bytes);
  names_[count_++] = copy;
  return true;
}

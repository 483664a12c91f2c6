// SPDX-License-Identifier: MIT
// The list behind IMonitorProfilesList: owned copies of the names, in the
// order they were added.
#pragma once

#include "colour_management/MonitorProfiles.h"

class CMonitorProfilesList final : public IMonitorProfilesList {
 public:
  // Room for 50 names is reserved at once; false from isReady() when even
  // that could not be allocated.
  CMonitorProfilesList();
  CMonitorProfilesList(const CMonitorProfilesList&) = delete;
  CMonitorProfilesList& operator=(const CMonitorProfilesList&) = delete;

  // A new empty list on the heap, or null.
  static CMonitorProfilesList* createList();

  const char* getProfileName(uint32_t index) override;
  int32_t getCount() override;
  void release() override;

  // Appends a copy of `name`; a null name or a refused allocation fails with
  // a report.
  bool push(const char* name);

 private:
  ~CMonitorProfilesList();
  bool isReady() const { return names_ != nullptr; }
  bool grow();

  char** names_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;

  template <typename T>
  friend void DeleteOnHeap(T* object);
};

// SPDX-License-Identifier: MIT
// Collects the assertion reports made while it lives, which the assertion
// logger composes but never prints.
#pragma once

#include <string>
#include <vector>

#include "Include/Services/Win/AssertionChecks.h"

namespace testsupport {

class ReportCollector {
 public:
  ReportCollector() { SetAssertionReportObserver(Collect, this); }
  ~ReportCollector() { SetAssertionReportObserver(nullptr, nullptr); }
  ReportCollector(const ReportCollector&) = delete;
  ReportCollector& operator=(const ReportCollector&) = delete;

  std::vector<std::string> reports;

 private:
  static void Collect(const char* report, void* self) {
    static_cast<ReportCollector*>(self)->reports.push_back(report);
  }
};

}  // namespace testsupport

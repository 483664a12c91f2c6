// SPDX-License-Identifier: MIT
// The structured-exception guard on the system itself: a call that completes,
// calls that fault (a bad pointer, a division by zero) and come back as false
// with the fault's code, and guards that nest. The POSIX stand-in runs its
// call unguarded, so the faulting cases run on Windows only.
#include <gtest/gtest.h>

#include "platform/Platform.h"

namespace {

void Count(void* context) { ++*static_cast<int*>(context); }

#if defined(_WIN32)
void WriteThrough(void* pointer) { *static_cast<volatile int*>(pointer) = 1; }

void DivideBy(void* divisor) {
  volatile int quotient = 7 / *static_cast<volatile int*>(divisor);
  (void)quotient;
}

struct Nested {
  bool innerCompleted = true;
  DWORD innerCode = 0;
};

void FaultInsideAGuard(void* context) {
  Nested* nested = static_cast<Nested*>(context);
  nested->innerCompleted = PlatformGuardedCall(WriteThrough, nullptr, &nested->innerCode);
}
#endif

TEST(GuardedCall, ACompletedCallAnswersTrueAndRunsOnce) {
  int calls = 0;
  DWORD code = 0x1234;
  EXPECT_TRUE(PlatformGuardedCall(Count, &calls, &code));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code, 0x1234u);
  EXPECT_TRUE(PlatformGuardedCall(Count, &calls, nullptr));
  EXPECT_EQ(calls, 2);
}

TEST(GuardedCall, FaultsAnswerFalseWithTheirCodeAgainAndAgain) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the POSIX stand-in runs the call unguarded: a fault there ends the process";
#else
  for (int round = 0; round < 3; ++round) {
    DWORD code = 0;
    EXPECT_FALSE(PlatformGuardedCall(WriteThrough, nullptr, &code)) << round;
    EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << round;
    code = 0;
    EXPECT_FALSE(PlatformGuardedCall(WriteThrough, reinterpret_cast<void*>(16), &code)) << round;
    EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << round;
    int zero = 0;
    code = 0;
    EXPECT_FALSE(PlatformGuardedCall(DivideBy, &zero, &code)) << round;
    EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_INT_DIVIDE_BY_ZERO)) << round;
  }
  EXPECT_FALSE(PlatformGuardedCall(WriteThrough, nullptr, nullptr));
  int calls = 0;
  EXPECT_TRUE(PlatformGuardedCall(Count, &calls, nullptr));
  EXPECT_EQ(calls, 1);
#endif
}

TEST(GuardedCall, TheInnermostGuardTakesTheFaultAndTheOuterCompletes) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the POSIX stand-in runs the call unguarded: a fault there ends the process";
#else
  Nested nested;
  DWORD outerCode = 0;
  EXPECT_TRUE(PlatformGuardedCall(FaultInsideAGuard, &nested, &outerCode));
  EXPECT_FALSE(nested.innerCompleted);
  EXPECT_EQ(nested.innerCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_EQ(outerCode, 0u);
#endif
}

}  // namespace

// SPDX-License-Identifier: MIT
// The structured-exception guard for compilers without __try (MinGW's GCC).
// On 32-bit Windows a __try block is a record the function links at the head
// of the thread's exception chain (NT_TIB::ExceptionList); the system walks
// that chain from the innermost record outwards when a fault is raised. The
// guard links such a record itself, so that handlers the call registers
// deeper, the system's own among them, still see their faults first, unlike a
// vectored handler, which would see every first-chance exception of the
// process. When a fault reaches the record, its handler resumes the guard
// from the point saved before the call with GCC's register-only
// __builtin_longjmp (which, unlike the C library's longjmp, does not unwind
// the chain), and the guard then unlinks everything below its own record.
// The call's frames hold no objects (see Platform.h), so nothing is left to
// unwind in them.
#include "platform/Platform.h"

#if !defined(__i386__)
#  error "the guard links a 32-bit x86 exception record; other processors unwind by tables"
#endif

namespace {

struct GuardRecord {
  EXCEPTION_REGISTRATION_RECORD link;  // first: the system hands this address back
  void* resume[5];                     // __builtin_setjmp's buffer
  DWORD code;
};

EXCEPTION_DISPOSITION __cdecl ResumeGuard(EXCEPTION_RECORD* exception, void* establisher, CONTEXT*, void*) {
  // A later unwind passing through the chain is not a fault to catch.
  if ((exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
    return ExceptionContinueSearch;
  }
  GuardRecord* guard = static_cast<GuardRecord*>(establisher);
  guard->code = exception->ExceptionCode;
  __builtin_longjmp(guard->resume, 1);
}

// The head of the calling thread's chain is the first word of its information
// block, which fs addresses on 32-bit Windows. The clobber keeps the record's
// fields written before the system can see it.
EXCEPTION_REGISTRATION_RECORD* ChainHead() {
  EXCEPTION_REGISTRATION_RECORD* head;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

void SetChainHead(EXCEPTION_REGISTRATION_RECORD* head) {
  __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

}  // namespace

bool PlatformGuardedCall(PlatformGuardedProcedure call, void* context, DWORD* exceptionCode) {
  // Volatile: the record lives in memory the system reads, and after the
  // resume no register the guard held before the call can be trusted.
  volatile GuardRecord guard;
  GuardRecord* record = const_cast<GuardRecord*>(&guard);
  record->code = 0;
  record->link.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(ResumeGuard);
  record->link.Next = ChainHead();
  if (__builtin_setjmp(record->resume) != 0) {
    record = const_cast<GuardRecord*>(&guard);
    SetChainHead(record->link.Next);
    if (exceptionCode != nullptr) *exceptionCode = record->code;
    return false;
  }
  SetChainHead(&record->link);
  call(context);
  SetChainHead(record->link.Next);
  return true;
}

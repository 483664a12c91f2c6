// SPDX-License-Identifier: MIT
// Loaded into the programs that drive SANE's test backend (linked into the
// SANE suite, preloaded into scanimage). That backend switches its reader
// thread to asynchronous cancellation and cancels it at the end of a frame;
// a thread cancelled inside malloc or the dynamic loader dies holding their
// lock, and the process then hangs for good at its next allocation or
// unloading. Here a request for asynchronous cancellation is kept deferred,
// so the reader stops at its next read or write, where it holds no such
// lock. Built without the sanitizers, so that a program built without them
// can preload it.
#include <dlfcn.h>
#include <pthread.h>

extern "C" int pthread_setcanceltype(int type, int* previous) {
  using Function = int (*)(int, int*);
  static const Function system = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
  return system(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, previous);
}

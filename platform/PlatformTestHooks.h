// SPDX-License-Identifier: MIT
// Seams of the POSIX platform layer for tests and tools: they stand in for
// what a Windows machine would vary (an attached debugger, the folder the
// system libraries live in, memory running out, the display's palettes, the
// processor's instruction set).
// Not part of the library's public interface. The Windows test executables
// get these from their test support (tests/support/windows/), which answers
// from the system where it can and fails a test that reaches a real seam.
#pragma once

#include <cstddef>

#include "platform/Vectorize.h"

// Receives every text passed to OutputDebugStringA while attached; null
// detaches and returns the channel to its setting from the environment.
typedef void (*PlatformDebugOutputSink)(const char* text, void* context);
void PlatformSetDebugOutputSink(PlatformDebugOutputSink sink, void* context);

// The folder in which LoadLibraryA looks for modules named without a path.
// Null restores the default: $IMAGEPROCESSING_MODULE_DIR when set, otherwise
// the folder of the module that holds the library.
void PlatformSetModuleFolder(const char* folder);
// The folder currently in effect, with no trailing separator.
const char* PlatformModuleFolder();

// The full file name GetModuleFileNameA reports for the library's own module,
// as if the library had been installed there; null restores the real one.
void PlatformSetOwnModulePath(const char* path);

// While `code` is nonzero, PlatformGuardedCall does not run its call and
// reports a structured exception of that code, as an engine that faults at
// once would; 0 lets calls run again.
void PlatformRaiseInGuardedCalls(unsigned long code);

// Lets the next `successes` heap allocations succeed and fails every one after
// them; a negative count lets all allocations succeed again.
void PlatformFailHeapAllocationsAfter(long successes);

// Caps the level PlatformProcessorLevel answers, as on a processor that has
// no more, so that the kernels' builds of lower levels run; kAvx512 lifts the
// cap. Answers the cap it replaces.
ProcessorLevel PlatformCapProcessorLevel(ProcessorLevel cap);

// The halftone palette CreateHalftonePalette hands out: its first `entries`
// entries (0 to 256), as on a display that reserves the others; a negative
// count makes the call fail, as without a palette device. 256 restores it.
void PlatformSetHalftonePaletteEntries(int entries);
// While set, CreateCompatibleDC fails, as when the system has no contexts left.
void PlatformFailDeviceContexts(bool fail);
// Device contexts and GDI objects alive now, so that tests can check that
// every one created was deleted.
size_t PlatformLiveGdiObjects();

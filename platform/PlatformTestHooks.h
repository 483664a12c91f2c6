// SPDX-License-Identifier: MIT
// Seams of the POSIX platform layer for tests and tools: they stand in for
// what a Windows machine would vary (an attached debugger, the folder the
// system libraries live in, memory running out). Not part of the library's
// public interface and not available on Windows builds.
#pragma once

#include <cstddef>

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

// Lets the next `successes` heap allocations succeed and fails every one after
// them; a negative count lets all allocations succeed again.
void PlatformFailHeapAllocationsAfter(long successes);

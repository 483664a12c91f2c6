// SPDX-License-Identifier: MIT
// The two process-wide loggers, created on first use: the module logger
// "ImageProcessing", switched by the per-user settings file, and the
// assertion logger "ODS", which receives the reports of failed checks.
#pragma once

#include "Include/Services/Win/AbstractLogger.h"

AbstractLogger* ModuleLogger();
AbstractLogger* AssertionLogger();

// The module logger's settings: reads "Debug.ini", writes the start-up
// notice to the debug output, and fills the output bits and decorations.
bool ModuleLoggerSettings(const char* name, DWORD* policy, bool* showTime, bool* showModule,
                          bool* showThread);
// The assertion logger's fixed settings: file bit only, module and thread
// shown, so that it writes nothing.
bool AssertionLoggerSettings(const char* name, DWORD* policy, bool* showTime, bool* showModule,
                             bool* showThread);

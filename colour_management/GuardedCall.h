// SPDX-License-Identifier: MIT
// Runs a call into a colour engine under the platform's structured-exception
// guard: true when it completed, false with the exception's code when the
// engine faulted inside it.
#pragma once

#include <type_traits>

#include "platform/Platform.h"

template <typename Call>
bool RunGuarded(Call&& call, DWORD* exceptionCode) {
  typedef typename std::remove_reference<Call>::type CallType;
  return PlatformGuardedCall([](void* context) { (*static_cast<CallType*>(context))(); },
                             const_cast<void*>(static_cast<const void*>(&call)), exceptionCode);
}

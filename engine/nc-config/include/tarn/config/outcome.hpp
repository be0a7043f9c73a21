#pragma once
// The machine-file readers return a value or a structured error (a line
// number, a key path): the engine's Result with an error type of their own.

#include "tarn/core/result.hpp"

namespace tarn {

template <class T, class E>
using Outcome = Result<T, E>;

}  // namespace tarn

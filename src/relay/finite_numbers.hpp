// Whether a parsed JSON value holds only numbers a double can represent. For
// the relay's documents: a number too large for a double reads as infinity,
// which cannot be written back as the relay's value. Included by the relay
// client's readers only.
#pragma once

#include <cmath>

#include "base/json.hpp"

namespace zt {

inline bool holds_only_finite_numbers(const Json& value) {
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_structured())
        for (const Json& inner : value)
            if (!holds_only_finite_numbers(inner))
                return false;
    return true;
}

}  // namespace zt

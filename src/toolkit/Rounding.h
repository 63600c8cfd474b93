// Rounding as the program's arithmetic does it: to the nearest whole number,
// a half to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
#pragma once

#include <cmath>
#include <cstdint>

inline double roundHalfEven(double x)
{
    const double r = std::round(x);                  // halves away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5)          // exact half: take the even one
        return 2.0 * std::round(x / 2.0);
    return r;
}

inline std::int32_t roundHalfEvenToInt(double x) { return static_cast<std::int32_t>(roundHalfEven(x)); }

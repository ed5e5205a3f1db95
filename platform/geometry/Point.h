// BPoint: a point with float coordinates, y growing downwards.
#pragma once

#include <stdio.h>

#include <SupportDefs.h>

// A plain pair of floats with value arithmetic: the operators return new points, while Set and the
// compound assignments change the point in place.
class BPoint {
public:
    float x;
    float y;

    constexpr BPoint() : x(0), y(0) {}
    constexpr BPoint(float x, float y) : x(x), y(y) {}

    void Set(float newX, float newY) { x = newX; y = newY; }
    // Rounds to whole numbers on output, so x = 0.6 prints as 1; the stored value keeps its
    // fraction.
    void PrintToStream() const { printf("BPoint(x:%.0f, y:%.0f)\n", x, y); }

    BPoint operator+(const BPoint& other) const { return BPoint(x + other.x, y + other.y); }
    BPoint operator-(const BPoint& other) const { return BPoint(x - other.x, y - other.y); }
    BPoint operator-() const { return BPoint(-x, -y); }
    BPoint& operator+=(const BPoint& other) { x += other.x; y += other.y; return *this; }
    BPoint& operator-=(const BPoint& other) { x -= other.x; y -= other.y; return *this; }
    // Exact float comparison with no tolerance, so points reached by different arithmetic may
    // differ.
    bool operator==(const BPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const BPoint& other) const { return !(*this == other); }
};

inline constexpr BPoint B_ORIGIN(0, 0);

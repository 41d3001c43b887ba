#pragma once
// The values the registry store and its hives pass between them: a root, a rectangle as
// Windows stores one, and a value as the store holds it.

#include <cstdint>
#include <vector>

enum class RegRoot { CurrentUser,
                     LocalMachine };

// A Windows RECT: left, top, right, bottom.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A value as the store holds it: its Windows type and its bytes, exactly.
struct HiveValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    friend bool operator==(const HiveValue&, const HiveValue&) = default;
};

/*
 * Translates key codes in both directions by scanning one constant table of pairs, so the two
 * directions cannot disagree. There is no state and no set-up; a code the table lacks gives an
 * empty result rather than a substitute.
 */
#include "platform/X11KeyCodes.h"

#include <array>
#include <utility>

namespace platform {

namespace {

// (X key code, virtual key code). Keys without a positional code (Scroll Lock, Print, ...) are
// absent; Insert takes the code of the Help key, Num Lock the one of the keypad's Clear key.
constexpr std::array<std::pair<uint32_t, uint32_t>, 113> kTable = {{
    {9, 53},    {10, 18},   {11, 19},   {12, 20},   {13, 21},   {14, 23},   {15, 22},   {16, 26},
    {17, 28},   {18, 25},   {19, 29},   {20, 27},   {21, 24},   {22, 51},   {23, 48},   {24, 12},
    {25, 13},   {26, 14},   {27, 15},   {28, 17},   {29, 16},   {30, 32},   {31, 34},   {32, 31},
    {33, 35},   {34, 33},   {35, 30},   {36, 36},   {37, 59},   {38, 0},    {39, 1},    {40, 2},
    {41, 3},    {42, 5},    {43, 4},    {44, 38},   {45, 40},   {46, 37},   {47, 41},   {48, 39},
    {49, 50},   {50, 56},   {51, 42},   {52, 6},    {53, 7},    {54, 8},    {55, 9},    {56, 11},
    {57, 45},   {58, 46},   {59, 43},   {60, 47},   {61, 44},   {62, 60},   {63, 67},   {64, 58},
    {65, 49},   {66, 57},   {67, 122},  {68, 120},  {69, 99},   {70, 118},  {71, 96},   {72, 97},
    {73, 98},   {74, 100},  {75, 101},  {76, 109},  {77, 71},   {79, 89},   {80, 91},   {81, 92},
    {82, 78},   {83, 86},   {84, 87},   {85, 88},   {86, 69},   {87, 83},   {88, 84},   {89, 85},
    {90, 82},   {91, 65},   {94, 10},   {95, 103},  {96, 111},  {104, 76},  {105, 62},  {106, 75},
    {108, 61},  {110, 115}, {111, 126}, {112, 116}, {113, 123}, {114, 124}, {115, 119}, {116, 125},
    {117, 121}, {118, 114}, {119, 117}, {121, 74},  {122, 73},  {123, 72},  {125, 81},  {133, 55},
    {134, 54},  {191, 105}, {192, 107}, {193, 113}, {194, 106}, {195, 64},  {196, 79},  {197, 80},
    {198, 90},
}};

} // namespace

// The result is optional because 0 is a real virtual code: X code 38 gives 0, while X code 78,
// which has no row, gives none. A caller must test for presence, not for a non-zero value.
std::optional<uint32_t> virtualKeyCodeFromX11(uint32_t x11KeyCode) {
    for (const auto& [x11, virtualCode] : kTable) {
        if (x11 == x11KeyCode) {
            return virtualCode;
        }
    }
    return std::nullopt;
}

// Scans the whole table instead of stopping at the first match, so several rows may share a
// virtual code. Virtual code 0 gives {38}; a code in no row gives an empty list.
std::vector<uint32_t> x11KeyCodesFromVirtual(uint32_t virtualKeyCode) {
    std::vector<uint32_t> out;
    for (const auto& [x11, virtualCode] : kTable) {
        if (virtualCode == virtualKeyCode) {
            out.push_back(x11);
        }
    }
    return out;
}

} // namespace platform

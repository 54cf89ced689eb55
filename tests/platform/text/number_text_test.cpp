/*
 * Tests the integer-to-text and text-to-integer routines. Negative values in bases other than 10
 * come out as their unsigned bit pattern, extreme values print in full, and a radix outside 2..36
 * gives an empty string. Parsing skips leading white space, takes one sign, stops at the first
 * non-digit and wraps on overflow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "platform/text/number_text.h"

namespace {

// Each conversion writes into a buffer prefilled with 'x', so a missing terminator would show, and
// must return that buffer. The null row stands for _i64toa(-1, 2), whose 64 ones plus terminator
// fill 65 of the 66 chars.
TEST(NumberText, NarrowConversions)
{
    struct Case {
        const char* expected;
        char* (*convert)(char*);
    } cases[] = {
        {"ffffff01", [](char* b) { return _ltoa(-255, b, 16); }},
        {"-255", [](char* b) { return _ltoa(-255, b, 10); }},
        {"-2147483648", [](char* b) { return _itoa(INT32_MIN, b, 10); }},
        {"11111111111111111111111111111111", [](char* b) { return _itoa(-1, b, 2); }},
        {"zz", [](char* b) { return _itoa(36 * 36 - 1, b, 36); }},
        {"0", [](char* b) { return _itoa(0, b, 10); }},
        {"4294967295", [](char* b) { return _ultoa(0xFFFFFFFFu, b, 10); }},
        {"-9223372036854775808", [](char* b) { return _i64toa(INT64_MIN, b, 10); }},
        {"8000000000000000", [](char* b) { return _i64toa(INT64_MIN, b, 16); }},
        {nullptr, nullptr},  // 64 ones: the longest result, checked below
        {"", [](char* b) { return _itoa(5, b, 1); }},
        {"", [](char* b) { return _itoa(5, b, 37); }},
    };
    const std::string ones(64, '1');
    for (const Case& c : cases) {
        char buffer[66];
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        char* result = c.convert ? c.convert(buffer) : _i64toa(-1, buffer, 2);
        EXPECT_EQ(result, buffer);
        EXPECT_EQ(std::string(buffer), c.convert ? std::string(c.expected) : ones);
    }
    // A null buffer gives null back instead of a write.
    EXPECT_EQ(_itoa(5, nullptr, 10), nullptr);
}

TEST(NumberText, WideConversions)
{
    wchar_t buffer[66];
    EXPECT_EQ(std::wstring(_i64tow(INT64_MIN, buffer, 10)), L"-9223372036854775808");
    EXPECT_EQ(std::wstring(_ui64tow(UINT64_MAX, buffer, 16)), L"ffffffffffffffff");
    EXPECT_EQ(std::wstring(_ultow(0xCFFF0002u, buffer, 16)), L"cfff0002");
    EXPECT_EQ(std::wstring(_itow(-42, buffer, 10)), L"-42");
    EXPECT_EQ(std::wstring(_ltow(-1, buffer, 8)), L"37777777777");
}

// Overflow wraps modulo 2^32: "4294967297" is 2^32 + 1, so it gives 1, and "2147483648" gives
// INT32_MIN. _wtol must agree on every case.
TEST(NumberText, TextToInteger)
{
    struct Case {
        const wchar_t* text;
        int expected;
    } cases[] = {
        {L"  -12ab", -12}, {L"+7", 7},     {L"x1", 0},          {L"4294967297", 1},
        {L"", 0},          {L"-", 0},      {L"\t\n 99", 99},    {L"+-3", 0},
        {L"2147483648", INT32_MIN},        {L"\u3000" L"5", 5},  // ideographic space is white space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_wtoi(c.text), c.expected) << c.text;
        EXPECT_EQ(_wtol(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(_wtoi(nullptr), 0);
    EXPECT_EQ(_wtoi64(L" -9223372036854775808"), INT64_MIN);
    // 18446744073709551617 is 2^64 + 1, so the 64-bit parse wraps it to 1.
    EXPECT_EQ(_wtoi64(L"18446744073709551617"), 1);
    EXPECT_EQ(_atoi64("\v -123456789012x"), -123456789012LL);
    EXPECT_EQ(_atoi64("abc"), 0);

    wchar_t* end = nullptr;
    const wchar_t* hex = L"ff zz";
    EXPECT_EQ(_wcstoui64(hex, &end, 16), 255u);
    // end is left just past the last digit used, at the space after "ff".
    EXPECT_EQ(end, hex + 2);
}

}  // namespace

/*
 * Say formats a message, truncating it to 4095 characters, then under one mutex prints it
 * prefixed, flushes stdout and appends the same line to the record that SaidSoFar returns.
 */
#include "browser_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tb {

namespace {

std::mutex s_mutex;
std::string s_said;

}  // namespace

void Say(const char* format, ...)
{
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    const std::lock_guard<std::mutex> hold(s_mutex);
    std::printf("EMBEDHOST %s\n", text);
    std::fflush(stdout);
    s_said.append("EMBEDHOST ").append(text).push_back('\n');
}

const std::string& SaidSoFar()
{
    return s_said;
}

}  // namespace tb

// CStringA: a narrow text built by printf-style formatting, used for the commands sent
// to the browser. It owns its text (no sharing); the text is at most 999 bytes.
#pragma once

class CStringA {
public:
    CStringA() = default;
    ~CStringA();
    CStringA(const CStringA&) = delete;
    CStringA& operator=(const CStringA&) = delete;

    // C library conventions: %s is narrow text, %S and %ls wide text written as UTF-8.
    // Output beyond 999 bytes is cut. Returns the length the whole output would have
    // had, or -1 when it cannot be formatted (the text is then empty).
    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The text; "" before the first Format.
    const char* GetString() const { return m_psz ? m_psz : ""; }
    operator const char*() const { return GetString(); }

private:
    static constexpr int kTextSize = 1000;
    char* m_psz = nullptr;
};

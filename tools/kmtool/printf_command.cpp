// kmtool printf [--wide] FORMAT [TYPE:VALUE...]: formats with the Windows-style printf
// family (win__snprintf, or win_swprintf with --wide) and prints the text as UTF-8; the
// returned count goes to standard error. TYPE is i, u, I64, s, S, c, C, f or p.
//
// A va_list cannot be built at run time, so the format is cut into pieces of one
// conversion each, every piece is formatted with its own typed arguments, and the
// results are joined. Each conversion is checked against the type of its argument
// first, so a wrong argument is a usage error rather than a bad read.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "command.h"
#include "platform/text/win_printf.h"
#include "wide_text.h"

namespace {

// How an argument is passed through "...".
enum class ArgClass { Int32, Int64, Double, Narrow, Wide, Pointer };

// One parsed TYPE:VALUE argument. Only the field chosen by argClass is set; the others keep their
// defaults.
struct Arg {
    ArgClass argClass;
    int int32 = 0;
    long long int64 = 0;
    double real = 0;
    std::string narrow;
    std::wstring wide;
    void* pointer = nullptr;
};

// One piece of the format: literal text and at most one conversion, with the classes
// of the arguments that conversion reads (widths and precisions given by '*' first).
struct Piece {
    // The literal text and conversion of this piece, passed as it stands to the Windows-style
    // formatter.
    std::string format;
    // The classes, in argument order, that this piece reads. SplitFormat pushes the '*' width and
    // precision first and the converted value last.
    std::vector<ArgClass> wants;
};

// The text is split at the first colon, so "s:a:b" gives the value "a:b". i and u use base 0, so
// 0x10 and 010 are hex and octal. c and C are stored as Int32, because character arguments are
// passed through "..." as int.
bool ParseArg(const char* text, Arg& arg, std::string& error)
{
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        error = std::string("argument without TYPE: '") + text + "'";
        return false;
    }
    const std::string type(text, colon);
    const char* value = colon + 1;
    char* end = nullptr;
    errno = 0;
    if (type == "i" || type == "u") {
        const long long parsed = type == "i" ? std::strtoll(value, &end, 0)
                                             : static_cast<long long>(std::strtoull(value, &end, 0));
        // i must fit in int. u may go up to UINT_MAX and is kept as the same bits in an int, so
        // "u:4294967295" prints as 4294967295 under %u. The minus check is needed because strtoull
        // negates a signed value instead of failing on it.
        const bool inRange = type == "i" ? parsed >= INT_MIN && parsed <= INT_MAX
                                         : static_cast<unsigned long long>(parsed) <= UINT_MAX && *value != '-';
        if (errno || end == value || *end || !inRange) {
            error = "bad " + type + " value '" + value + "'";
            return false;
        }
        arg.argClass = ArgClass::Int32;
        arg.int32 = static_cast<int>(parsed);
    } else if (type == "I64") {
        // I64 is always signed, so values above LLONG_MAX give errno ERANGE and are rejected.
        arg.int64 = std::strtoll(value, &end, 0);
        if (errno || end == value || *end) {
            error = std::string("bad I64 value '") + value + "'";
            return false;
        }
        arg.argClass = ArgClass::Int64;
    } else if (type == "f") {
        arg.real = std::strtod(value, &end);
        if (end == value || *end) {
            error = std::string("bad f value '") + value + "'";
            return false;
        }
        arg.argClass = ArgClass::Double;
    } else if (type == "p") {
        // The number is kept only as a pointer value to print with %p.
        arg.pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(std::strtoull(value, &end, 0)));
        if (errno || end == value || *end) {
            error = std::string("bad p value '") + value + "'";
            return false;
        }
        arg.argClass = ArgClass::Pointer;
    } else if (type == "s") {
        arg.argClass = ArgClass::Narrow;
        arg.narrow = value;
    } else if (type == "S" || type == "C") {
        // S and C decode UTF-8 into wide text. C must give exactly one wchar_t, so "C:é" gives
        // 0xE9.
        if (!Utf8ToWide(value, arg.wide)) {
            error = std::string("value is not UTF-8: '") + value + "'";
            return false;
        }
        if (type == "C") {
            if (arg.wide.size() != 1) {
                error = std::string("C takes one character: '") + value + "'";
                return false;
            }
            arg.argClass = ArgClass::Int32;
            arg.int32 = static_cast<int>(arg.wide[0]);
        } else {
            arg.argClass = ArgClass::Wide;
        }
    } else if (type == "c") {
        if (std::strlen(value) != 1) {
            error = std::string("c takes one byte: '") + value + "'";
            return false;
        }
        arg.argClass = ArgClass::Int32;
        // The byte is zero-extended, so "c:A" gives 65 and a byte of 0xFF gives 255, not -1.
        arg.int32 = static_cast<unsigned char>(value[0]);
    } else {
        error = "unknown TYPE '" + type + "'";
        return false;
    }
    return true;
}

// The argument a Windows conversion reads, from its size prefix and letter.
bool ConversionClass(const std::string& prefix, char letter, bool wideFamily, ArgClass& argClass)
{
    // On this mapping the size prefixes I, z, j and t are taken as 64 bits. l is taken as 32 bits,
    // and hh is passed as int like any short integer.
    const bool is64 = prefix == "I64" || prefix == "ll" || prefix == "I" || prefix == "z" || prefix == "j" ||
                      prefix == "t";
    const bool is32 = prefix.empty() || prefix == "h" || prefix == "hh" || prefix == "l" || prefix == "I32";
    switch (letter) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        if (!is64 && !is32)
            return false;
        argClass = is64 ? ArgClass::Int64 : ArgClass::Int32;
        return true;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        argClass = ArgClass::Double;
        // Floating conversions accept only no prefix or l, and they always read a double.
        return prefix.empty() || prefix == "l";
    case 'p':
        argClass = ArgClass::Pointer;
        return prefix.empty();
    case 'c': case 'C':
        argClass = ArgClass::Int32;
        // A character conversion always reads an int, whatever its width prefix.
        return prefix.empty() || prefix == "h" || prefix == "l" || prefix == "w";
    // h forces a narrow string and l or w a wide one. With no prefix, the narrow family reads %s
    // as narrow and %S as wide, and the wide family reverses this. For example, --wide "%s" reads
    // a Wide argument.
    case 's': case 'S': {
        bool wide = false;
        if (prefix == "h")
            wide = false;
        else if (prefix == "l" || prefix == "w")
            wide = true;
        else if (prefix.empty())
            wide = (letter == 'S') != wideFamily;
        else
            return false;
        argClass = wide ? ArgClass::Wide : ArgClass::Narrow;
        return true;
    }
    default:
        return false;
    }
}

// The format is walked once. Literal text is added to the current piece, and each conversion
// closes the piece. "a%d b%s!" gives "a%d" wanting Int32, " b%s" wanting Narrow, and a final "!"
// wanting nothing.
bool SplitFormat(const std::string& format, bool wideFamily, std::vector<Piece>& pieces, std::string& error)
{
    Piece piece;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            piece.format += format[i++];
            continue;
        }
        // "%%" stays as literal text in the piece and does not start a conversion.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            piece.format += "%%";
            i += 2;
            continue;
        }
        const size_t start = i++;
        while (i < format.size() && std::strchr("-+ #0", format[i]))
            ++i;
        // A '*' in place of a width or precision reads an int argument before the value, so
        // "%*.*f" wants Int32, Int32, Double.
        auto widthOrPrecision = [&] {
            if (i < format.size() && format[i] == '*') {
                piece.wants.push_back(ArgClass::Int32);
                ++i;
            } else {
                while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                    ++i;
            }
        };
        widthOrPrecision();
        if (i < format.size() && format[i] == '.') {
            ++i;
            widthOrPrecision();
        }
        std::string prefix;
        // The longer prefixes are listed first so that "I64" is not read as "I", "ll" not as "l",
        // and "hh" not as "h".
        for (const char* candidate : {"I64", "I32", "hh", "ll", "h", "l", "w", "I", "z", "j", "t"}) {
            if (format.compare(i, std::strlen(candidate), candidate) == 0) {
                prefix = candidate;
                i += prefix.size();
                break;
            }
        }
        ArgClass argClass;
        // A '%' at the end of the format, or a letter or prefix not accepted by ConversionClass,
        // is an error. The message quotes from '%' to the failing character, and substr clamps at
        // the end of the format.
        if (i >= format.size() || !ConversionClass(prefix, format[i], wideFamily, argClass)) {
            error = "unsupported conversion '" + format.substr(start, i + 1 - start) + "'";
            return false;
        }
        ++i;
        piece.format += format.substr(start, i - start);
        piece.wants.push_back(argClass);
        pieces.push_back(piece);
        piece = Piece();
    }
    // Literal text after the last conversion becomes a final piece that reads no arguments.
    if (!piece.format.empty())
        pieces.push_back(piece);
    return true;
}

// Calls format(args...) with the pieces' arguments as their C types; a piece reads at
// most three (width, precision, value).
constexpr int kMaxPieceArgs = 3;

// This turns runtime classes into a typed argument pack. Each level switches on one Arg's class
// and recurses with its C value appended, and the recursion stops at the end of the list. With
// more than three arguments, the deepest level returns -1 instead of calling the formatter.
template <int Depth, typename Format, typename... Done>
int CallTyped(const Format& format, const Arg* const* args, size_t count, Done... done)
{
    if constexpr (Depth == kMaxPieceArgs) {
        if (count != 0)
            return -1;
        return format(done...);
    } else {
        if (count == 0)
            return format(done...);
        const Arg& arg = **args;
        switch (arg.argClass) {
        case ArgClass::Int32:
            return CallTyped<Depth + 1>(format, args + 1, count - 1, done..., arg.int32);
        case ArgClass::Int64:
            return CallTyped<Depth + 1>(format, args + 1, count - 1, done..., arg.int64);
        case ArgClass::Double:
            return CallTyped<Depth + 1>(format, args + 1, count - 1, done..., arg.real);
        case ArgClass::Narrow:
            return CallTyped<Depth + 1>(format, args + 1, count - 1, done..., arg.narrow.c_str());
        case ArgClass::Wide:
            return CallTyped<Depth + 1>(format, args + 1, count - 1, done..., arg.wide.c_str());
        case ArgClass::Pointer:
            return CallTyped<Depth + 1>(format, args + 1, count - 1, done..., arg.pointer);
        }
        return -1;
    }
}

// Formats one narrow piece; returns win__snprintf's result.
int FormatNarrowPiece(const char* format, const Arg* const* args, size_t count, std::string& out)
{
    // win_scprintf gives the length first, and a buffer one larger is allocated. A non-negative
    // result from win__snprintf is the count of characters appended to the output.
    const int needed = CallTyped<0>([&](auto... values) { return win_scprintf(format, values...); }, args, count);
    if (needed < 0)
        return -1;
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    const int result = CallTyped<0>(
        [&](auto... values) { return win__snprintf(buffer.data(), static_cast<size_t>(needed), format, values...); },
        args, count);
    if (result >= 0)
        out.append(buffer.data(), static_cast<size_t>(result));
    return result;
}

// Formats one wide piece into a fixed array; returns win_swprintf's result.
int FormatWidePiece(const wchar_t* format, const Arg* const* args, size_t count, std::wstring& out)
{
    // The static array is reused for every wide piece. Only the count that win_swprintf returns is
    // copied into the output.
    static wchar_t buffer[64 * 1024];
    const int result = CallTyped<0>([&](auto... values) { return win_swprintf(buffer, format, values...); }, args,
                                    count);
    if (result >= 0)
        out.append(buffer, static_cast<size_t>(result));
    return result;
}

// All arguments are parsed and the format is split before anything is formatted. The pieces then
// take arguments in order, each piece's output is appended, and its count is added to the total.
// Text is written only at the end, so usage errors print nothing to standard output.
int RunPrintf(std::span<char*> args)
{
    bool wide = false;
    size_t next = 0;
    if (next < args.size() && std::strcmp(args[next], "--wide") == 0) {
        wide = true;
        ++next;
    }
    if (next >= args.size())
        return KmUsageError("usage: printf [--wide] FORMAT [TYPE:VALUE...]");
    const std::string format = args[next++];

    std::string error;
    std::vector<Arg> values(args.size() - next);
    for (size_t i = 0; i < values.size(); ++i) {
        if (!ParseArg(args[next + i], values[i], error))
            return KmUsageError("printf: " + error);
    }
    std::vector<Piece> pieces;
    if (!SplitFormat(format, wide, pieces, error))
        return KmUsageError("printf: " + error);

    size_t used = 0;
    long long total = 0;
    std::string narrowOut;
    std::wstring wideOut;
    for (const Piece& piece : pieces) {
        std::vector<const Arg*> pieceArgs;
        for (ArgClass wanted : piece.wants) {
            if (used >= values.size())
                return KmUsageError("printf: too few arguments for the format");
            // The classes must match exactly. For example, an I64 value under "%d" is a usage
            // error rather than a misread of the variable arguments.
            if (values[used].argClass != wanted)
                return KmUsageError("printf: argument " + std::to_string(used + 1) + " does not suit its conversion");
            pieceArgs.push_back(&values[used++]);
        }
        int result;
        if (wide) {
            std::wstring wideFormat;
            // In wide mode each piece is formatted with win_swprintf, so its format is converted
            // to wide text first.
            if (!Utf8ToWide(piece.format, wideFormat))
                return KmUsageError("printf: FORMAT is not UTF-8");
            result = FormatWidePiece(wideFormat.c_str(), pieceArgs.data(), pieceArgs.size(), wideOut);
        } else {
            result = FormatNarrowPiece(piece.format.c_str(), pieceArgs.data(), pieceArgs.size(), narrowOut);
        }
        // On failure, whatever narrow output was built so far is printed, then "-1" goes where the
        // count would go. Wide mode has no narrow output yet at this point, so nothing is printed
        // from it.
        if (result < 0) {
            std::printf("%s", narrowOut.c_str());
            std::fprintf(stderr, "-1\n");
            std::fprintf(stderr, "kmtool: printf: formatting failed at '%s'\n", piece.format.c_str());
            return 1;
        }
        total += result;
    }
    // Arguments left over after the last piece are a usage error, and none of the formatted text
    // has been printed yet.
    if (used != values.size())
        return KmUsageError("printf: more arguments than the format uses");

    if (wide && !WideToUtf8(wideOut, narrowOut)) {
        std::fprintf(stderr, "kmtool: printf: the output is not valid text\n");
        return 1;
    }
    std::fwrite(narrowOut.data(), 1, narrowOut.size(), stdout);
    std::fflush(stdout);
    // Standard output is flushed before the count goes to standard error, so when both streams
    // share a terminal the count follows the text.
    std::fprintf(stderr, "%lld\n", total);
    return 0;
}

const KmCommand kPrintf{"printf", "printf [--wide] FORMAT [TYPE:VALUE...]", RunPrintf};

}  // namespace

// kmtool reg --home DIR dump|set|delete: the registry kept in DIR/.zelvaro, loaded the
// way the plug-in loads it (main file, else backup), changed through the registry
// functions and written back by the registry's own writer before the command returns.
//   dump                        KEY\NAME = TYPE:VALUE per value
//   set KEY NAME TYPE VALUE     TYPE sz, expand_sz, dword, qword, binary (hex), multi_sz (a|b)
//   delete KEY [NAME]           a value, or a key without subkeys
// KEY starts with one of the five predefined keys, e.g. HKEY_CURRENT_USER\Software\X.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/preferences_location.h"
#include "command.h"
#include "platform/kernel/handle_table.h"
#include "platform/registry/reg_dumper.h"
#include "platform/registry/registry.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "platform/system/winlog.h"
#include "stdio_bytes.h"

namespace {

// The emulation log, shown on standard error when the command fails.
struct LogLines {
    // The mutex makes each append from Sink whole. RunReg takes the same lock to print the text
    // after the callback is removed.
    std::mutex mutex;
    std::string text;
    // The module and line are converted to UTF-8 outside the lock. A null conversion result prints
    // as an empty string, and StrFree is then given the same pointers.
    static void Sink(void* context, WINLOG_LEVEL, const wchar_t* module, const wchar_t* line)
    {
        auto* self = static_cast<LogLines*>(context);
        char* narrowModule = StrEncodeUTF8(module);
        char* narrowLine = StrEncodeUTF8(line);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->text += std::string("kmtool: log: ") + (narrowModule ? narrowModule : "") + ": " +
                      (narrowLine ? narrowLine : "") + "\n";
        StrFree(narrowModule);
        StrFree(narrowLine);
    }
};

// A null result from StrDecodeUTF8 gives an empty string.
std::wstring FromUtf8(const char* text)
{
    wchar_t* wide = StrDecodeUTF8(text);
    std::wstring out = wide ? wide : L"";
    StrFree(wide);
    return out;
}

// StrEncodeUTF8 is called twice: once without a buffer to get the byte count, then into a string
// of that size. The string is then cut to the count the second call returns.
std::string ToUtf8(const std::wstring& text)
{
    size_t needed = StrEncodeUTF8(text.data(), text.size(), nullptr, 0);
    std::string out(needed, '\0');
    out.resize(StrEncodeUTF8(text.data(), text.size(), out.data(), needed));
    return out;
}

// It prints in the same "kmtool: ..." form as a usage error but gives exit status 1, which
// separates an operation that failed from a bad command line.
int Fail(const std::string& what)
{
    KmUsageError(what);
    return 1;
}

struct TypeName {
    const char* name;
    DWORD type;
};
// The table serves both for the TYPE names that set accepts and for the labels that dump prints.
const TypeName kTypes[] = {{"sz", REG_SZ},         {"expand_sz", REG_EXPAND_SZ}, {"binary", REG_BINARY},
                           {"dword", REG_DWORD},   {"multi_sz", REG_MULTI_SZ},   {"qword", REG_QWORD}};

// The value is returned as "label:value". A type not in kTypes gets a label such as "type8". The
// wide copy is zero-filled and one element longer than the data, so reading strings stops inside
// it even when the data has no terminator. An odd final byte is left out of that copy.
std::string Describe(DWORD type, const std::vector<BYTE>& data)
{
    std::string name = "type" + std::to_string(type);
    for (const TypeName& t : kTypes) {
        if (t.type == type)
            name = t.name;
    }
    std::vector<wchar_t> chars(data.size() / sizeof(wchar_t) + 1, 0);
    std::memcpy(chars.data(), data.data(), (data.size() / sizeof(wchar_t)) * sizeof(wchar_t));
    size_t count = data.size() / sizeof(wchar_t);
    std::string value;
    // The number is read only when the size matches its type. Otherwise the value falls through to
    // the branches below; for example, a 3-byte dword prints as hex.
    if (type == REG_DWORD && data.size() == 4) {
        DWORD number;
        std::memcpy(&number, data.data(), 4);
        value = std::to_string(number);
    } else if (type == REG_QWORD && data.size() == 8) {
        ULONGLONG number;
        std::memcpy(&number, data.data(), 8);
        value = std::to_string(number);
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        value = ToUtf8(chars.data());
    } else if (type == REG_MULTI_SZ) {
        // Strings are joined with '|' up to the first empty string or the end of the data, so
        // a\0b\0\0 gives "a|b".
        for (size_t start = 0; start < count && chars[start];) {
            std::wstring piece(chars.data() + start);
            if (start)
                value += '|';
            value += ToUtf8(piece);
            start += piece.size() + 1;
        }
    } else {
        // Binary data and any other type print as lower-case hex, so bytes 0A FF give "0aff".
        static const char digits[] = "0123456789abcdef";
        for (BYTE b : data) {
            value += digits[b >> 4];
            value += digits[b & 15];
        }
    }
    return name + ":" + value;
}

// Enumerates names with a buffer that grows on 234 (more data).
template <typename Enumerate>
LSTATUS EnumName(Enumerate enumerate, std::wstring& name)
{
    std::vector<wchar_t> buffer(64);
    for (;;) {
        DWORD length = static_cast<DWORD>(buffer.size());
        LSTATUS status = enumerate(buffer.data(), &length);
        // The buffer grows only when more data is reported together with a larger length. Any
        // other status is returned, and the dump loops stop on it; for example,
        // ERROR_NO_MORE_ITEMS ends an enumeration.
        if (status == ERROR_MORE_DATA && length > buffer.size()) {
            buffer.resize(length);
            continue;
        }
        if (status == ERROR_SUCCESS)
            name.assign(buffer.data(), length);
        return status;
    }
}

// The tree is walked with an explicit stack, starting from g_hRegRoot with an empty path. Each
// key's values are printed before its subkeys. A value directly under the root prints as "\NAME",
// and nested values as "KEY\SUB\NAME".
int Dump()
{
    std::string out;
    struct Pending {
        HKEY key;
        std::wstring path;
    };
    std::vector<Pending> pending{{g_hRegRoot, L""}};
    while (!pending.empty()) {
        Pending current = pending.back();
        pending.pop_back();
        for (DWORD i = 0;; ++i) {
            std::wstring name;
            LSTATUS status = EnumName(
                [&](wchar_t* buffer, DWORD* length) {
                    return RegEnumValueW(current.key, i, buffer, length, nullptr, nullptr, nullptr, nullptr);
                },
                name);
            if (status != ERROR_SUCCESS)
                break;
            DWORD type = 0, size = 0;
            // The first query asks for the size only, and the second reads the data into a vector
            // of that size.
            RegQueryValueExW(current.key, name.c_str(), nullptr, &type, nullptr, &size);
            std::vector<BYTE> data(size);
            RegQueryValueExW(current.key, name.c_str(), nullptr, &type, data.data(), &size);
            out += ToUtf8(current.path + L"\\" + name) + " = " + Describe(type, data) + "\n";
        }
        std::vector<Pending> children;
        for (DWORD i = 0;; ++i) {
            std::wstring name;
            LSTATUS status = EnumName(
                [&](wchar_t* buffer, DWORD* length) {
                    return RegEnumKeyExW(current.key, i, buffer, length, nullptr, nullptr, nullptr, nullptr);
                },
                name);
            if (status != ERROR_SUCCESS)
                break;
            HKEY child = nullptr;
            // A subkey that cannot be opened is left out of the dump, together with everything
            // below it.
            if (RegOpenKeyExW(current.key, name.c_str(), 0, 0, &child) == ERROR_SUCCESS)
                children.push_back({child, current.path.empty() ? name : current.path + L"\\" + name});
        }
        // Depth first in stored order.
        pending.insert(pending.end(), children.rbegin(), children.rend());
        // Only opened child handles are closed. The root handle stays open for the rest of the
        // command.
        if (current.key != g_hRegRoot)
            RegCloseKey(current.key);
    }
    return kmtool::WriteStdout(out) ? 0 : 1;
}

// Text is turned into the raw bytes of a value. Strings are stored as wchar_t with their
// terminator, so "ab" takes 3 * sizeof(wchar_t) bytes.
bool ParseData(DWORD type, const char* text, std::vector<BYTE>& data, std::string& error)
{
    auto appendWide = [&](const std::wstring& wide) {
        const BYTE* raw = reinterpret_cast<const BYTE*>(wide.c_str());
        data.insert(data.end(), raw, raw + (wide.size() + 1) * sizeof(wchar_t));
    };
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        appendWide(FromUtf8(text));
        return true;
    case REG_MULTI_SZ: {
        std::string all = text;
        // The text is split at '|', and an empty piece is rejected, so "a||b" and "a|" fail. A
        // list terminator is added after the last string, so "a|b" gives a\0b\0\0.
        for (size_t start = 0; !all.empty() && start <= all.size();) {
            size_t bar = all.find('|', start);
            std::string piece = all.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (piece.empty()) {
                error = "multi_sz strings must not be empty";
                return false;
            }
            appendWide(FromUtf8(piece.c_str()));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        appendWide(L"");
        if (all.empty())
            appendWide(L"");  // an empty list: two terminators
        return true;
    }
    case REG_DWORD:
    case REG_QWORD: {
        errno = 0;
        char* end = nullptr;
        unsigned long long number = std::strtoull(text, &end, 0);
        // The whole text must be one unsigned number, with 0x for hex. A sign, an empty string,
        // trailing text and overflow are rejected. A dword must also fit in 32 bits, so
        // "4294967296" fails for dword and passes for qword.
        if (!*text || *end || errno || text[0] == '-' || (type == REG_DWORD && number > 0xFFFFFFFFull)) {
            error = std::string("not a ") + (type == REG_DWORD ? "32" : "64") + "-bit number: " + text;
            return false;
        }
        if (type == REG_DWORD) {
            DWORD small = static_cast<DWORD>(number);
            data.resize(4);
            // The number is copied in host byte order, the same order Describe reads it back in.
            std::memcpy(data.data(), &small, 4);
        } else {
            data.resize(8);
            std::memcpy(data.data(), &number, 8);
        }
        return true;
    }
    case REG_BINARY: {
        size_t n = std::strlen(text);
        // An empty string is accepted and stores zero bytes.
        if (n % 2) {
            error = "binary data need two hex digits per byte";
            return false;
        }
        for (size_t i = 0; i < n; i += 2) {
            BYTE high = StrC2X(static_cast<unsigned char>(text[i]));
            BYTE low = StrC2X(static_cast<unsigned char>(text[i + 1]));
            // StrC2X's results are used as hex digit values only up to 15. A larger value rejects
            // the whole text, so "ab01" gives AB 01 and "zz" fails.
            if (high > 15 || low > 15) {
                error = std::string("not hex: ") + text;
                return false;
            }
            data.push_back(static_cast<BYTE>(high << 4 | low));
        }
        return true;
    }
    default:
        // Set passes only types from kTypes, and all of them are handled above.
        return false;
    }
}

bool StartsWithPredefinedKey(const std::wstring& path)
{
    // The first path component ends at the first backslash or slash, and it must equal one of the
    // five names as StrEq compares them.
    std::wstring first = path.substr(0, path.find_first_of(L"\\/"));
    for (const wchar_t* name :
         {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE", L"HKEY_USERS", L"HKEY_CURRENT_CONFIG"}) {
        if (StrEq(first.c_str(), name))
            return true;
    }
    return false;
}

// The key, type and data are all checked before the registry is touched. The key is created or
// opened under g_hRegRoot and closed before the status of setting the value is looked at.
int Set(std::span<char*> args)
{
    if (args.size() != 4)
        return KmUsageError("usage: kmtool reg --home DIR set KEY NAME TYPE VALUE");
    std::wstring path = FromUtf8(args[0]);
    if (!StartsWithPredefinedKey(path))
        return Fail("KEY must start with one of the predefined keys (HKEY_CURRENT_USER...)");
    DWORD type = 0;
    bool known = false;
    for (const TypeName& t : kTypes) {
        if (std::strcmp(t.name, args[2]) == 0)
            type = t.type, known = true;
    }
    if (!known)
        return KmUsageError(std::string("unknown TYPE '") + args[2] + "' (sz, expand_sz, dword, qword, binary, multi_sz)");
    std::vector<BYTE> data;
    std::string error;
    if (!ParseData(type, args[3], data, error))
        return Fail(error);
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(g_hRegRoot, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return Fail("cannot create the key (error " + std::to_string(status) + ")");
    std::wstring name = FromUtf8(args[1]);
    status = RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    // For expand_sz, ERROR_INVALID_PARAMETER gets its own message. Any other failure reports the
    // numeric status.
    if (status == ERROR_INVALID_PARAMETER && type == REG_EXPAND_SZ)
        return Fail("the registry file keeps no expand_sz values (error 87)");
    if (status != ERROR_SUCCESS)
        return Fail("cannot set the value (error " + std::to_string(status) + ")");
    return 0;
}

// With one argument the key itself is deleted; with two, only the named value under an existing
// key is deleted. Either way a failure reports the numeric status with exit status 1.
int Delete(std::span<char*> args)
{
    if (args.empty() || args.size() > 2)
        return KmUsageError("usage: kmtool reg --home DIR delete KEY [NAME]");
    std::wstring path = FromUtf8(args[0]);
    if (!StartsWithPredefinedKey(path))
        return Fail("KEY must start with one of the predefined keys (HKEY_CURRENT_USER...)");
    LSTATUS status;
    if (args.size() == 1) {
        status = RegDeleteKeyW(g_hRegRoot, path.c_str());
    } else {
        HKEY key = nullptr;
        status = RegOpenKeyExW(g_hRegRoot, path.c_str(), 0, 0, &key);
        if (status == ERROR_SUCCESS) {
            std::wstring name = FromUtf8(args[1]);
            status = RegDeleteValueW(key, name.c_str());
            RegCloseKey(key);
        }
    }
    if (status != ERROR_SUCCESS)
        return Fail("cannot delete (error " + std::to_string(status) + ")");
    return 0;
}

// Arguments are checked first, then HOME is set, the log sink is installed, the preferences paths
// are looked up, and the handle table is set up before registry_staticInit. The subcommand then
// runs, and the registry is closed and freed before the log is shown. An unknown subcommand
// returns before HOME is changed.
int RunReg(std::span<char*> args)
{
    if (args.size() < 3 || std::strcmp(args[0], "--home") != 0)
        return KmUsageError("usage: kmtool reg --home DIR dump | set KEY NAME TYPE VALUE | delete KEY [NAME]");
    std::error_code failed;
    std::filesystem::path home = std::filesystem::absolute(args[1], failed);
    // A relative DIR is made absolute so that HOME and the reported paths do not depend on later
    // changes of the working directory.
    if (failed || !std::filesystem::is_directory(home))
        return Fail(std::string("not a directory: ") + args[1]);
    const std::string command = args[2];
    if (command != "dump" && command != "set" && command != "delete")
        return KmUsageError("unknown reg command '" + command + "' (dump, set or delete)");
    ::setenv("HOME", home.c_str(), 1);  // this tool's own process: the registry's home

    LogLines log;
    // The sink is installed before the registry is loaded, so messages from loading are also kept
    // for a failure report.
    winlog_setcallback(LogLines::Sink, &log);
    CString mainPath = GetPreferencesLocation(false);
    CString backupPath = GetPreferencesLocation(true);
    if (mainPath.IsEmpty())
        return Fail("cannot use " + home.string() + "/.zelvaro");
    EnsureHandleTable();
    registry_staticInit(mainPath.GetString(), backupPath.GetString());

    int result;
    // A dump with extra arguments is a usage error. It still goes through the same closing and
    // freeing below.
    if (command == "dump")
        result = args.size() == 3 ? Dump() : KmUsageError("usage: kmtool reg --home DIR dump");
    else if (command == "set")
        result = Set(args.subspan(3));
    else
        result = Delete(args.subspan(3));

    // Changes are on disk once the writer has stopped.
    bool writerRan = gp_regDumper != nullptr;
    closeRegistry();
    // For set and delete, success also needs a registry writer to have existed and its last write
    // not to have failed. Otherwise the result becomes 1, even though the change was accepted in
    // memory.
    if (result == 0 && command != "dump" && (!writerRan || gp_regDumper->lastWriteFailed()))
        result = Fail("the registry file was not written");
    registry_staticFree();
    // The callback is cleared before the collected lines are read.
    winlog_setcallback(nullptr, nullptr);
    // The log is printed only when the command failed, so successful runs keep standard error
    // empty.
    if (result != 0) {
        std::lock_guard<std::mutex> lock(log.mutex);
        std::fputs(log.text.c_str(), stderr);
    }
    return result;
}

const KmCommand kReg{"reg", "reg --home DIR dump | set KEY NAME TYPE VALUE | delete KEY [NAME]", RunReg};

}  // namespace

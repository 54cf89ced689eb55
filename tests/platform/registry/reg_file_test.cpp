#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/handle_table.h"
#include "platform/registry/reg_dumper.h"
#include "platform/registry/reg_xml_writer.h"
#include "platform/registry/registry.h"
#include "platform/kernel/sync_objects.h"
#include "platform/system/winlog.h"
#include "platform/text/str_lib.h"
#include "platform/support/test_files.h"
#include "support/waits.h"
#include "wide_value.h"

namespace fs = std::filesystem;
using test_files::ReadBytes;
using test_files::WriteBytes;

namespace {

struct LogCollector {
    std::mutex mutex;
    std::vector<std::wstring> lines;  // "module: text"

    static void Sink(void* context, WINLOG_LEVEL, const wchar_t* module, const wchar_t* text)
    {
        auto* self = static_cast<LogCollector*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->lines.push_back(std::wstring(module) + L": " + text);
    }
    std::vector<std::wstring> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(lines);
    }
    static bool Has(const std::vector<std::wstring>& lines, const std::wstring& part)
    {
        for (const std::wstring& line : lines) {
            if (line.find(part) != std::wstring::npos)
                return true;
        }
        return false;
    }
};

template <typename Condition>
bool Eventually(Condition condition)
{
    return km_test::WaitUntil(condition, km_test::kThreadWaitMs, 5);
}

using platform_test::Wide;

// A registry on files in a fresh directory, with the emulation log collected.
class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.path().empty());
        m_dir = m_scratch.path();
        m_main = m_dir / "vuzerazoze.xml";
        m_backup = m_dir / "vuzerazoze.bak.xml";
        EnsureHandleTable();
        winlog_setcallback(LogCollector::Sink, &m_log);
    }
    void TearDown() override
    {
        Stop();
        winlog_setcallback(nullptr, nullptr);
    }

    void Start() { registry_staticInit(m_main.wstring().c_str(), m_backup.wstring().c_str()); }
    void Stop()
    {
        closeRegistry();
        registry_staticFree();
    }
    int Writes() const { return gp_regDumper ? gp_regDumper->writeCount() : -1; }
    std::wstring TreeText() const
    {
        std::wstring text;
        RegWriteXml(gp_regRoot, text);
        return text;
    }
    HKEY Create(const wchar_t* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
        return key;
    }
    void SetSz(HKEY key, const wchar_t* name, const std::wstring& text)
    {
        std::vector<BYTE> data = Wide(text);
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())), 0);
    }
    // Starts and writes twice (the value "v" of the key set to 1, then 2), so that a main
    // file and a backup exist; the key's handle, or null when the writes did not happen.
    HKEY StartWithMainAndBackup(const wchar_t* keyName)
    {
        Start();
        HKEY key = Create(keyName);
        SetSz(key, L"v", L"1");
        if (!Eventually([&] { return Writes() == 1; }))
            return nullptr;
        SetSz(key, L"v", L"2");
        if (!Eventually([&] { return Writes() == 2; }))
            return nullptr;
        return key;
    }
    // Creates the key below HKEY_CURRENT_USER and sets a string value in it.
    void Put(const wchar_t* path, const wchar_t* name, const std::wstring& text)
    {
        HKEY key = Create(path);
        SetSz(key, name, text);
        RegCloseKey(key);
    }
    // The contents of the files set aside as unreadable in the directory.
    std::vector<std::string> SetAside() const
    {
        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
                kept.push_back(ReadBytes(entry.path()));
        }
        return kept;
    }
    std::wstring GetSz(const wchar_t* path, const wchar_t* name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, 0, &key) != 0)
            return L"<no key>";
        wchar_t text[256] = {};
        DWORD size = sizeof text - sizeof(wchar_t);
        LSTATUS status = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return status == 0 ? std::wstring(text) : L"<no value>";
    }

    test_files::TempDir m_scratch{"km-regfile"};
    fs::path m_dir, m_main, m_backup;
    LogCollector m_log;
};

TEST_F(RegistryFile, EveryTypeAndAwkwardNamesRoundTripByteForByte)
{
    Start();
    std::vector<std::wstring> log = m_log.Take();
    const std::wstring mainText = m_main.wstring(), backupText = m_backup.wstring();
    const std::wstring expected[] = {
        L"RegLoader: Loading config from " + mainText, L"RegLoader: Could not load file " + mainText,
        L"RegLoader: Trying backup config file",       L"RegLoader: Loading config from " + backupText,
        L"RegLoader: Could not load file " + backupText, L"RegLoader: Loading backup config has also failed",
        L"RegInit: Starting with empty config",
    };
    ASSERT_GE(log.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(log[i], expected[i]);
    ASSERT_TRUE(Eventually([&] { return Writes() == 1; }));  // the predefined keys

    const std::wstring awkward = L"a&b 'c' <d> \"e\"\tf";
    HKEY key = Create((L"Software\\" + awkward).c_str());
    SetSz(key, awkward.c_str(), L"text & <tags> ]]> 'q' \"d\"\ttab\nline\r\ncrlf\u00A0nbsp \u00E4\u20AC\U0001F600");
    DWORD dword = 0xDEADBEEF;
    ULONGLONG qword = 0x0123456789ABCDEFULL;
    ASSERT_EQ(RegSetValueExW(key, L"dword", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4), 0);
    ASSERT_EQ(RegSetValueExW(key, L"qword", 0, REG_QWORD, reinterpret_cast<BYTE*>(&qword), 8), 0);
    std::vector<BYTE> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(RegSetValueExW(key, L"binary", 0, REG_BINARY, bytes.data(), 300), 0);
    ASSERT_EQ(RegSetValueExW(key, L"no bytes", 0, REG_BINARY, nullptr, 0), 0);
    const wchar_t multi[] = L"one<\0two & three\0\t\0";
    ASSERT_EQ(RegSetValueExW(key, L"multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi), 0);
    const wchar_t emptyMulti[] = {0, 0};
    ASSERT_EQ(RegSetValueExW(key, L"empty multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(emptyMulti), 8), 0);
    SetSz(key, L"", L"");
    RegCloseKey(key);
    const std::wstring tree = TreeText();
    Stop();  // the last write

    const std::string written = ReadBytes(m_main);
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<key name=\"/\" tstamp=\"", 0), 0u);
    EXPECT_NE(written.find("&#160;nbsp"), std::string::npos);
    EXPECT_NE(written.find("name=\"a&amp;b &apos;c&apos; &lt;d&gt; &quot;e&quot;&#9;f\""), std::string::npos);
    struct stat info;
    ASSERT_EQ(::stat(m_main.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::system(("xmllint --noout " + m_main.string()).c_str()), 0);

    Start();
    EXPECT_EQ(TreeText(), tree);
    EXPECT_EQ(GetSz((L"software\\" + awkward).c_str(), awkward.c_str()),
              L"text & <tags> ]]> 'q' \"d\"\ttab\nline\r\ncrlf\u00A0nbsp \u00E4\u20AC\U0001F600");
    ASSERT_TRUE(gp_regDumper->dump());
    EXPECT_EQ(ReadBytes(m_main), written);
    EXPECT_EQ(ReadBytes(m_backup), written);
}

TEST_F(RegistryFile, BurstsMakeOneWriteAndTheBackupHoldsThePreviousState)
{
    using Clock = std::chrono::steady_clock;
    Start();
    ASSERT_TRUE(Eventually([&] { return Writes() == 1; }));
    // Eleven changes one after the other make one write. Each gap is timed from before the
    // earlier change to after the later one: where a busy machine held the test up for the
    // quiet time, a write in between was right.
    int longGaps = 0;
    Clock::time_point previous = Clock::now();
    HKEY key = Create(L"Burst");
    for (int i = 0; i < 10; ++i) {
        const Clock::time_point before = Clock::now();
        SetSz(key, L"n", std::to_wstring(i));
        if (Clock::now() - previous >= std::chrono::milliseconds(RegDumper::kQuietMilliseconds))
            ++longGaps;
        previous = before;
    }
    RegCloseKey(key);
    std::string burstFile;
    ASSERT_TRUE(Eventually([&] {
        burstFile = ReadBytes(m_main);
        return burstFile.find("<string name=\"n\">9</string>") != std::string::npos;
    }));
    // Closing joins the writer, which writes once more only for a change still pending:
    // every write the burst made is counted now, however late it came.
    ASSERT_EQ(closeRegistry(), 1);
    EXPECT_LE(Writes(), 2 + longGaps) << longGaps << " gaps of the quiet time";
    EXPECT_EQ(ReadBytes(m_main), burstFile);
    Stop();

    // After a restart, the next change's write keeps the burst's file as the backup;
    // closing without a pending change leaves both files alone.
    Start();
    Put(L"Burst", L"n", L"last");
    std::string lastFile;
    ASSERT_TRUE(Eventually([&] {
        lastFile = ReadBytes(m_main);
        return lastFile.find("<string name=\"n\">last</string>") != std::string::npos;
    }));
    ASSERT_EQ(closeRegistry(), 1);
    EXPECT_EQ(Writes(), 1);
    EXPECT_EQ(ReadBytes(m_main), lastFile);
    EXPECT_EQ(ReadBytes(m_backup), burstFile);
}

// The first write finds no main file to keep as the backup: that is no failure and is
// not logged. A main file that cannot become the backup is.
TEST_F(RegistryFile, OnlyARealRenameFailureIsLogged)
{
    Start();
    ASSERT_TRUE(Eventually([&] { return Writes() == 1; }));
    EXPECT_FALSE(LogCollector::Has(m_log.Take(), L"Renaming")) << "first write";
    EXPECT_TRUE(fs::exists(m_main));

    // A non-empty directory where the backup belongs: the main file cannot move there.
    fs::create_directories(m_backup / "occupied");
    HKEY key = Create(L"Second");
    RegCloseKey(key);
    ASSERT_TRUE(Eventually([&] { return Writes() == 2; }));
    EXPECT_TRUE(LogCollector::Has(m_log.Take(), L"Renaming")) << "blocked backup";
    Stop();
    fs::remove_all(m_backup);
}

TEST_F(RegistryFile, CutMainFileFallsBackToTheBackup)
{
    Start();
    Put(L"Software\\Kept", L"v", L"from backup");
    Stop();
    const std::string whole = ReadBytes(m_main);
    const std::string cut = whole.substr(0, whole.size() / 2);
    WriteBytes(m_backup, whole);
    WriteBytes(m_main, cut);
    int line = 1, column = 0;
    for (char c : cut) {
        if (c == '\n')
            ++line, column = 0;
        else
            ++column;
    }
    m_log.Take();

    Start();
    std::vector<std::wstring> log = m_log.Take();
    EXPECT_TRUE(LogCollector::Has(log, L"RegLoader: XML error: #" + std::to_wstring(line) + L"," +
                                           std::to_wstring(column) + L" Missing end tag"));
    EXPECT_TRUE(LogCollector::Has(log, L"RegLoader: Trying backup config file"));
    EXPECT_FALSE(LogCollector::Has(log, L"Starting with empty config"));
    EXPECT_EQ(GetSz(L"Software\\Kept", L"v"), L"from backup");

    // The cut file is kept aside at the next write instead of being rotated away.
    Put(L"Software\\Kept", L"v", L"newer");
    Stop();
    EXPECT_EQ(SetAside(), std::vector<std::string>{cut});
    EXPECT_EQ(ReadBytes(m_backup), whole);
}

TEST_F(RegistryFile, TwoUnloadableFilesAreSetAsideNotLost)
{
    const std::string brokenMain = "<?xml version=\"1.0\"?>\n<key name=\"/\"><dword name=\"x\"></dword></key>\n";
    const std::string brokenBackup = "<key name=\"/\" tstamp=\"0\">\n\t<key name=\"HKEY_CURRENT_USER\"";
    WriteBytes(m_main, brokenMain);
    WriteBytes(m_backup, brokenBackup);
    Start();
    std::vector<std::wstring> log = m_log.Take();
    EXPECT_TRUE(LogCollector::Has(log, L"XML error: #2,38 No value"));
    EXPECT_TRUE(LogCollector::Has(log, L"Starting with empty config"));
    ASSERT_TRUE(Eventually([&] { return Writes() == 1; }));
    Stop();

    const std::vector<std::string> kept = SetAside();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE((kept[0] == brokenMain && kept[1] == brokenBackup) ||
                (kept[1] == brokenMain && kept[0] == brokenBackup));
    EXPECT_NE(ReadBytes(m_main).find("HKEY_CURRENT_CONFIG"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_backup));
}

TEST_F(RegistryFile, FailedWriteLeavesBothFilesAsTheyWere)
{
    HKEY key = StartWithMainAndBackup(L"W");
    ASSERT_NE(key, nullptr);
    const std::string main = ReadBytes(m_main), backup = ReadBytes(m_backup);

    // A directory where the temporary file belongs: it can be neither removed nor made.
    const fs::path temp = m_dir / "vuzerazoze.xml.tmp";
    fs::create_directory(temp);
    WriteBytes(temp / "occupied", "x");
    m_log.Take();
    SetSz(key, L"v", L"3");
    ASSERT_TRUE(Eventually([&] { return gp_regDumper->lastWriteFailed(); }));
    EXPECT_TRUE(LogCollector::Has(m_log.Take(), L"RegDumper: Writing config file " + temp.wstring() + L" failed: "));
    EXPECT_EQ(ReadBytes(m_main), main);
    EXPECT_EQ(ReadBytes(m_backup), backup);

    // The pending change is written once the obstacle is gone, at the latest at the close.
    fs::remove_all(temp);
    RegCloseKey(key);
    Stop();
    EXPECT_NE(ReadBytes(m_main).find("<string name=\"v\">3</string>"), std::string::npos);
    EXPECT_EQ(ReadBytes(m_backup), main);
}

// A write cut short (a file-size limit) is a failed write: it is logged, the temporary is
// removed, and the main file and the backup stay as they were. The limit and the ignored
// SIGXFSZ are a process's own: the test runs its part in a process of its own, this suite
// started anew (a fork of this threaded process could deadlock in the allocator).
constexpr const char* kCutShortRun = "KM_TEST_REGISTRY_CUT_SHORT";

TEST_F(RegistryFile, AWriteCutShortLeavesBothFilesAsTheyWere)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=RegistryFile.AWriteCutShortInAProcessOfItsOwn";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kCutShortRun, "1", 1);
        execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    const bool ended = km_test::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; },
                                          km_test::kProcessWaitMs, 10);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the run of its own did not end";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(RegistryFile, AWriteCutShortInAProcessOfItsOwn)
{
    if (!std::getenv(kCutShortRun))
        GTEST_SKIP() << "run by AWriteCutShortLeavesBothFilesAsTheyWere in a process of its own";
    signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    Start();
    HKEY key = Create(L"Cut");
    SetSz(key, L"v", L"small");
    ASSERT_TRUE(Eventually([&] { return ReadBytes(m_main).find("small") != std::string::npos; }));
    SetSz(key, L"v", L"second");
    ASSERT_TRUE(Eventually([&] { return ReadBytes(m_main).find("second") != std::string::npos; }));
    const std::string main = ReadBytes(m_main), backup = ReadBytes(m_backup);
    const rlimit limit{main.size() + 64, main.size() + 64};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    m_log.Take();
    SetSz(key, L"v", std::wstring(4096, L'x'));
    ASSERT_TRUE(Eventually([&] { return gp_regDumper->lastWriteFailed(); }));
    const std::wstring line = L"RegDumper: Writing config file " + m_main.wstring() + L".tmp failed: ";
    EXPECT_TRUE(LogCollector::Has(m_log.Take(), line));
    EXPECT_EQ(ReadBytes(m_main), main);
    EXPECT_EQ(ReadBytes(m_backup), backup);
    EXPECT_FALSE(fs::exists(m_main.string() + ".tmp"));
}

// A home far deeper than 260 characters: the temporary file beside the main file is
// named at its full length, so the write lands in this directory and nowhere else.
TEST_F(RegistryFile, ADeepDirectoryIsWrittenAndReadAtItsFullPath)
{
    m_dir = m_dir / std::string(100, 'd') / std::string(100, 'e') / std::string(100, 'f');
    ASSERT_TRUE(fs::create_directories(m_dir));
    m_main = m_dir / "vuzerazoze.xml";
    m_backup = m_dir / "vuzerazoze.bak.xml";
    ASSERT_GT(m_main.native().size(), 300u);

    Start();
    Put(L"Deep", L"v", L"kept");
    ASSERT_TRUE(Eventually([&] { return ReadBytes(m_main).find("<string name=\"v\">kept</string>") != std::string::npos; }));
    Stop();
    // The main file (and the backup, when the start-up write came first), no temporary.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "vuzerazoze.xml" || name == "vuzerazoze.bak.xml") << name;
    }

    Start();
    EXPECT_EQ(GetSz(L"Deep", L"v"), L"kept");
}

// A chain of nested keys as a person writes it (no indentation), the deepest holding
// the string value "v".
std::string HandMadeChain(int levels)
{
    std::string text = "<?xml version=\"1.0\"?>\n<key name=\"/\">\n<key name=\"HKEY_CURRENT_USER\">\n";
    for (int level = 3; level <= levels; ++level)
        text += "<key name=\"L" + std::to_string(level) + "\">\n";
    text += "<string name=\"v\">deepest</string>\n";
    for (int level = 1; level <= levels; ++level)
        text += "</key>\n";
    return text;
}

std::wstring ChainPath(int levels)
{
    std::wstring path;
    for (int level = 3; level <= levels; ++level)
        path += L"L" + std::to_wstring(level) + L"\\";
    return path;
}

size_t LongestIndentation(const std::string& text)
{
    size_t longest = 0;
    for (size_t start = 0; start < text.size();) {
        size_t tabs = text.find_first_not_of('\t', start) - start;
        longest = std::max(longest, tabs);
        size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return longest;
}

// Hand-made main files beside a good backup. A file the registry can hold loads and is
// written back as a file that loads again; one nesting keys past the registry's depth is
// refused like any damaged file (the backup is used, the file kept aside, not lost);
// text split by comments and CDATA sections reads whole.
TEST_F(RegistryFile, HandMadeFilesAtTheDepthBoundAndWithSplitText)
{
    const std::string backup =
        "<key name=\"/\"><key name=\"HKEY_CURRENT_USER\"><key name=\"Backup\">"
        "<string name=\"v\">from backup</string></key></key></key>\n";
    const std::string split =
        "<key name=\"/\"><key name=\"HKEY_CURRENT_USER\"><key name=\"Mixed\">\n"
        "<string name=\"v\">x<!-- c -->y<![CDATA[<z>]]>w</string>\n"
        "<dword name=\"d\">0x<!-- split -->1f</dword>\n"
        "<qword name=\"q\">1<![CDATA[0]]></qword>\n"
        "<binary name=\"b\">0<!-- -->1 0<![CDATA[2]]> 3</binary>\n"
        "<multi_string name=\"m\"><string>a<!-- -->b</string><string>c</string></multi_string>\n"
        "</key></key></key>\n";
    struct Case {
        const char* what;
        std::string text;
        const wchar_t* path;  // where "v" is, when the file loads
        const wchar_t* value;
    };
    const std::wstring path512 = ChainPath(512);
    const Case cases[] = {
        {"512 levels", HandMadeChain(512), path512.c_str(), L"deepest"},
        {"513 levels", HandMadeChain(513), nullptr, nullptr},
        {"10000 levels", HandMadeChain(10000), nullptr, nullptr},
        {"comments and CDATA", split, L"Mixed", L"xy<z>w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(m_dir))
            fs::remove_all(entry.path());
        WriteBytes(m_main, c.text);
        WriteBytes(m_backup, backup);
        m_log.Take();
        Start();
        std::vector<std::wstring> log = m_log.Take();
        if (c.path) {
            EXPECT_FALSE(LogCollector::Has(log, L"Trying backup config file"));
            EXPECT_EQ(GetSz(c.path, L"v"), c.value);
        } else {
            EXPECT_TRUE(LogCollector::Has(log, L"Keys nested too deeply"));
            EXPECT_EQ(GetSz(L"Backup", L"v"), L"from backup");
        }
        Put(L"Changed", L"v", L"after");
        Stop();

        const std::string written = ReadBytes(m_main);
        EXPECT_LE(LongestIndentation(written), kRegMaxIndent);
        EXPECT_LT(written.size(), 128u * 1024);
        EXPECT_EQ(SetAside(), c.path ? std::vector<std::string>{} : std::vector<std::string>{c.text});

        m_log.Take();
        Start();
        EXPECT_FALSE(LogCollector::Has(m_log.Take(), L"Trying backup config file")) << "the written file loads";
        EXPECT_EQ(GetSz(L"Changed", L"v"), L"after");
        if (c.path)
            EXPECT_EQ(GetSz(c.path, L"v"), c.value);
        else
            EXPECT_EQ(GetSz(L"Backup", L"v"), L"from backup");
        Stop();
    }

    // The other pieces of split text in the last case, as read back from the written file.
    Start();
    HKEY mixed = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Mixed", 0, 0, &mixed), 0);
    auto query = [&](const wchar_t* name) {
        std::vector<BYTE> data(64);
        DWORD size = static_cast<DWORD>(data.size());
        EXPECT_EQ(RegQueryValueExW(mixed, name, nullptr, nullptr, data.data(), &size), 0) << name;
        data.resize(size);
        return data;
    };
    const DWORD dword = 0x1f;
    const ULONGLONG qword = 0x10;
    const wchar_t multi[] = L"ab\0c\0";
    EXPECT_EQ(query(L"d"), std::vector<BYTE>(reinterpret_cast<const BYTE*>(&dword), reinterpret_cast<const BYTE*>(&dword) + 4));
    EXPECT_EQ(query(L"q"), std::vector<BYTE>(reinterpret_cast<const BYTE*>(&qword), reinterpret_cast<const BYTE*>(&qword) + 8));
    EXPECT_EQ(query(L"b"), (std::vector<BYTE>{0x01, 0x02, 0x03}));
    EXPECT_EQ(query(L"m"), std::vector<BYTE>(reinterpret_cast<const BYTE*>(multi), reinterpret_cast<const BYTE*>(multi) + sizeof multi));
    RegCloseKey(mixed);
}

// A registry whose file would be larger than the loader reads back is not written: the
// main file and the backup stay byte for byte, nothing is left behind, the failure is
// logged, and the next change that fits is written again.
TEST_F(RegistryFile, ATextPastTheLoadLimitIsNotWritten)
{
    HKEY key = StartWithMainAndBackup(L"Big");
    ASSERT_NE(key, nullptr);
    const std::string main = ReadBytes(m_main), backup = ReadBytes(m_backup);
    const int writes = Writes();

    // Three characters a byte: past the limit however it is encoded.
    std::vector<BYTE> huge(kStrLoadMaxBytes / 3 + 1, 0xA5);
    m_log.Take();
    ASSERT_EQ(RegSetValueExW(key, L"huge", 0, REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())), 0);
    ASSERT_TRUE(Eventually([&] { return gp_regDumper->lastWriteFailed(); }));
    EXPECT_TRUE(LogCollector::Has(m_log.Take(), L"RegDumper: Config file " + m_main.wstring() + L" not written"));
    EXPECT_EQ(ReadBytes(m_main), main);
    EXPECT_EQ(ReadBytes(m_backup), backup);
    EXPECT_FALSE(fs::exists(m_main.string() + ".tmp"));

    // Within the limit in characters but not in UTF-8 bytes (a lowered limit keeps it small).
    ASSERT_EQ(RegDeleteValueW(key, L"huge"), 0);
    ASSERT_TRUE(Eventually([&] { return Writes() == writes + 1; }));
    const std::string fitting = ReadBytes(m_main), fittingBackup = ReadBytes(m_backup);
    gp_regDumper->setMaxFileBytes(fitting.size() + 150);
    SetSz(key, L"euro", std::wstring(100, L'\u20AC'));
    ASSERT_TRUE(Eventually([&] { return gp_regDumper->lastWriteFailed(); }));
    RegCloseKey(key);
    Stop();  // the last write is refused too
    EXPECT_EQ(ReadBytes(m_main), fitting);
    EXPECT_EQ(ReadBytes(m_backup), fittingBackup);
    EXPECT_FALSE(fs::exists(m_main.string() + ".tmp"));
}

TEST_F(RegistryFile, WithoutAWriterTheRegistryRunsInMemory)
{
    // A mutex holding the change event's name makes the writer's start fail.
    HANDLE blocker = CreateMutexW(nullptr, FALSE, L"RegistryChangedEvent");
    ASSERT_NE(blocker, nullptr);
    Start();
    CloseHandle(blocker);
    EXPECT_EQ(gp_regDumper, nullptr);
    EXPECT_TRUE(LogCollector::Has(m_log.Take(), L"RegDumper: Cannot create the registry change event"));
    HKEY key = Create(L"Memory");
    SetSz(key, L"v", L"kept");
    RegCloseKey(key);
    EXPECT_EQ(GetSz(L"Memory", L"v"), L"kept");
    EXPECT_EQ(closeRegistry(), 0);
    EXPECT_FALSE(fs::exists(m_main));
}

}  // namespace

/*
 * Tests the per-thread error slot of CKMCException. SetException stores a record only while the
 * slot is empty and deletes a record that arrives later. Passing null empties the slot without
 * deleting what it held. GetException reads the slot, and ClearException empties it, returning 1
 * if something was there and 0 if not. CountedException counts live records to show which ones get
 * deleted. The fixture clears the slot around each test, so no record carries over on the shared
 * test thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/kmc_exception.h"

namespace {

// Counts how many records are alive, to see which ones the slot deletes.
class CountedException : public CKMCException {
public:
    explicit CountedException(const wchar_t* text) : CKMCException(CString(text)) { ++s_alive; }
    ~CountedException() { --s_alive; }
    static inline int s_alive = 0;
};

class KMCExceptionSlot : public ::testing::Test {
protected:
    void SetUp() override { CKMCException::ClearException(); }
    void TearDown() override { CKMCException::ClearException(); }
};

TEST_F(KMCExceptionSlot, FirstErrorWinsUntilCleared)
{
    EXPECT_EQ(tlserr, 0);
    EXPECT_EQ(CKMCException::ClearException(), 0);
    EXPECT_EQ(CKMCException::GetException(), nullptr);

    CKMCException* first = new CKMCException(CString(L"recv failed"));
    CKMCException::SetException(first);
    // The slot already holds first, so this record is dropped and the first error stays.
    CKMCException::SetException(new CKMCException(CString(L"send failed")));
    ASSERT_EQ(CKMCException::GetException(), first);
    EXPECT_EQ(CKMCException::GetException()->GetMessageW(), L"recv failed");

    EXPECT_EQ(CKMCException::ClearException(), 1);
    EXPECT_EQ(CKMCException::GetException(), nullptr);

    // A record built from a code alone has an empty message.
    CKMCException::SetException(new CKMCException(static_cast<DWORD>(10054)));
    ASSERT_NE(CKMCException::GetException(), nullptr);
    EXPECT_EQ(CKMCException::GetException()->GetCode(), 10054u);
    EXPECT_TRUE(CKMCException::GetException()->GetMessageW().IsEmpty());
}

TEST_F(KMCExceptionSlot, TheLosingRecordIsDeletedAndNullDetaches)
{
    CountedException* first = new CountedException(L"first");
    CKMCException::SetException(first);
    CKMCException::SetException(new CountedException(L"second"));
    // Only first is still alive, which shows the losing record was deleted when it was refused.
    EXPECT_EQ(CountedException::s_alive, 1);

    // Null empties the slot but leaves the record to its holder.
    CKMCException::SetException(nullptr);
    EXPECT_EQ(CKMCException::GetException(), nullptr);
    EXPECT_EQ(CountedException::s_alive, 1);
    delete first;
    EXPECT_EQ(CountedException::s_alive, 0);
}

TEST_F(KMCExceptionSlot, EachThreadHasItsOwnSlot)
{
    CKMCException::SetException(new CKMCException(CString(L"main thread")));
    bool otherSawNothing = false;
    CString otherMessage;
    std::thread other([&] {
        otherSawNothing = CKMCException::GetException() == nullptr;
        CKMCException::SetException(new CKMCException(CString(L"worker")));
        otherMessage = CKMCException::GetException()->GetMessageW();
        // Left pending on purpose: the thread's end frees it.
    });
    other.join();
    // A new thread starts with its own empty slot, and its record never shows up on the main
    // thread.
    EXPECT_TRUE(otherSawNothing);
    EXPECT_EQ(otherMessage, L"worker");
    ASSERT_NE(CKMCException::GetException(), nullptr);
    EXPECT_EQ(CKMCException::GetException()->GetMessageW(), L"main thread");
}

}  // namespace

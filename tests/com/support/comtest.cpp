/*
 * Supplies the message pump, allocation count and error helper that the tests share, and the
 * program's entry point. A global spy keeps the addresses of the blocks that COM's task allocator
 * hands out and drops each one when it is freed, so the count is the size of that set. The set is
 * locked because blocks may be made and freed on several threads. The apartment is entered before
 * the spy is registered and lasts until the tests have run.
 */
#include "comtest.h"

#include "automation/com/apartment.h"
#include "automation/error.h"
#include "automation/text.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_set>

namespace automation {

void PrintTo(const Variant &value, std::ostream *out)
{
    *out << value.debugString();
}

} // namespace automation

namespace comtest {

namespace {

// Counts the task allocator's blocks that were made while it watched.
class AllocationSpy final : public IMallocSpy {
public:
    long live()
    {
        std::lock_guard lock(mutex_);
        return long(blocks_.size());
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
            *out = static_cast<IMallocSpy *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The spy is a global object that no reference count may delete, so the counts are fixed.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void *STDMETHODCALLTYPE PostAlloc(void *block) override
    {
        if (block) {
            std::lock_guard lock(mutex_);
            blocks_.insert(block);
        }
        return block;
    }
    // Blocks made before the spy was registered arrive with `spied` false and were not counted.
    // The address is dropped here because PostFree does not receive it.
    void *STDMETHODCALLTYPE PreFree(void *block, BOOL spied) override
    {
        if (spied) {
            std::lock_guard lock(mutex_);
            blocks_.erase(block);
        }
        return block;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    // Reallocation may move a block, so the old address leaves the set here and PostRealloc adds
    // the new one. With a null block nothing is dropped, and the result counts as a new block.
    SIZE_T STDMETHODCALLTYPE PreRealloc(void *block, SIZE_T size, void **newBlock, BOOL spied) override
    {
        if (spied && block) {
            std::lock_guard lock(mutex_);
            blocks_.erase(block);
        }
        *newBlock = block;
        return size;
    }
    void *STDMETHODCALLTYPE PostRealloc(void *block, BOOL) override
    {
        if (block) {
            std::lock_guard lock(mutex_);
            blocks_.insert(block);
        }
        return block;
    }
    void *STDMETHODCALLTYPE PreGetSize(void *block, BOOL) override { return block; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void *STDMETHODCALLTYPE PreDidAlloc(void *block, BOOL) override { return block; }
    int STDMETHODCALLTYPE PostDidAlloc(void *, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    std::mutex mutex_;
    std::unordered_set<void *> blocks_;
};

// Registered for the whole run, never revoked: blocks made under it may
// outlive any test.
AllocationSpy spy;

} // namespace

bool pumpUntil(const std::function<bool()> &done, unsigned limitMs)
{
    const ULONGLONG end = GetTickCount64() + limitMs;
    for (;;) {
        pumpPending();
        // Tested after pumping and before the deadline, so even a limit of 0 dispatches the queued
        // messages and tests once.
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        // Waits for at most 50 ms, so that a condition which comes true without a message is still
        // noticed; with 20 ms left it waits 20. MWMO_INPUTAVAILABLE also wakes it for messages
        // that were already in the queue.
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(std::min<ULONGLONG>(end - now, 50)), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

void pumpPending()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

long allocations()
{
    return spy.live();
}

bool bstrCacheOff()
{
    // With no buffer the call returns the size needed, terminator included, or 0 if the variable
    // is not set. A value of 1 gives 2, and so does a value of 0: the content is not looked at.
    return GetEnvironmentVariableW(L"OANOCACHE", nullptr, 0) != 0;
}

std::int32_t errorOf(const std::function<void()> &f, std::u16string *description)
{
    // Other exceptions pass through to the caller. `description` keeps its old content when `f`
    // raises nothing.
    try {
        f();
    } catch (const automation::AutomationError &e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

std::string utf8(std::u16string_view text)
{
    return automation::toUtf8(text);
}

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace comtest

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    automation::com::Apartment apartment;
    if (FAILED(CoRegisterMallocSpy(&comtest::spy))) {
        std::fprintf(stderr, "cannot watch COM's task allocator\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}

// The lock interface of the emulation layer and its scoped holder.
#pragma once

class ILockable {
public:
    virtual void Lock() const = 0;
    virtual void Unlock() const = 0;
    virtual ~ILockable() = default;
};

// Holds an ILockable for one scope.
class LockableGuard {
public:
    explicit LockableGuard(const ILockable& lockable) : m_lockable(lockable) { m_lockable.Lock(); }
    ~LockableGuard() { m_lockable.Unlock(); }
    LockableGuard(const LockableGuard&) = delete;
    LockableGuard& operator=(const LockableGuard&) = delete;

private:
    const ILockable& m_lockable;
};

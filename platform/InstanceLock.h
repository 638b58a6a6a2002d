#pragma once

#include <QString>

// A per-user lock with a name, probed and taken without waiting. The kernel drops it when the process
// ends, however it ends.
class InstanceLock {
public:
    explicit InstanceLock(QString name) : name_(std::move(name)) {}
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; false when another process holds it. A lock that
    // cannot be set up at all (no private folder to put it in) lets the program run unguarded.
    bool tryAcquire();
    void release();

    // The folder the lock file lives in: the user's runtime folder, or a private folder of the user's
    // under the temp folder.
    static QString lockFolder();

private:
    QString name_;
    int fd_ = -1;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

// The owner of the selection did not answer a request within the time allowed.
struct SelectionNoAnswer {};

// The CLIPBOARD selection on a connection of our own to the X server: the offered targets, their data
// (also in increments), who owns it since when, and the emptying of one ownership only.
class X11Selection {
public:
    // Which ownership of the selection a read saw. `serial` counts every change of owner this
    // connection has been told of; `time` is the server's last-change time of that ownership.
    struct Stamp {
        std::uint32_t owner = 0;
        std::uint32_t time = 0;
        bool timeKnown = false;
        std::uint64_t serial = 0;
    };

    // Null when there is no X display or it lacks the XFixes extension.
    static std::unique_ptr<X11Selection> open(int timeoutMs);
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    // Brings the ownership up to date with the server and returns it.
    Stamp stamp();

    // Throw SelectionNoAnswer when the owner is silent; data() gives nothing when the owner refuses.
    QStringList targets();
    std::optional<QByteArray> data(const QString& target);

    // Gives up the selection on behalf of the ownership in `read`; a later owner keeps it.
    void clear(const Stamp& read);

private:
    struct Impl;
    explicit X11Selection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

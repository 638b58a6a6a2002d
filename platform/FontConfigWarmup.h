#pragma once

#include <thread>

// Reads the system's font configuration on another core while the application object starts: it is the
// largest part of the work before the window can be shown, and Qt would otherwise do it on the spot.
class FontConfigWarmup {
public:
    FontConfigWarmup();
    ~FontConfigWarmup() { wait(); }
    FontConfigWarmup(const FontConfigWarmup&) = delete;
    FontConfigWarmup& operator=(const FontConfigWarmup&) = delete;

    // Returns once the configuration is read; call before the first text is measured.
    void wait() {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

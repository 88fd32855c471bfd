#pragma once

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

// While it lives, no file this process writes may grow past `bytes`: a write
// that would is cut short there, and the next one fails with EFBIG ("File too
// large"), as on a disk that fills up mid-write.
class ProcessFileSizeCap {
public:
    explicit ProcessFileSizeCap(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = saved_;
        capped.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &capped) != 0)
            throw std::runtime_error("setrlimit(RLIMIT_FSIZE) failed");
    }
    ~ProcessFileSizeCap()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    ProcessFileSizeCap(const ProcessFileSizeCap&) = delete;
    ProcessFileSizeCap& operator=(const ProcessFileSizeCap&) = delete;

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = nullptr;
};

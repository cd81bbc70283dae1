#pragma once

// A deadline for a step that could hang: when the step has not finished in time, the whole test
// program ends with a message naming it, so a regression fails instead of hanging CTest.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace qvtest
{

class Watchdog
{
public:
    Watchdog (std::string stepName, int timeoutMs)
        : name (std::move (stepName)),
          thread ([this, timeoutMs]
          {
              std::unique_lock<std::mutex> lock (mutex);
              if (! finished.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return done; }))
              {
                  std::fprintf (stderr, "\nWatchdog: \"%s\" did not finish within %d ms\n", name.c_str(), timeoutMs);
                  std::fflush (stderr);
                  std::_Exit (3);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    std::string name;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

} // namespace qvtest

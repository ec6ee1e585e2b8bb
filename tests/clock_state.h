// The clock's state as the program under test sees it, for the cases whose
// lines depend on it (a STAMP sender's one-way delays): on Linux the kernel
// says whether it is synchronised, or, natively, the fault shim chooses
// (KORRAPIN_CLOCK), so that a case sees both forms; Windows never says so.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/timex.h>
#include <vector>

#include "harness.h"

// Whether the program takes its clock to be synchronised, as it reads the
// kernel's state, under the shim's choice where one is set.
inline bool ProgramClockSynchronised()
{
    if (OnWindows())
        return false;
    const char* chosen = std::getenv("KORRAPIN_CLOCK");
    if (chosen != nullptr && std::getenv("LD_PRELOAD") != nullptr)
        return std::string(chosen) == "synchronised";
    timex clock = {};
    int state = adjtimex(&clock);
    return state >= 0 && state != TIME_ERROR && (clock.status & STA_UNSYNC) == 0;
}

// The clock states a case runs under: both, where the shim can choose
// (the native program), else the machine's own ("" leaves it be).
inline std::vector<std::string> ClockStates()
{
    if (!OnWindows() && !UnderEmulator())
        return {"synchronised", "unsynchronised"};
    return {""};
}

// Puts the program's clock in the state for the runs that follow (the shim
// preloaded, as the fault cases do), or leaves it be; undone on scope exit.
class ClockState {
  public:
    explicit ClockState(const std::string& state) : set_(!state.empty())
    {
        if (!set_)
            return;
        setenv("KORRAPIN_CLOCK", state.c_str(), 1);
        setenv("LD_PRELOAD", FAULT_SHIM, 1);
    }
    ~ClockState()
    {
        if (set_) {
            unsetenv("KORRAPIN_CLOCK");
            unsetenv("LD_PRELOAD");
        }
    }
    ClockState(const ClockState&) = delete;
    ClockState& operator=(const ClockState&) = delete;

  private:
    bool set_;
};

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/linux.h"

namespace platform::linux_os {

namespace {

// From linux/ioprio.h, which older C libraries do not wrap.
constexpr int kIoprioWhoProcess = 1;  // a single thread, by its id
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;

}  // namespace

// The nearest Linux match for the background QoS class with throttled disk
// I/O: nice 19 for this thread alone, and the idle I/O class, which gets the
// disk only when nobody else wants it. Failures leave the thread as it was.
void set_thread_background() {
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19);
  (void)::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, kIoprioClassIdle << kIoprioClassShift);
}

void set_thread_name(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

}  // namespace platform::linux_os

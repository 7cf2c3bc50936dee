#include "uConfine.h"

#include "uDecoderProtocol.h"

#include <seccomp.h>

#include <fcntl.h>
#include <linux/prctl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

void Refused(uint32_t layer, uint32_t& missing, int& error) {
  if (missing == 0) error = errno;
  missing |= layer;
}

bool SetLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  return setrlimit(resource, &limit) == 0;
}

struct TFilterFree {
  void operator()(void* filter) const { seccomp_release(filter); }
};

// The allow-list. Every call here is one the readers, Qt's image plugins,
// libtiff, OpenEXR, glibc's allocator or its threads make while a picture is
// decoded; the reason stands beside it. Anything else kills the process.
bool LoadFilter(int channelFd) {
  std::unique_ptr<void, TFilterFree> filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
  if (!filter) return false;
  scmp_filter_ctx f = filter.get();
  bool ok = true;
  const auto allow = [&](int call) { ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, call, 0) == 0; };
  const auto allowIf = [&](int call, scmp_arg_cmp cmp) {
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, call, 1, cmp) == 0;
  };

  // Reading the input: the readers read and seek the descriptor they were
  // given (and copies of it); nothing can open another file to read.
  for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(preadv), SCMP_SYS(lseek)})
    allow(call);
  // Its size and kind (fstat, and glibc's fstat through newfstatat/statx).
  for (int call : {SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx)}) allow(call);
  // Copies of the input for the readers that take their own descriptor,
  // closing them, and fcntl for the result's seals and descriptor flags.
  for (int call : {SCMP_SYS(dup), SCMP_SYS(close), SCMP_SYS(fcntl)}) allow(call);
  // Shrinking the result's memfd to the picture (the file-size limit of 0
  // refuses any growth).
  allow(SCMP_SYS(ftruncate));

  // Memory: glibc's allocator (brk, mmap, munmap, mremap, madvise for huge
  // pages and populating), and mprotect for thread stacks' guard pages and
  // malloc's arenas. Nothing may be mapped executable.
  for (int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise)}) allow(call);
  allowIf(SCMP_SYS(mmap), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  allowIf(SCMP_SYS(mprotect), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));

  // Threads for the readers that split rows among cores, and OpenEXR's pool:
  // clone for threads only (never a new process), their futexes, robust lists
  // and restartable sequences, their names, and how many cores there are.
  // glibc tries clone3 first, whose flags seccomp cannot see: it is told
  // clone3 does not exist and falls back to clone.
  allowIf(SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
  ok = ok && seccomp_rule_add(f, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  for (int call : {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
                   SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid), SCMP_SYS(getpid)})
    allow(call);
  allowIf(SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME));
  // Signal masks around thread creation, and abort()'s own SIGABRT, so that
  // a reader's assertion ends as an abort, not as a broken confinement.
  for (int call : {SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn)}) allow(call);
  allowIf(SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid())));
  // Clocks and sleeping in thread pools; random bytes for Qt's hash seeds;
  // the memory size glibc's qsort asks before it sorts a large array.
  for (int call : {SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep),
                   SCMP_SYS(getrandom), SCMP_SYS(sysinfo)})
    allow(call);

  // Answering: the result on the channel, a library's warning on stderr.
  allowIf(SCMP_SYS(sendmsg), SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(channelFd)));
  allowIf(SCMP_SYS(write), SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO));
  allowIf(SCMP_SYS(writev), SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO));
  for (int call : {SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(restart_syscall)}) allow(call);

  return ok && seccomp_load(f) == 0;
}

}  // namespace

uint32_t Confine(const TConfinement& confinement, int& error) {
  uint32_t missing = 0;
  error = 0;
  const auto leftOff = [&](uint32_t layer) {
    if (!(confinement.LeaveOff & layer)) return false;
    errno = EPERM;
    return true;
  };
  // A crash dumps no core: it would only make the viewer wait for it.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  bool limited = SetLimit(RLIMIT_FSIZE, 0) && SetLimit(RLIMIT_CORE, 0);
  if (confinement.AddressSpace) limited = SetLimit(RLIMIT_AS, confinement.AddressSpace) && limited;
  // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
  if (confinement.CpuSeconds) {
    const rlimit cpu{confinement.CpuSeconds, confinement.CpuSeconds + 1};
    limited = setrlimit(RLIMIT_CPU, &cpu) == 0 && limited;
  }
  if (!limited) Refused(Decoder::kLayerLimits, missing, error);
  if (leftOff(Decoder::kLayerNoNewPrivs) || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    Refused(Decoder::kLayerNoNewPrivs, missing, error);
  if (leftOff(Decoder::kLayerSeccomp) || !LoadFilter(confinement.ChannelFd))
    Refused(Decoder::kLayerSeccomp, missing, error);
  return missing;
}

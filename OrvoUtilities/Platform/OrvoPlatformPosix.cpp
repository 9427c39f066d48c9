/*
 * The POSIX side of the platform layer: files are read, created, copied and written through raw
 * descriptors; threads start behind a gate; events are a flag under a mutex; text is formatted in
 * the "C" locale. OpenExisting marks pipe and socket descriptors with kPipeHandleBit, and
 * PlatformWriteFile and PlatformCloseFile strip it again. A thread from
 * PlatformThreadCreateSuspended waits on its ThreadRecord until PlatformThreadResume opens the
 * gate. PlatformThreadClose opens the gate with a cancel flag if it was never resumed, then joins
 * and frees the record.
 */
#include "OrvoPlatform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace OrvoInternal {

namespace {
// Handles of pipes and sockets carry this bit: a write to one whose reader has gone must give
// an error, not end the process with SIGPIPE. File descriptors stay far below it.
constexpr PlatformFileHandle kPipeHandleBit = PlatformFileHandle{1} << 30;
}  // namespace

// Counts 100000 ticks per second of the steady clock. One second is 100000 ticks.
std::int32_t PlatformClockTicks() {
  using namespace std::chrono;
  auto ticks = duration_cast<duration<long long, std::ratio<1, 100000>>>(
                   steady_clock::now().time_since_epoch())
                   .count();
  // Only the low 32 bits are kept, so the count wraps every 2^32 ticks, about 11.9 hours. Callers
  // should compare differences, not absolute values.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks));
}

bool PlatformFileExists(const char* path) {
  struct stat st {};
  // lstat looks at a link itself, so a link whose target is missing still counts as existing. A
  // null path gives false.
  return path && ::lstat(path, &st) == 0;
}

bool PlatformCopyFile(const char* from, const char* to, bool failIfExists) {
  if (!from || !to) return false;
  int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  // Only a regular source is copied. Folders, devices and pipes give false.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // The target is emptied only once it is known not to be the source itself (the same path,
  // a link or another name of it): truncating it first would destroy the data to be copied.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
  // O_CREAT's mode 0644, less the umask, applies only to a newly made target. A target that
  // already exists keeps its mode and, until the check below, its content.
  int out = ::open(to, flags, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  struct stat target {};
  // The same device and inode means the target is the source. A target that is not a regular file,
  // such as a device, is written to without being truncated.
  if (::fstat(out, &target) != 0 || (target.st_dev == st.st_dev && target.st_ino == st.st_ino) ||
      (S_ISREG(target.st_mode) && ::ftruncate(out, 0) != 0)) {
    ::close(in);
    ::close(out);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      // write may take fewer bytes than asked, so the rest of the chunk is written again until it
      // is all out or a call fails or writes nothing.
      ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put <= 0) {
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  ::close(in);
  // A failing close can report a write error that was deferred, so it also makes the copy fail.
  if (::close(out) != 0) ok = false;
  return ok;
}

// NotFound for a null path or a missing name, Unreadable for other open or stat failures,
// NotRegular for anything but a regular file. Only Opened leaves file and size set.
PlatformOpenResult PlatformOpenRegularFile(const char* path, PlatformFileHandle& file,
                                           std::uint64_t& size) {
  file = -1;
  if (!path) return PlatformOpenResult::NotFound;
  // Non-blocking, so that opening a pipe without a writer returns at once; the type check
  // below turns it away before any read.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // ENOTDIR, where a part of the path is not a folder, is also reported as NotFound.
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? PlatformOpenResult::NotFound
                                               : PlatformOpenResult::Unreadable;
  struct stat st {};
  const PlatformOpenResult result = ::fstat(fd, &st) != 0  ? PlatformOpenResult::Unreadable
                                    : !S_ISREG(st.st_mode) ? PlatformOpenResult::NotRegular
                                                           : PlatformOpenResult::Opened;
  if (result != PlatformOpenResult::Opened) {
    ::close(fd);
    return result;
  }
  file = fd;
  // The size is taken at open time; the file may still grow or shrink afterwards.
  size = static_cast<std::uint64_t>(st.st_size);
  return result;
}

// Returns the byte count, 0 at end of file, or -1 with errno set. Interrupted reads are retried.
long long PlatformReadFile(PlatformFileHandle file, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(file), buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

void PlatformCloseFile(PlatformFileHandle file) {
  // The pipe bit is stripped first, since it is not part of the descriptor.
  if (file >= 0) ::close(static_cast<int>(file & ~kPipeHandleBit));
}

namespace {

// New files get these mode bits less the process's umask, as fopen gives them.
constexpr mode_t kNewFileMode = 0666;

struct ErrnoReason {
  int error;
  const char* text;
};
constexpr ErrnoReason kErrnoReasons[] = {
    {ENOENT, "no such folder"},
    {ENOTDIR, "a part of the path is not a folder"},
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {ENAMETOOLONG, "the name is too long"},
    {EROFS, "a read-only file system"},
    {ENOSPC, "no space left on the device"},
    {EDQUOT, "the disk quota is exhausted"},
    {EISDIR, "a folder stands there"},
    {ENXIO, "nothing reads from it"},
    {ELOOP, "too many symbolic links in the path"},
    {EMFILE, "too many open files"},
    {ENFILE, "too many open files"},
    {ETXTBSY, "the file is busy"},
    {EBUSY, "the file is busy"},
};

// Unknown codes are formatted into a thread-local buffer, which the next unknown code on the same
// thread overwrites.
const char* ReasonOf(int error) {
  for (const ErrnoReason& r : kErrnoReasons)
    if (r.error == error) return r.text;
  thread_local char text[40];
  std::snprintf(text, sizeof text, "system error %d", error);
  return text;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// What stands at a taken name: a regular file or a link keeps it; a device or a pipe is opened
// as it is when it takes writes.
PlatformCreateResult OpenExisting(const char* path, PlatformFileHandle& file, const char*& reason) {
  struct stat st {};
  // lstat rather than stat, so a link is judged as a link and not by its target.
  if (::lstat(path, &st) != 0) {
    // Gone again since: the caller's next try finds the name free or taken anew.
    reason = ReasonOf(errno);
    return errno == ENOENT ? PlatformCreateResult::Taken : PlatformCreateResult::Failed;
  }
  // A regular file or a link is not opened. Taken leaves the choice of another name to the caller.
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return PlatformCreateResult::Taken;
  if (S_ISDIR(st.st_mode)) {
    reason = ReasonOf(EISDIR);
    return PlatformCreateResult::Refused;
  }
  // Non-blocking, so that a pipe without a reader is refused at once instead of waiting.
  const int fd = OpenRetrying(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) {
    reason = ReasonOf(errno);
    return PlatformCreateResult::Refused;
  }
  struct stat opened {};
  // The name can change between lstat and open. A regular file found now is treated as taken.
  if (::fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode)) {
    ::close(fd);
    return PlatformCreateResult::Taken;  // replaced by a regular file meanwhile
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Blocking mode is restored, so later writes wait for room instead of failing with EAGAIN.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const bool pipe = S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode);
  // For example, descriptor 5 on a pipe becomes 5 | (1 << 30). PlatformWriteFile reads the bit
  // back.
  file = fd | (pipe ? kPipeHandleBit : 0);
  return PlatformCreateResult::Special;
}

ssize_t WriteOnce(int fd, const char* data, std::size_t size, bool pipe) {
  if (!pipe) return ::write(fd, data, size);
  // SIGPIPE held back on this thread for the write; one that the write raised is taken away
  // again, so the caller sees EPIPE instead.
  sigset_t pipeSignal, previous, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigpending(&pending);
  // A SIGPIPE that was already pending did not come from this write, so it is left for its own
  // delivery and not consumed below.
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t put = ::write(fd, data, size);
  const int error = errno;
  if (put < 0 && error == EPIPE && !wasPending) {
    const timespec now{0, 0};
    // A zero timeout takes the pending SIGPIPE off the queue without waiting. Only interrupted
    // calls are repeated.
    while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The mask calls and sigtimedwait may change errno, so the write's own error is put back for the
  // caller.
  errno = error;
  return put;
}

}  // namespace

// O_EXCL with O_NOFOLLOW only ever makes a new name and never follows a link. When the name
// already exists (EEXIST), OpenExisting decides between Taken, Refused and Special.
PlatformCreateResult PlatformCreateFile(const char* path, PlatformFileHandle& file,
                                        const char*& reason) {
  file = -1;
  reason = "";
  // An empty or null path is reported like a missing folder, through ENOENT.
  if (!path || !*path) {
    reason = ReasonOf(ENOENT);
    return PlatformCreateResult::Failed;
  }
  const int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                              kNewFileMode);
  if (fd >= 0) {
    file = fd;
    return PlatformCreateResult::Created;
  }
  if (errno == EEXIST) return OpenExisting(path, file, reason);
  reason = ReasonOf(errno);
  return PlatformCreateResult::Failed;
}

bool PlatformWriteFile(PlatformFileHandle file, const char* data, std::size_t size) {
  if (file < 0) return false;
  const bool pipe = (file & kPipeHandleBit) != 0;
  const int fd = static_cast<int>(file & ~kPipeHandleBit);
  // Interrupted writes are retried. A write of zero bytes or an error ends the loop with false,
  // leaving part of the data written.
  while (size > 0) {
    const ssize_t put = WriteOnce(fd, data, size, pipe);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

const char* PlatformGetEnv(const char* name) {
  return name ? std::getenv(name) : nullptr;
}

PlatformDate PlatformLocalDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0. For example, tm_year 124 and tm_mon 0 give year
  // 2024, month 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

namespace {
#if defined(__APPLE__)
constexpr const char* kModuleSuffix = ".dylib";
#else
constexpr const char* kModuleSuffix = ".so";
#endif
}  // namespace

void* PlatformLoadModule(const char* name) {
  if (!name) return nullptr;
  // A bare file name: dlopen searches the loader's path, never the current directory.
  const std::string file = std::string("lib") + name + kModuleSuffix;
  // RTLD_NOW resolves every symbol at load, so a missing one fails here and not at a later call.
  // RTLD_LOCAL keeps the module's symbols from resolving other modules' references.
  return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

PlatformRounding PlatformGetRounding() {
  switch (std::fegetround()) {
    case FE_DOWNWARD:
      return PlatformRounding::Down;
    case FE_UPWARD:
      return PlatformRounding::Up;
    case FE_TOWARDZERO:
      return PlatformRounding::TowardZero;
    default:
      // Any mode not matched above is reported as Nearest.
      return PlatformRounding::Nearest;
  }
}

bool PlatformSetRounding(PlatformRounding mode) {
  int flag = FE_TONEAREST;
  switch (mode) {
    case PlatformRounding::Nearest:
      flag = FE_TONEAREST;
      break;
    case PlatformRounding::Down:
      flag = FE_DOWNWARD;
      break;
    case PlatformRounding::Up:
      flag = FE_UPWARD;
      break;
    case PlatformRounding::TowardZero:
      flag = FE_TOWARDZERO;
      break;
  }
  // fesetround returns 0 only when the mode was applied.
  return std::fesetround(flag) == 0;
}

const char* PlatformFindBytes(const char* text, std::size_t n, const char* what, std::size_t m) {
  // An empty pattern gives nullptr, where memmem would return text itself.
  if (!m) return nullptr;
  return static_cast<const char*>(::memmem(text, n, what, m));
}

namespace {
locale_t CLocale() {
  // Made once, with thread-safe static initialisation, and kept for the life of the process.
  static locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}
}  // namespace

int PlatformFormatV(char* buffer, std::size_t size, const char* format, va_list args) {
  // uselocale switches only the calling thread, so other threads keep their locale while this one
  // formats with '.' as the decimal separator.
  locale_t previous = ::uselocale(CLocale());
  int n = std::vsnprintf(buffer, size, format, args);
  ::uselocale(previous);
  return n;
}

int PlatformFormat(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = PlatformFormatV(buffer, size, format, args);
  va_end(args);
  return n;
}

namespace {
// The gate between the creating thread and the new one. Every field is read and written under
// mutex, except thread, which only the owner touches.
struct ThreadRecord {
  std::mutex mutex;
  std::condition_variable changed;
  bool idKnown = false;
  bool released = false;   // the gate is open
  bool cancelled = false;  // released without running the function
  std::uint32_t id = 0;
  std::thread thread;
};
}  // namespace

std::uint32_t PlatformCurrentThreadId() {
  return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

void* PlatformThreadCreateSuspended(PlatformThreadFunction function, void* data,
                                    std::uint32_t* id) {
  if (!function) return nullptr;
  auto* record = new ThreadRecord;
  try {
    // The lambda holds only the record pointer. The record stays valid because PlatformThreadClose
    // joins the thread before deleting it.
    record->thread = std::thread([record, function, data] {
      bool run;
      {
        std::unique_lock lock(record->mutex);
        record->id = PlatformCurrentThreadId();
        record->idKnown = true;
        record->changed.notify_all();
        record->changed.wait(lock, [record] { return record->released; });
        run = !record->cancelled;
      }
      if (run) function(data);
    });
  } catch (...) {
    delete record;
    return nullptr;
  }
  std::unique_lock lock(record->mutex);
  // The wait ensures the thread has stored its id before *id is filled in.
  record->changed.wait(lock, [record] { return record->idKnown; });
  if (id) *id = record->id;
  // The handle is the record itself. Only PlatformThreadClose frees it.
  return record;
}

void PlatformThreadResume(void* thread) {
  auto* record = static_cast<ThreadRecord*>(thread);
  if (!record) return;
  std::lock_guard lock(record->mutex);
  record->released = true;
  record->changed.notify_all();
}

bool PlatformThreadWaitAll(void* const* threads, int count) {
  if (!threads) return false;
  // One null handle rejects the whole set before any thread is joined.
  for (int i = 0; i < count; ++i)
    if (!threads[i]) return false;
  for (int i = 0; i < count; ++i) {
    auto* record = static_cast<ThreadRecord*>(threads[i]);
    // joinable makes a repeated wait on an already joined thread return at once.
    if (record->thread.joinable()) record->thread.join();
  }
  return true;
}

void PlatformThreadClose(void* thread) {
  auto* record = static_cast<ThreadRecord*>(thread);
  if (!record) return;
  {
    std::lock_guard lock(record->mutex);
    // A thread already released is left to run its function. Only one still at the gate is
    // cancelled.
    if (!record->released) {
      record->cancelled = true;
      record->released = true;
      record->changed.notify_all();
    }
  }
  if (record->thread.joinable()) record->thread.join();
  delete record;
}

int PlatformProcessorCount() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when the count is unknown; at least 1 is reported.
  return n ? static_cast<int>(n) : 1;
}

void PlatformThreadYield() {
  std::this_thread::yield();
}

// A manual-reset event: set stays true, and every Wait returns at once, until Reset.
struct PlatformEvent::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool set = false;
};

PlatformEvent::PlatformEvent() : m_state(new State) {}
PlatformEvent::~PlatformEvent() {
  delete m_state;
}

void PlatformEvent::Set() {
  std::lock_guard lock(m_state->mutex);
  m_state->set = true;
  m_state->changed.notify_all();
}

void PlatformEvent::Reset() {
  std::lock_guard lock(m_state->mutex);
  m_state->set = false;
}

void PlatformEvent::Wait() {
  std::unique_lock lock(m_state->mutex);
  // The predicate covers spurious wakeups and returns at once when the event is already set.
  m_state->changed.wait(lock, [this] { return m_state->set; });
}

void PlatformAssertFail(const char* expression, const char* file, unsigned int line,
                        const char* function) {
  // Same text as the C runtime's failed assert, also in builds where assert is compiled out.
  std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, expression);
  std::fflush(stderr);
  // stderr is flushed first so the message is written before abort ends the process.
  std::abort();
}

void PlatformBreakpoint() {
  // Without a debugger attached, SIGTRAP's default action ends the process.
  std::raise(SIGTRAP);
}

}  // namespace OrvoInternal

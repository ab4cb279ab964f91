#include "platform/host/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host/path_kind.h"
#include "platform/host/paths.h"

namespace {

ReplaceFaultHook fault_hook = nullptr;  // a test seam (file_replace.h)

int injected(const char* step) { return fault_hook ? fault_hook(step) : 0; }

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The fresh file's name: a dot, the target's name and a unique ending, the target's name cut
// (at a whole UTF-8 character) when the three would be longer than the folder takes, so that a
// file whose name is of the longest kind can still be replaced.
std::string fresh_file_pattern(const std::string& target) {
  const std::string folder = folder_of(target);
  std::string base = base_of(target);
  constexpr size_t ADDED = 8;  // "." and ".XXXXXX"
  const long name_max = name_max_in(folder.c_str());
  const size_t room = name_max > long(ADDED) ? size_t(name_max) - ADDED : 1;
  if (base.size() > room) {
    size_t n = room;
    while (n > 1 && (uint8_t(base[n]) & 0xC0) == 0x80) n--;
    base.resize(n);
  }
  return folder + "/." + base + ".XXXXXX";
}

int fail(FileReplacement& r, int error) {
  r.error = error;
  replace_file_abort(r);
  return -1;
}

}  // namespace

void set_replace_fault_hook(ReplaceFaultHook hook) { fault_hook = hook; }

std::string replacement_target(const char* path) {
  std::string current = path;
  // A chain of links, each relative to the folder of the link; a loop ends the walk.
  for (int depth = 0; depth < 40; depth++) {
    struct stat st;
    // A name that does not exist is returned too, so a link to nothing yields the file to be
    // created.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buf[4096];
    const ssize_t n = ::readlink(current.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return current;
    buf[n] = 0;
    // A relative link is read from its own folder: /a/cur pointing to v2/x becomes /a/v2/x.
    current = buf[0] == '/' ? std::string(buf) : folder_of(current) + "/" + buf;
  }
  return current;
}

int replace_file_begin(FileReplacement& r, const char* path) {
  r.target = replacement_target(path);
  r.temp.clear();
  r.fd.reset();
  r.error = 0;
  mode_t mode = 0;
  struct stat st;
  if (::stat(r.target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(r, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // A file its owner made read-only is not to be overwritten, though the folder would let
    // a rename replace it: refused as writing it in place would be.
    if (::faccessat(AT_FDCWD, r.target.c_str(), W_OK, AT_EACCESS) != 0) return fail(r, errno);
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return fail(r, errno);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string buf = fresh_file_pattern(r.target);
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return fail(r, errno);
  r.temp = buf;
  r.fd.reset(fd);
  if (::fchmod(fd, mode) != 0) return fail(r, errno);
  return 0;
}

int replace_file_write(FileReplacement& r, const void* data, size_t n) {
  if (!r.fd) return fail(r, r.error ? r.error : EBADF);
  if (const int e = injected("write")) return fail(r, e);
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(r.fd.get(), p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail(r, errno);
    }
    // A short write is normal: the loop goes on with the rest.
    p += w;
    n -= size_t(w);
  }
  return 0;
}

int replace_file_sync(FileReplacement& r) {
  if (!r.fd) return fail(r, r.error ? r.error : EBADF);
  if (const int e = injected("flush")) return fail(r, e);
  if (::fsync(r.fd.get()) != 0) return fail(r, errno);
  return 0;
}

int replace_file_commit(FileReplacement& r) {
  if (!r.fd) return fail(r, r.error ? r.error : EBADF);
  if (const int e = injected("sync")) return fail(r, e);
  if (::fsync(r.fd.get()) != 0) return fail(r, errno);
  // Closed before the rename, so an error reported here still leaves the target untouched.
  if (r.fd.reset() != 0) return fail(r, errno);
  if (const int e = injected("rename")) return fail(r, e);
  if (::rename(r.temp.c_str(), r.target.c_str()) != 0) return fail(r, errno);
  // The temporary name no longer exists; clearing it keeps a later abort from unlinking anything.
  r.temp.clear();
  // The rename is only durable once the folder is on the disk too.
  UniqueFd dir(::open(folder_of(r.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  return 0;
}

int replace_file_close(FileReplacement& r) {
  if (!r.fd) return fail(r, r.error ? r.error : EBADF);
  if (r.fd.reset() != 0) return fail(r, errno);
  return 0;
}

int replace_files_flush(const char* folder) {
  if (const int e = injected("sync")) {
    errno = e;
    return -1;
  }
  UniqueFd dir(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::syncfs(dir.get()) != 0) return -1;
  return 0;
}

int replace_file_rename(FileReplacement& r) {
  if (r.temp.empty()) return fail(r, r.error ? r.error : EBADF);
  if (const int e = injected("rename")) return fail(r, e);
  if (::rename(r.temp.c_str(), r.target.c_str()) != 0) return fail(r, errno);
  r.temp.clear();
  return 0;
}

int flush_folder(const char* folder) {
  UniqueFd dir(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::fsync(dir.get()) != 0) return -1;
  return 0;
}

void replace_file_abort(FileReplacement& r) {
  r.fd.reset();
  if (!r.temp.empty()) ::unlink(r.temp.c_str());
  r.temp.clear();
}

int replace_file_in_place(const char* path, const void* data, size_t n) {
  const std::string target = replacement_target(path);
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // There is no O_CREAT, so a target that has vanished is an error. O_NONBLOCK keeps the open from
  // hanging if a FIFO has taken the file's place since the check.
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return -1;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd.get(), p, n);
    if (w < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could spin without progress.
    if (w <= 0) return -1;
    p += w;
    n -= size_t(w);
  }
  return ::fsync(fd.get());
}

int replace_file_contents(const char* path, const void* data, size_t n, std::string* why) {
  FileReplacement r;
  if (replace_file_begin(r, path) == 0 && replace_file_write(r, data, n) == 0 &&
      replace_file_commit(r) == 0)
    return 0;
  if (replace_file_refused_by_folder(r) && replace_file_in_place(path, data, n) == 0) return 0;
  if (why) *why = std::strerror(r.error);
  return -1;
}

// A target that may not be written also gives EACCES, so access is asked again to tell the two
// apart. A missing target fails that test, so a new file is never tried in place.
bool replace_file_refused_by_folder(const FileReplacement& r) {
  // The file itself may be written (the check before the fresh file passed): the folder said no.
  return r.error == EACCES && !r.target.empty() &&
         ::faccessat(AT_FDCWD, r.target.c_str(), W_OK, AT_EACCESS) == 0;
}

/*
 * Writes whole files by filling a temporary beside the target and renaming it over the target, so
 * that a reader finds either the old file or the complete new one. On POSIX the temporary is
 * created exclusively with the target's permission bits, filled through WriteParts, synced, closed
 * and only then renamed; on each failure it is unlinked and the system's text returned. On Windows
 * an ofstream fills the temporary and std::filesystem::rename moves it. The single-span and string
 * overloads pass their bytes as one part.
 */
#include "core/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <vector>
#endif

namespace sectorium {

namespace fs = std::filesystem;

#ifndef _WIN32
// Returns 0 or an errno value. A negative offset writes at the file position; otherwise pwrite
// writes at offset + done and leaves the file position where it was.
int WriteAll(int fd, std::span<const uint8_t> bytes, int64_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const uint8_t* from = bytes.data() + done;
    const size_t count = bytes.size() - done;
    ssize_t n = offset < 0 ? ::write(fd, from, count)
                           : ::pwrite(fd, from, count, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // no progress: trying again would never end
    done += static_cast<size_t>(n);
  }
  return 0;
}

namespace {

// WriteAll for parts: as few calls as the system allows, however many parts.
int WriteParts(int fd, std::span<const std::span<const uint8_t>> parts) {
  std::vector<iovec> left;
  left.reserve(parts.size());
  for (std::span<const uint8_t> part : parts) {
    // Empty parts are dropped so that a list of nothing but empty parts makes no writev call and
    // returns 0, instead of meeting the zero-byte EIO check below.
    if (!part.empty()) left.push_back({const_cast<uint8_t*>(part.data()), part.size()});
  }
  size_t first = 0;
  while (first < left.size()) {
    // writev takes at most IOV_MAX vectors per call, so a longer list goes out in batches.
    const int count = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd, left.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // no progress: trying again would never end
    // A short write goes on from the first byte it left.
    auto done = static_cast<size_t>(n);
    while (first < left.size() && done >= left[first].iov_len) done -= left[first++].iov_len;
    // With parts of 10 and 5 bytes and n = 12, the first part is skipped, done is 2, and the
    // second resumes at its byte 2 with 3 bytes left.
    if (first < left.size()) {
      left[first].iov_base = static_cast<uint8_t*>(left[first].iov_base) + done;
      left[first].iov_len -= done;
    }
  }
  return 0;
}

}  // namespace
#endif

namespace {

std::string SystemError(int err) { return std::strerror(err); }

// The temporary sits in the target's folder so that the final rename stays on one file system.
std::string TemporaryPathFor(const std::string& path, const std::string& tag = ".tmp") {
  // One generator, seeded once, serves every call.
  static std::mt19937_64 random{std::random_device{}()};
  fs::path target(path);
  // Part of the name is enough to tell it apart; all of it could pass the host's name limit.
  std::string name =
      "." + target.filename().string().substr(0, 64) + tag + std::to_string(random() % 1000000);
  return (target.parent_path() / name).string();
}

}  // namespace

#ifdef _WIN32
bool ReplaceFile(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                 std::string* error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    if (error) *error = SystemError(EISDIR);
    return false;
  }
  const std::string temp = TemporaryPathFor(path);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (std::span<const uint8_t> data : parts) {
      out.write(reinterpret_cast<const char*>(data.data()),
                static_cast<std::streamsize>(data.size()));
    }
    out.flush();
    // A failed write or flush leaves the stream failed, so this one test covers every part.
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      if (error) *error = SystemError(errno);
      return false;
    }
  }
  fs::rename(temp, path, ec);  // replaces an existing file
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (error) *error = ec.message();
    return false;
  }
  return true;
}
#else
int OpenTemporaryBeside(const std::string& path, unsigned mode, const std::string& tag,
                        std::string* temp) {
  int fd = -1;
  // EEXIST is a name collision, so a fresh name is tried, up to 8 times; any other error stops at
  // once, leaving errno for the caller.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    *temp = TemporaryPathFor(path, tag);
    fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) temp->clear();
  return fd;
}

bool ReplaceFile(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                 std::string* error) {
  // Keep the permissions of a file being replaced; a new one gets the usual defaults.
  mode_t mode = 0666;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (error) *error = SystemError(EISDIR);
      return false;
    }
    // Keeps the permission, setuid, setgid and sticky bits; open still reduces them by the umask.
    mode = st.st_mode & 07777;
  }

  std::string temp;
  const int fd = OpenTemporaryBeside(path, mode, ".tmp", &temp);
  if (fd < 0) {
    if (error) *error = SystemError(errno);
    return false;
  }
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    if (error) *error = SystemError(err);
    return false;
  };
  if (int err = WriteParts(fd, parts); err != 0) return fail(err);
  // The data must reach the device before the rename points the name at it.
  if (::fsync(fd) != 0) return fail(errno);
  // close can report a deferred write error; fail() is not used because the descriptor is already
  // gone.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    if (error) *error = SystemError(err);
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    if (error) *error = SystemError(err);
    return false;
  }
  return true;
}
#endif

bool ReplaceFile(const std::string& path, std::span<const uint8_t> data, std::string* error) {
  // The data as a one-part list.
  const std::span<const uint8_t> parts[] = {data};
  return ReplaceFile(path, parts, error);
}

bool ReplaceFile(const std::string& path, const std::string& text, std::string* error) {
  return ReplaceFile(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
      error);
}

}  // namespace sectorium

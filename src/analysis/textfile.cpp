/*
 * Reads a whole file into a string under a size bound, or gives a Spanish phrase saying why it did
 * not. ReadTextFile asks the path what it is, opens it, asks the open descriptor the same again
 * and then reads in a loop. Every refusal leaves through Refused, its wording taken from ErrorText
 * for an errno, from NotAFile for the wrong kind of file, or from SizeText for the bound.
 */
#include "analysis/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace vasorel {

namespace {

std::string Quoted(const std::string& text) { return "«" + text + "»"; }

// What a file that is no regular file is, for "es ..., no un archivo".
std::string KindText(mode_t mode) {
  if (S_ISDIR(mode)) return "una carpeta";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "un dispositivo";
  if (S_ISFIFO(mode)) return "una tubería (FIFO)";
  if (S_ISSOCK(mode)) return "un socket";
  return "un archivo especial";
}

// The link's target when the path is a symbolic link, for the messages.
std::optional<std::string> LinkTarget(const std::filesystem::path& file) {
  // lstat looks at the link itself where stat would follow it, so a link whose target is missing
  // is still recognised as a link.
  struct stat link {};
  if (::lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(file, error);
  return error ? std::string("otro sitio") : Quoted(target.string());
}

std::string NotAFile(const std::filesystem::path& file, mode_t mode) {
  if (const std::optional<std::string> target = LinkTarget(file)) {
    return "es un enlace a " + *target + ", que es " + KindText(mode) + ", no un archivo";
  }
  return "es " + KindText(mode) + ", no un archivo";
}

// Taking the errno by value keeps it intact while LinkTarget makes system calls of its own, which
// may overwrite the global one.
std::string ErrorText(const std::filesystem::path& file, int error) {
  switch (error) {
    case ENOENT:
      if (const std::optional<std::string> target = LinkTarget(file)) {
        return "es un enlace a " + *target + ", que no existe";
      }
      return "no existe";
    case ENOTDIR:
      return "no existe (una parte de su camino no es una carpeta)";
    case EACCES:
    case EPERM:
      return "no se puede leer: no tiene permiso para abrirlo";
    case ELOOP:
      return "es un enlace que no lleva a ningún archivo (los enlaces forman un ciclo)";
    case ENAMETOOLONG:
      return "tiene un nombre demasiado largo";
    default:
      return std::string("no se puede leer: ") + std::strerror(error);
  }
}

TTextFile Refused(std::string problem, bool tooBig = false) {
  TTextFile result;
  result.Problem = std::move(problem);
  result.TooBig = tooBig;
  return result;
}

// Closes the descriptor on every way out of ReadTextFile. Copying is deleted because two owners
// would close the same number twice.
class TDescriptor {
 public:
  explicit TDescriptor(int fd) : FFd(fd) {}
  ~TDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view Mark = "\xEF\xBB\xBF";
  if (text.starts_with(Mark)) text.remove_prefix(Mark.size());
  return text;
}

// Only exact multiples get the larger unit: 2048 gives "2 KiB", while 1536 stays "1536 bytes".
std::string SizeText(std::size_t bytes) {
  constexpr std::size_t KiB = 1024;
  if (bytes >= KiB * KiB && bytes % (KiB * KiB) == 0) return std::to_string(bytes / (KiB * KiB)) + " MiB";
  if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

TTextFile ReadTextFile(const std::filesystem::path& file, std::size_t maxBytes) {
  const std::string tooBig = "tiene más de " + SizeText(maxBytes);
  // Before the opening: opening a FIFO for reading would wait for a writer, a device may never end.
  struct stat before {};
  if (::stat(file.c_str(), &before) != 0) return Refused(ErrorText(file, errno));
  if (!S_ISREG(before.st_mode)) return Refused(NotAFile(file, before.st_mode));
  if (static_cast<std::uintmax_t>(before.st_size) > maxBytes) return Refused(tooBig, true);

  // The path may have come to name a FIFO since the stat; O_NONBLOCK makes the open return at
  // once, and the fstat below then refuses it.
  const TDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) return Refused(ErrorText(file, errno));
  // The file opened is the one read, whatever the path names now.
  struct stat opened {};
  if (::fstat(fd.Get(), &opened) != 0) return Refused(ErrorText(file, errno));
  if (!S_ISREG(opened.st_mode)) return Refused(NotAFile(file, opened.st_mode));
  if (static_cast<std::uintmax_t>(opened.st_size) > maxBytes) return Refused(tooBig, true);

  // One byte over the bound tells a file that grew since its size was taken.
  std::string text(static_cast<std::size_t>(opened.st_size) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == text.size()) {
      // A full buffer already past the bound settles the matter; otherwise it grows, never beyond
      // maxBytes + 1. A file whose reported size was 0 starts with 1 byte, then gets 4096, then
      // 8192, as long as the bound allows.
      if (size > maxBytes) break;
      text.resize(std::min(maxBytes + 1, std::max<std::size_t>(2 * size, 4096)));
    }
    const ssize_t got = ::read(fd.Get(), text.data() + size, text.size() - size);
    // A signal can interrupt the read before any byte arrives; that is no failure, so the same
    // read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Refused(ErrorText(file, errno));
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > maxBytes) return Refused(tooBig, true);
  text.resize(size);
  const std::string_view plain = WithoutByteOrderMark(text);
  // plain points into text, so only its length is used here, before erase shifts the bytes. The
  // bound was checked with the mark still counted.
  if (plain.size() != text.size()) text.erase(0, text.size() - plain.size());
  TTextFile result;
  result.Text = std::move(text);
  return result;
}

}  // namespace vasorel

/*
 * Checks the reading of a text file under a byte limit: what comes back at the limit and one byte
 * past it, how a leading UTF-8 byte order mark is treated, and which Spanish sentence explains a
 * path that is no regular file. The fixture gives each test a directory of its own, writes the
 * input files there and deletes the directory afterwards. The test of size texts needs no files
 * and stands outside the fixture.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/textfile.h"

namespace vasorel {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // files.
    Dir = std::filesystem::temp_directory_path() / ("vasorel-textfile-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the byte counts exact, and the temporary stream closes at the end of this
    // statement, so the file is complete before its path is returned.
    std::ofstream(Dir / name, std::ios::binary) << text;
    return Dir / name;
  }
  std::filesystem::path Dir;
};

TEST_F(TextFileTest, ReadsUpToItsBoundAndRefusesOneByteMore) {
  const TTextFile exact = ReadTextFile(Write("diez", std::string(10, 'x')), 10);
  ASSERT_TRUE(exact.Text);
  EXPECT_EQ(*exact.Text, std::string(10, 'x'));
  EXPECT_TRUE(exact.Problem.empty());
  const TTextFile over = ReadTextFile(Write("once", std::string(11, 'x')), 10);
  EXPECT_FALSE(over.Text);
  // TooBig sets this refusal apart from the failures further down, where it stays false.
  EXPECT_TRUE(over.TooBig);
  EXPECT_EQ(over.Problem, "tiene más de 10 bytes");
  const TTextFile empty = ReadTextFile(Write("vacio", ""), 10);
  // An empty file is a successful read of empty text, not a missing answer.
  ASSERT_TRUE(empty.Text);
  EXPECT_TRUE(empty.Text->empty());
}

// The bound counts the file's bytes; the mark is dropped from what is handed on.
TEST_F(TextFileTest, DropsAByteOrderMarkAtTheStartOnly) {
  // Three mark bytes and four of text make exactly 7. The literal is split because a hex escape
  // swallows every hex digit after it, and the a would join \xbf.
  const TTextFile marked = ReadTextFile(Write("bom",
                                              "\xef\xbb\xbf"
                                              "a;b\n"),
                                        7);
  ASSERT_TRUE(marked.Text);
  EXPECT_EQ(*marked.Text, "a;b\n");
  const TTextFile inside = ReadTextFile(Write("dentro", "a\xef\xbb\xbf"), 7);
  ASSERT_TRUE(inside.Text);
  EXPECT_EQ(*inside.Text, "a\xef\xbb\xbf");
  EXPECT_EQ(WithoutByteOrderMark("\xef\xbb"), "\xef\xbb");
}

TEST_F(TextFileTest, NamesWhatIsNoRegularFile) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (Dir / "enchufe").string();
  // Strictly less, so that strcpy has room for the terminating zero.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  // Binding is what creates the socket's entry in the directory; nothing has to listen on it.
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_directory_symlink(Dir, Dir / "carpeta");
  std::filesystem::create_symlink(Dir / "bucle", Dir / "bucle");

  const struct {
    std::filesystem::path File;
    std::string Problem;
  } cases[] = {
      {Dir, "es una carpeta, no un archivo"},
      {Dir / "carpeta", "es un enlace a «" + Dir.string() + "», que es una carpeta, no un archivo"},
      {"/dev/null", "es un dispositivo, no un archivo"},
      {socketPath, "es un socket, no un archivo"},
      {Dir / "bucle", "es un enlace que no lleva a ningún archivo (los enlaces forman un ciclo)"},
      {Dir / "nada" / "x", "no existe"},
      {Write("archivo", "x") / "x", "no existe (una parte de su camino no es una carpeta)"},
  };
  for (const auto& c : cases) {
    const TTextFile read = ReadTextFile(c.File, 100);
    EXPECT_FALSE(read.Text) << c.File;
    EXPECT_FALSE(read.TooBig) << c.File;
    EXPECT_EQ(read.Problem, c.Problem) << c.File;
  }
  ::close(socketFd);
}

// A unit serves only if it divides the size: 512 << 10 is half a MiB, so it is told in KiB, and
// 1000 is no multiple of 1024, so it stays in bytes.
TEST(SizeTextTest, TellsALimitInItsLargestWholeUnit) {
  EXPECT_EQ(SizeText(1 << 20), "1 MiB");
  EXPECT_EQ(SizeText(std::size_t{256} << 20), "256 MiB");
  EXPECT_EQ(SizeText(512 << 10), "512 KiB");
  EXPECT_EQ(SizeText(1000), "1000 bytes");
  EXPECT_EQ(SizeText(1), "1 byte");
}

}  // namespace
}  // namespace vasorel

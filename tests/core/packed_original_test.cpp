// The originals a batch record holds, packed compressed.

#include "core/packed_original.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "platform/fault_injection.h"
#include "platform/file_copy.h"
#include "tests/support/places.h"
#include "tests/support/program_output.h"
#include "tests/support/source_like.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

std::string Packed(const platform::PackFile& pack, std::int64_t offset, std::int64_t length) {
  std::string out(static_cast<std::size_t>(length), '\0');
  std::size_t count = 0;
  EXPECT_FALSE(pack.Read(offset, std::as_writable_bytes(std::span(out)), count));
  out.resize(count);
  return out;
}

std::string Random(std::size_t size) {
  std::mt19937 random(7);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

// Each original packed, behind what is there already, is read back whole:
// compressed where that makes it smaller, and the frame one that the zstd
// program itself reads back, checksum and all; else as it is.
TEST(PackedOriginal, PacksEachFileSoThatItReadsBackWhole) {
  if (!CompressedPackingAvailable()) GTEST_SKIP() << "this build packs nothing compressed";
  const struct {
    const char* what;
    std::string content;
    bool compressed;
  } cases[] = {
      {"source text", SourceLike(200'000, 1), true},
      {"a small file", "int main() {\n\treturn 0;\n}\n" + SourceLike(300, 2), true},
      {"three bytes", "a\tb", false},
      {"nothing", "", false},
      {"bytes that do not shrink", Random(70'000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "f.c", c.content);
    platform::FileLock lock;
    platform::FileStatus locked;
    ASSERT_FALSE(lock.Lock(platform::At(dir / "f.c"), &locked));
    platform::PackFile pack;
    ASSERT_FALSE(pack.Create(platform::FolderAt(dir.path())));
    const std::string before = "before";
    ASSERT_FALSE(pack.Write(0, std::as_bytes(std::span(before))));
    platform::FileStatus copied;
    PackedOriginal packed;
    ASSERT_FALSE(PackLockedFile(pack, 6, 1 << 20, lock, copied, packed));
    EXPECT_EQ(copied.inode, locked.inode);
    EXPECT_EQ(copied.size, static_cast<std::int64_t>(c.content.size()));
    EXPECT_EQ(packed.compressed, c.compressed);
    const std::string bytes = Packed(pack, 6, packed.length + 1);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(packed.length)) << "more written than told";
    EXPECT_EQ(Packed(pack, 0, 6), "before");
    if (!packed.compressed) {
      EXPECT_EQ(bytes, c.content);
      continue;
    }
    EXPECT_LT(bytes.size(), c.content.size() / 2);
    std::string back;
    ASSERT_FALSE(UnpackOriginal(bytes, copied.size, back));
    EXPECT_EQ(back, c.content);
    WriteFile(dir / "frame.zst", bytes);
    EXPECT_EQ(Output("zstd -q -d -c " + dir / "frame.zst"), c.content);
  }
}

// A file larger than the room left is refused with nothing written, and one
// written to while it is packed is refused: its packed bytes are not of one
// instant.
TEST(PackedOriginal, RefusesAFileTooLargeOrWrittenToWhileItIsPacked) {
  if (!CompressedPackingAvailable()) GTEST_SKIP() << "this build packs nothing compressed";
  TempDir dir;
  const std::string content = SourceLike(50'000, 3);
  WriteFile(dir / "f.c", content);
  platform::FileLock lock;
  ASSERT_FALSE(lock.Lock(platform::At(dir / "f.c")));
  platform::PackFile pack;
  ASSERT_FALSE(pack.Create(platform::FolderAt(dir.path())));
  platform::FileStatus copied;
  PackedOriginal packed;
  EXPECT_EQ(PackLockedFile(pack, 0, 49'999, lock, copied, packed), std::errc::file_too_large);
  platform::FileStatus status;
  ASSERT_FALSE(pack.Status(status));
  EXPECT_EQ(status.size, 0);

  bool written = false;
  platform::SetOperationObserver([&](const platform::Operation& op) {
    if (op.kind == platform::Operation::Kind::Write && !written) {
      written = true;
      std::ofstream(dir / "f.c", std::ios::app | std::ios::binary) << "\tmore";
    }
  });
  const std::error_code error = PackLockedFile(pack, 0, 1 << 20, lock, copied, packed);
  platform::SetOperationObserver({});
  ASSERT_TRUE(written);
  EXPECT_EQ(error, platform::CopyError::SourceChanged);
}

// Only one whole frame of the size recorded, its checksum matching, is read
// back: a frame cut short, longer, with a byte changed, of another size, or
// without a checksum (as the zstd program makes with --no-check) is damaged.
TEST(PackedOriginal, ReadsBackOnlyAWholeFrameWhoseChecksumMatches) {
  if (!CompressedPackingAvailable()) GTEST_SKIP() << "this build packs nothing compressed";
  TempDir dir;
  const std::string content = SourceLike(30'000, 4);
  WriteFile(dir / "f.c", content);
  const std::string frame = Output("zstd -q -1 -c " + dir / "f.c");
  const std::string unchecked = Output("zstd -q -1 --no-check -c " + dir / "f.c");
  const auto size = static_cast<std::int64_t>(content.size());
  std::string back;
  ASSERT_FALSE(UnpackOriginal(frame, size, back));
  EXPECT_EQ(back, content);

  std::string changed = frame;
  changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x20);
  std::string lastChanged = frame;
  lastChanged.back() = static_cast<char>(lastChanged.back() ^ 0x01);  // the checksum itself
  const struct {
    const char* what;
    std::string frame;
    std::int64_t size;
  } damaged[] = {
      {"cut short", frame.substr(0, frame.size() - 1), size},
      {"longer", frame + "x", size},
      {"a byte changed", changed, size},
      {"its checksum changed", lastChanged, size},
      {"another size", frame, size - 1},
      // A record's size that would not even be allocated.
      {"a size far above the frame's", frame, std::int64_t{1} << 50},
      {"no checksum", unchecked, size},
      {"nothing", "", 0},
      {"not a frame", content, size},
  };
  for (const auto& d : damaged) {
    EXPECT_EQ(UnpackOriginal(d.frame, d.size, back), std::errc::bad_message) << d.what;
  }
}

}  // namespace
}  // namespace blankfill::testing

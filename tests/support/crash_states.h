#pragma once

// The states a crash or a power loss can leave a folder in, after the
// operations of a piece of work, in the way of ALICE (Pillai et al.,
// "All File Systems Are Not Created Equal", OSDI 2014): record what the work
// did through the platform layer's observer, then, for each point of it,
// build on a model of the folder each state that the file system may have
// kept on disk there, and lay it out as real files.
//
// The model of the file system:
//   - What a flush covers survives: a file's Flush covers every earlier
//     change of its content, size, permissions and time; a FlushFolder
//     covers every earlier change of the names in the folder (a file made,
//     renamed or removed); a FlushFileSystem covers every earlier change
//     of any kind.
//   - Every change that no flush covers yet may be lost:
//       - a write may be lost whole, or keep only a prefix (half of it);
//       - a change of size, permissions or time may be lost;
//       - a name made, renamed or removed may be lost, and then so are the
//         later changes of names that no flush covers either: a journal
//         keeps the changes of names in their order.
//   - A rename is atomic: the name is either the old file or the new one.
//   - Nothing is ever half made up: no garbage in a file, no size without
//     its bytes.
// From the changes that no flush covers at a point, the states built are:
// none lost; all lost; each one lost alone; each write kept as a prefix
// alone; and every prefix of them kept, the rest lost (the order in which a
// journal commits). That is ALICE's own choice: single drops and in-order
// prefixes, not every subset.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/fault_injection.h"

namespace blankfill::testing {

// One file's content and attributes.
struct ModelFile {
  std::string data;
  platform::FileTime time;
  std::uint32_t mode = 0644;
};

// The files of one folder, by name. Files are known by a number, so that a
// name made by a rename still names the same file.
struct FolderModel {
  std::map<std::string, int> names;
  std::map<int, ModelFile> files;

  // What `name` holds, or nullptr.
  const ModelFile* Find(const std::string& name) const;
};

// Reads every file of the folder at `path` (no sub-folders).
FolderModel LoadFolder(const std::string& path);

// Lays `model` out in the empty folder at `path`.
void LayOut(const FolderModel& model, const std::string& path);

// Records, while it lives, what the platform layer does to the folder at
// `folder`, as changes of a model that starts as `start`.
class CrashRecorder {
 public:
  CrashRecorder(std::string folder, FolderModel start);
  ~CrashRecorder();
  CrashRecorder(const CrashRecorder&) = delete;
  CrashRecorder& operator=(const CrashRecorder&) = delete;

  // Stops recording; what was recorded stays.
  void Stop();

  // The number of operations recorded: the points a crash can come after.
  std::size_t Points() const { return steps_.size(); }

  // Every state a crash right after the first `point` operations may leave.
  std::vector<FolderModel> StatesAfter(std::size_t point) const;

  // The model as the work left it, all its changes kept.
  FolderModel Final() const { return StatesAfter(steps_.size()).front(); }

 private:
  struct Step {
    enum class Kind {
      Write, SetSize, SetMode, SetTime, MakeName, Rename, Remove, Flush, FlushFolder, FlushFileSystem
    };
    Kind kind = Kind::Flush;
    int file = -1;
    std::int64_t offset = 0;
    std::string data{};
    std::int64_t length = 0;
    std::uint32_t mode = 0;
    platform::FileTime time{};
    std::string name{};
    std::string newName{};
  };
  // What to do with a change that no flush covers.
  enum class Fate { Keep, Lose, Prefix };

  void Observe(const platform::Operation& operation);
  std::string NameOf(std::string_view path) const;
  int FileOf(std::int64_t handle) const;
  static void Apply(FolderModel& model, const Step& step, Fate fate);
  FolderModel Build(std::size_t point, const std::map<std::size_t, Fate>& fates) const;

  std::string folder_;
  FolderModel start_;
  FolderModel now_;  // the model as the work goes, to resolve names and copies
  std::map<std::int64_t, int> handles_;
  int nextFile_ = 0;
  std::vector<Step> steps_;
};

}  // namespace blankfill::testing

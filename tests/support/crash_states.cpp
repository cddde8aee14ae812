/*
 * Works out what a folder may hold if the system crashes partway through a run of file operations.
 * LoadFolder reads the real folder into a model; the recorder, observing the platform layer, turns
 * operations into steps and keeps `now_` in line with them. StatesAfter then chooses which
 * unflushed steps are lost, Build replays the steps from `start_` under each choice, and LayOut
 * writes a resulting state to disk. The recorder must exist before the work opens its files, and
 * its starting model must match the folder, or operations meet handles and names it does not know.
 */
#include "tests/support/crash_states.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

// The time a write leaves on a file: any time other than the ones the work
// sets itself.
const platform::FileTime kTouched{static_cast<std::int64_t>(std::time(nullptr)), 0};

// What a state looks like from outside: the names and what they hold.
std::map<std::string, ModelFile> Visible(const FolderModel& model) {
  std::map<std::string, ModelFile> visible;
  // A file with two names appears under both, and one without a name is left out.
  for (const auto& [name, file] : model.names) visible.emplace(name, model.files.at(file));
  return visible;
}

}  // namespace

// The pointer leads into the model itself, so it lasts only as long as the file's entry there;
// null means that no such name exists.
const ModelFile* FolderModel::Find(const std::string& name) const {
  const auto at = names.find(name);
  return at == names.end() ? nullptr : &files.at(at->second);
}

// Each name gets a number of its own, so two hard links to one file are loaded as two separate
// files.
FolderModel LoadFolder(const std::string& path) {
  FolderModel model;
  int next = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    const std::string name = entry.path().filename().string();
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is loaded as a file with its
    // target's content; a subfolder throws.
    if (::stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      throw std::runtime_error("not a regular file: " + name);
    model.names[name] = next;
    model.files[next++] = {ReadFile(entry.path().string()),
                           {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)},
                           static_cast<std::uint32_t>(st.st_mode & 0777)};
  }
  return model;
}

// The time is set last because writing the content would move it. Names already in the folder are
// not removed, so it should start out empty.
void LayOut(const FolderModel& model, const std::string& path) {
  for (const auto& [name, file] : Visible(model)) {
    WriteFile(path + "/" + name, file.data, file.mode);
    SetMtime(path + "/" + name, file.time);
  }
}

CrashRecorder::CrashRecorder(std::string folder, FolderModel start)
    : folder_(std::move(folder)), start_(std::move(start)), now_(start_) {
  // New files are numbered above those loaded: with 0, 1 and 2 taken, the next is 3.
  for (const auto& [id, file] : start_.files) nextFile_ = std::max(nextFile_, id + 1);
  // The observer holds `this`, so the recorder has to stay at its address until Stop.
  platform::SetOperationObserver([this](const platform::Operation& op) { Observe(op); });
}

CrashRecorder::~CrashRecorder() { Stop(); }

// The recorded steps remain, so states can still be built afterwards. The destructor calls this
// again.
void CrashRecorder::Stop() { platform::SetOperationObserver({}); }

// With the folder "/t", "/t/r" gives "r". The slash in the prefix keeps "/tmp/r" from matching; a
// path outside gives an empty string.
std::string CrashRecorder::NameOf(std::string_view path) const {
  const std::string prefix = folder_ + "/";
  if (path.substr(0, prefix.size()) != prefix) return {};
  return std::string(path.substr(prefix.size()));
}

int CrashRecorder::FileOf(std::int64_t handle) const {
  const auto at = handles_.find(handle);
  if (at == handles_.end()) throw std::logic_error("an operation on an unknown handle");
  return at->second;
}

// Operations that change nothing a crash could show return early and add no step, so step numbers
// do not count operations.
void CrashRecorder::Observe(const platform::Operation& op) {
  using Kind = platform::Operation::Kind;
  Step step{};
  switch (op.kind) {
    case Kind::Open: {
      const std::string name = NameOf(op.path);
      if (name.empty()) throw std::logic_error("a file opened outside the folder");
      if (const auto at = now_.names.find(name); at != now_.names.end()) {
        handles_[op.handle] = at->second;
        // Opening an existing file without truncating it changes no content, so only the handle is
        // noted.
        if (!op.truncate) return;
        step = {.kind = Step::Kind::SetSize, .file = at->second, .length = 0};
      } else {
        if (!op.create) throw std::logic_error("a missing file opened");
        handles_[op.handle] = nextFile_;
        step = {.kind = Step::Kind::MakeName, .file = nextFile_++, .name = name};
      }
      break;
    }
    case Kind::Write:
      step = {.kind = Step::Kind::Write, .file = FileOf(op.handle), .offset = op.offset,
              .data = std::string(reinterpret_cast<const char*>(op.data.data()), op.data.size())};
      break;
    case Kind::Copy:
      // The bytes are taken from `now_` at this moment and stored as a plain write, so a replay
      // does not depend on the source's fate or later changes. From "0123abcd", offset 4 and
      // length 3 store "abc".
      step = {.kind = Step::Kind::Write, .file = FileOf(op.handle), .offset = op.offset,
              .data = now_.files.at(FileOf(op.source))
                          .data.substr(static_cast<std::size_t>(op.sourceOffset),
                                       static_cast<std::size_t>(op.length))};
      break;
    case Kind::SetSize:
      step = {.kind = Step::Kind::SetSize, .file = FileOf(op.handle), .length = op.length};
      break;
    case Kind::SetMode:
      step = {.kind = Step::Kind::SetMode, .file = FileOf(op.handle), .mode = op.mode};
      break;
    case Kind::SetTime:
      // A negative handle means that the time was set by path, so the file is looked up by its
      // name.
      step = {.kind = Step::Kind::SetTime,
              .file = op.handle >= 0 ? FileOf(op.handle) : now_.names.at(NameOf(op.path)),
              .time = op.time};
      break;
    case Kind::Flush:
      step = {.kind = Step::Kind::Flush, .file = FileOf(op.handle)};
      break;
    case Kind::FlushFolder:
      if (op.path != folder_) throw std::logic_error("another folder flushed");
      step = {.kind = Step::Kind::FlushFolder};
      break;
    case Kind::FlushFileSystem:
      step = {.kind = Step::Kind::FlushFileSystem};
      break;
    case Kind::MakeUnnamed:
      // Nothing shows until it is named; a crash before then frees it.
      if (op.path != folder_) throw std::logic_error("a file made in another folder");
      handles_[op.handle] = nextFile_;
      now_.files[nextFile_++] = ModelFile{{}, kTouched, 0600};
      return;
    case Kind::Link:
      step = {.kind = Step::Kind::MakeName, .file = FileOf(op.handle), .name = NameOf(op.newPath)};
      break;
    case Kind::Rename:
      step = {.kind = Step::Kind::Rename, .name = NameOf(op.path), .newName = NameOf(op.newPath)};
      break;
    case Kind::Remove:
      step = {.kind = Step::Kind::Remove, .name = NameOf(op.path)};
      break;
    case Kind::WriteBack:
      return;  // starts a write to disk, promises nothing
    case Kind::Close:
      // The system may give the same handle to another file later. The file itself stays in the
      // model.
      handles_.erase(op.handle);
      return;
  }
  // Later operations look up names and contents in `now_`, so the step is applied whole at once,
  // and before the move below empties it.
  Apply(now_, step, Fate::Keep);
  steps_.push_back(std::move(step));
}

// Prefix matters to writes only; other steps are then applied whole.
void CrashRecorder::Apply(FolderModel& model, const Step& step, Fate fate) {
  if (fate == Fate::Lose) return;
  switch (step.kind) {
    case Step::Kind::Write: {
      ModelFile& file = model.files[step.file];
      // A torn write keeps the first half, rounded down: 2 of 5 bytes.
      const std::size_t length = fate == Fate::Prefix ? step.data.size() / 2 : step.data.size();
      const auto offset = static_cast<std::size_t>(step.offset);
      // A write past the end fills the gap with zero bytes: "tail" at offset 4 of an empty file
      // gives four zeros, then "tail".
      if (file.data.size() < offset + length) file.data.resize(offset + length);
      file.data.replace(offset, length, step.data, 0, length);
      file.time = kTouched;
      break;
    }
    case Step::Kind::SetSize:
      model.files[step.file].data.resize(static_cast<std::size_t>(step.length));
      model.files[step.file].time = kTouched;
      break;
    case Step::Kind::SetMode:
      model.files[step.file].mode = step.mode;
      break;
    case Step::Kind::SetTime:
      model.files[step.file].time = step.time;
      break;
    case Step::Kind::MakeName:
      // Keeps content written before the file was named. If no earlier step survived, the name
      // shows an empty file.
      model.files.try_emplace(step.file, ModelFile{{}, kTouched, 0644});
      model.names[step.name] = step.file;
      break;
    case Step::Kind::Rename:
      // The old name may be missing because the step that made it was lost; the rename then does
      // nothing. Otherwise a file already at the new name loses that name.
      if (const auto at = model.names.find(step.name); at != model.names.end()) {
        const int file = at->second;
        model.names.erase(at);
        model.names[step.newName] = file;
      }
      break;
    case Step::Kind::Remove:
      // Only the name goes: the file may have other names or open handles.
      model.names.erase(step.name);
      break;
    case Step::Kind::Flush:
    case Step::Kind::FlushFolder:
    case Step::Kind::FlushFileSystem:
      break;
  }
}

// Replays the first `point` steps. `fates` needs to list only the steps that are not kept whole.
FolderModel CrashRecorder::Build(std::size_t point, const std::map<std::size_t, Fate>& fates) const {
  FolderModel model = start_;
  bool nameLost = false;
  for (std::size_t i = 0; i < point; ++i) {
    const Step& step = steps_[i];
    const bool isName = step.kind == Step::Kind::MakeName || step.kind == Step::Kind::Rename ||
                        step.kind == Step::Kind::Remove;
    const auto fate = fates.find(i);
    Fate chosen = fate == fates.end() ? Fate::Keep : fate->second;
    // A journal keeps the changes of names in their order.
    if (isName && fate != fates.end() && nameLost) chosen = Fate::Lose;
    if (isName && chosen == Fate::Lose) nameLost = true;
    Apply(model, step, chosen);
  }
  return model;
}

// `point` counts the steps done before the crash, from 0 to the number recorded.
std::vector<FolderModel> CrashRecorder::StatesAfter(std::size_t point) const {
  // The changes before `point` that no flush before it covers.
  std::vector<std::size_t> open;
  for (std::size_t j = 0; j < point; ++j) {
    const Step& step = steps_[j];
    if (step.kind == Step::Kind::Flush || step.kind == Step::Kind::FlushFolder ||
        step.kind == Step::Kind::FlushFileSystem)
      continue;
    const bool isName = step.kind == Step::Kind::MakeName || step.kind == Step::Kind::Rename ||
                        step.kind == Step::Kind::Remove;
    bool covered = false;
    // A file's flush covers its content, size, mode and time but not its name, which takes a flush
    // of the folder; a flush of the file system covers both. After MakeName, Write and Flush, the
    // write is settled but the name is still open.
    for (std::size_t f = j + 1; f < point && !covered; ++f)
      covered = steps_[f].kind == Step::Kind::FlushFileSystem ||
                (isName ? steps_[f].kind == Step::Kind::FlushFolder
                        : steps_[f].kind == Step::Kind::Flush && steps_[f].file == step.file);
    if (!covered) open.push_back(j);
  }

  // Trying every mix of kept and lost would double with each open step. Instead: nothing lost, all
  // lost, and for each step that one lost, torn in half, or lost with all open ones after it. Ten
  // open writes give at most 32 choices, not 1024.
  std::vector<std::map<std::size_t, Fate>> choices{{}};
  if (!open.empty()) {
    std::map<std::size_t, Fate> all;
    for (const auto j : open) all[j] = Fate::Lose;
    choices.push_back(all);
  }
  for (std::size_t k = 0; k < open.size(); ++k) {
    choices.push_back({{open[k], Fate::Lose}});
    if (steps_[open[k]].kind == Step::Kind::Write && steps_[open[k]].data.size() > 1)
      choices.push_back({{open[k], Fate::Prefix}});
    std::map<std::size_t, Fate> prefix;
    for (std::size_t m = k; m < open.size(); ++m) prefix[open[m]] = Fate::Lose;
    choices.push_back(prefix);
  }

  std::vector<FolderModel> states;
  // Different choices can look the same from outside, so states are compared by names, content,
  // time and mode. The numbers after the content hold no '|', so a '|' within the content cannot
  // make two keys alike.
  std::set<std::map<std::string, std::string>> seen;
  for (const auto& fates : choices) {
    FolderModel model = Build(point, fates);
    std::map<std::string, std::string> key;
    for (const auto& [name, file] : Visible(model))
      key[name] = file.data + "|" + std::to_string(file.time.seconds) + "." +
                  std::to_string(file.time.nanoseconds) + "|" + std::to_string(file.mode);
    if (seen.insert(key).second) states.push_back(std::move(model));
  }
  return states;
}

}  // namespace blankfill::testing

/*
 * Backs FolderError with its error category and builds FilePlaces from a folder already held.
 */
#include "platform/folder_handle.h"

namespace platform {
namespace {

class FolderErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "folder"; }
  std::string message(int) const override {
    return "another folder took the name of the one listed";
  }
};

}  // namespace

const std::error_category& FolderCategory() {
  static const FolderErrorCategory category;
  return category;
}

FilePlace Beside(const FilePlace& place, std::string name) {
  FilePlace out{place.folder, std::move(name), {}, place.link};
  const std::string& shown = place.shown;
  // Swaps only the tail: "a/b.txt" with name "b.txt" becomes "a/c" for "c". The size test keeps
  // the subtraction from wrapping.
  if (shown.size() >= place.name.size() &&
      shown.compare(shown.size() - place.name.size(), place.name.size(), place.name) == 0)
    out.shown = shown.substr(0, shown.size() - place.name.size()) + out.name;
  else
    out.shown = out.name;
  return out;
}

// The place shares ownership of `folder`, so the handle stays open while the place exists.
FilePlace PlaceIn(const FolderRef& folder, std::string name, std::string shown, LinkAtName link) {
  return {folder, std::move(name), std::move(shown), link};
}

}  // namespace platform

#pragma once

// A file's last-write time as a local date-time, through the MS-DOS packed
// format: what is read and written keeps even seconds only.

#include <string>

#include "core/date_time.h"
#include "platform/file_time.h"
#include "platform/folder_handle.h"

namespace blankfill {

// The last-write time of the file at `place`, converted to local time and
// cut to even seconds; 0 when it cannot be read or lies outside 1980 to
// 2107 in local time. Never throws.
DateTime ReadFileTime(const platform::FilePlace& place);

// ReadFileTime's date-time for a last-write time already read.
DateTime DateTimeOfFileTime(const platform::FileTime& time);

// Sets the last-write time of the file at `place` from a local date-time,
// cut to even seconds; the last-access time is left alone. Sets nothing,
// and still gives true, when the date-time's year lies outside 1980 to 2099
// (0, "no time", among them) or the file cannot be changed. Gives false only
// for a value that is no date-time at all (not finite, or outside years 1 to
// 9999). Never throws.
bool WriteFileTime(const platform::FilePlace& place, DateTime time);

}  // namespace blankfill

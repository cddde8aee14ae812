// The record of an unfinished pass, as any file beside a backup may hold it:
// parsing any bytes gives a record or nothing, and a record that parses is
// written back to a text that parses to the same record. The input read as
// a record's fields, formatted, parses back to them.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/pass_record.h"
#include "tests/fuzz/check.h"

namespace {

void ParsesWhatItFormats(const blankfill::PassRecord& record) {
  const std::string text = blankfill::FormatRecord(record);
  const auto again = blankfill::ParseRecord(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Any bytes.
  if (const auto record = blankfill::ParseRecord(bytes)) {
    FUZZ_CHECK(!record->file.empty() && !record->backup.empty());
    FUZZ_CHECK(record->backupTime.nanoseconds >= 0 &&
               record->backupTime.nanoseconds <= 999'999'999);
    ParsesWhatItFormats(*record);
  }

  // Any record that a pass can write: names of any bytes but none empty,
  // any size and any time with its nanoseconds within the second.
  FuzzedDataProvider provider(data, size);
  blankfill::PassRecord record;
  record.backupSize = provider.ConsumeIntegral<std::int64_t>();
  record.backupTime.seconds = provider.ConsumeIntegral<std::int64_t>();
  record.backupTime.nanoseconds = provider.ConsumeIntegralInRange<std::int32_t>(0, 999'999'999);
  record.file = provider.ConsumeRandomLengthString(300);
  record.backup = provider.ConsumeRemainingBytesAsString();
  if (!record.file.empty() && !record.backup.empty()) ParsesWhatItFormats(record);
  return 0;
}

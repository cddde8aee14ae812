#pragma once

// A seam through which tests make one platform operation fail.
//
// Every system call that the platform layer makes on behalf of its callers
// first asks CheckFault(). While a test has armed the seam with FailAt(n),
// the n-th such call (counting from 1 after the arming) fails with EIO
// without touching the system; all other calls go through. With the seam
// disarmed, calls are only counted, which lets a test learn how many
// operations a piece of work makes.
//
// The counters are process-wide and not meant for concurrent use.

#include <cstdint>
#include <string_view>
#include <system_error>

namespace platform {

// Resets the count to 0 and makes the n-th call from now fail (n >= 1),
// counting only the calls named `what` when it is given; n = 0 disarms the
// seam.
void FailAt(std::int64_t n, std::string_view what = {});

// How many operations were made since the last FailAt().
std::int64_t OperationCount();

// Called by the implementation before each operation, named after its
// system call ("open", "read", "write", ...). Returns EIO when this is the
// armed operation.
std::error_code CheckFault(const char* what);

}  // namespace platform

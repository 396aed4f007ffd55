// Placeholder: the running executable's in-use mark.
#include "platform/core/process.h"

namespace platform {
__attribute__((weak)) void HoldRunningExecutable() {}
}  // namespace platform

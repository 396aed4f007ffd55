// Weak placeholder of the self-deletion, so the program links while selfdelete/ is being
// written; the real definition replaces it. It arranges nothing.
#include "selfdelete/self_deletion.h"

__attribute__((weak)) void ScheduleSelfDeletion() {}

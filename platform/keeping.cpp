/*
 * Keeps one flag for the whole process, false at start and set until cleared.
 */
#include "platform/keeping.h"

namespace platform {

namespace {
bool worthKeeping = false;
}  // namespace

void MarkWorthKeeping() { worthKeeping = true; }
void ClearWorthKeeping() { worthKeeping = false; }
bool WorthKeeping() { return worthKeeping; }

}  // namespace platform

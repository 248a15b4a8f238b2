#include "platform/runtime_folder.h"

namespace kestrova {

// Windows has no session runtime folder for the toolkit to ask for.
void ProvideRuntimeFolder() {}

} // namespace kestrova

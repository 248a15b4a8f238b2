#pragma once

// A graphical toolkit started without a display (the shift report draws its charts offscreen)
// asks for the session's runtime folder; a CI job or an SSH session has none named, and the
// toolkit then prints a warning on standard error of every report. Naming a private folder of
// the user's own first keeps standard error for what the program has to say.
namespace kestrova {

// Names one when none is: a folder of this user's under the system's temporary folder,
// made private. Does nothing where the system has no such folder to name.
void ProvideRuntimeFolder();

} // namespace kestrova

#pragma once

// The program's English table (":/en.qm"), so that tests read the texts users read. The test
// must link the library that embeds it.

// Installs the table once for the whole process; false when it could not be loaded.
bool installEnglish();

// Links with the probed library's main; the library supplies main().
#include <string>

std::string vorlane_probe_text (std::string s) { return s + "x"; }

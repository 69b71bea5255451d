// The arguments of quillmere: TARGET and RESULT, each optional, and --help
// and --version, in GNU style. Qt takes its own options (-platform, -display,
// -style ...) out of the arguments as the application is made; what is left
// is read here. --help and --version are looked for before that too, so
// that they answer without a display.
#pragma once

#include <string>
#include <vector>

struct WindowCommandLine {
    bool help = false;
    bool version = false;
    // A wrong argument, said as "quillmere: ERROR"; empty when none.
    std::string error;
    // TARGET and RESULT as given, the bytes of the arguments: none, one or
    // both.
    std::vector<std::string> directories;
};

// Reads the arguments after the program's name. --help and --version are
// found whatever else is wrong; "--" ends the options.
WindowCommandLine ReadWindowCommandLine(const std::vector<std::string>& args);

std::string WindowHelpText();
std::string WindowVersionText();

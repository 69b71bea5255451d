// The arguments of quillmere: TARGET and RESULT, each optional, and --help
// and --version, in GNU style, among Qt's own options (-platform, -display,
// -style ...). They are read whole before the application is made, so that
// a wrong argument is said with status 2 whether or not a display can be
// opened; Qt's options are known by a table of those Qt 6 takes, and left
// for Qt to take.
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
    // How many of the arguments Qt is given: those before "--", so that a
    // directory named after it is never taken for one of Qt's options.
    size_t qtArguments = 0;
};

// Reads the arguments after the program's name. --help and --version are
// found whatever else is wrong; "--" ends the options.
WindowCommandLine ReadWindowCommandLine(const std::vector<std::string>& args);

std::string WindowHelpText();
std::string WindowVersionText();

// Writes what the platform layer finds of the running program to the file its argument names:
// runningProgramPath(), a line break, programInterpreter().
#include <fstream>

#include "platform/Process.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    std::ofstream(argv[1]) << platform::runningProgramPath() << '\n'
                           << platform::programInterpreter();
    return 0;
}

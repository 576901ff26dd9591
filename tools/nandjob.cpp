// nandjob: runs a production job of the NAND algorithm module on the
// simulated gang programmer and shows what happened on each socket.
#include <iostream>

#include <unistd.h>

#include "nandjob_main.h"

int main(int argc, char** argv) { return nandjob::NandJobMain(argc, argv, std::cout, std::cerr, ::isatty(2) == 1); }
